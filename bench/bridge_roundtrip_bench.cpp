// An asynchronous request and its answer through the SDK bridge and the stand-in SDK
// library, loaded as the application loads it, beside a floor measured in the same run:
// the same bytes handed from the UI thread to a worker thread, which posts them back into
// the UI thread's event loop, with no schema and no library. Prints the ratio of the
// medians; the bridge should stay within twice the floor.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include "sdk_wrapper/api/zr_wrapper_api.h"
#include "sdk_wrapper/fb_generated/builder.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"

namespace {

namespace api = sdk_wrapper::api;
namespace fb = sdk_wrapper::fb_generated;

api::ZrWrapperApi* g_wrapper = nullptr;

void runUntil(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// As an application awaits a request: a coroutine that resumes with the answer.
QCoro::Task<> requestState(bool& done, bool& answered)
{
    const auto answer = co_await g_wrapper->send(fb::GetStateEventEventT());
    answered = answer.isSuccess() && answer.value()->eventid == fb::EventId::IdleEvent;
    done = true;
}

void BM_BridgeRoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        bool done = false;
        bool answered = false;
        auto request = requestState(done, answered);
        runUntil(done);
        if (!answered) {
            state.SkipWithError("the stand-in did not answer the state request");
            break;
        }
    }
}

// The floor's worker: takes bytes from the UI thread and posts them straight back.
class Bouncer
{
public:
    Bouncer()
        : m_thread([this] { run(); })
    {
    }
    ~Bouncer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void bounce(std::vector<uint8_t> bytes, bool* done)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back({std::move(bytes), done});
        }
        m_wake.notify_one();
    }

private:
    struct Job
    {
        std::vector<uint8_t> bytes;
        bool* done;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [bytes = std::move(job.bytes), done = job.done] {
                    benchmark::DoNotOptimize(bytes.data());
                    *done = true;
                },
                Qt::QueuedConnection);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

void BM_Floor(benchmark::State& state)
{
    // The bytes the bridge hands over for the same request.
    fb::Builder builder;
    builder.finishEvent(fb::GetStateEventEventT().pack(builder));
    const std::vector<uint8_t> bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    Bouncer bouncer;
    for (auto _ : state) {
        bool done = false;
        bouncer.bounce(bytes, &done);
        runUntil(done);
    }
}

BENCHMARK(BM_Floor)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_BridgeRoundTrip)->UseRealTime()->Repetitions(9);

// Prints as usual and keeps the median of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Repetitions of the floor and the bridge alternate in random order, so that a change
    // of the machine's load during the run weighs on both alike.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaving.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;

    // A preferences file that does not exist: the start-up measurements stay quiet. (The
    // task is made outside any coroutine: GCC 12 destroys temporaries of a co_await
    // expression twice.)
    auto starting = api::ZrWrapperApi::init(
        "%AppData%\\bench", "%Temp%\\bench",
        api::ZrWrapperApiOptions{std::nullopt, std::make_shared<api::JsonFilePreferences>("/nonexistent/preferences.json")});
    std::unique_ptr<api::ZrWrapperApi> wrapper;
    std::string failure;
    bool started = false;
    auto wait = [&]() -> QCoro::Task<> {
        try {
            wrapper = co_await starting;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        started = true;
    };
    auto waiting = wait();
    runUntil(started);
    if (!wrapper) {
        std::fprintf(stderr, "The bridge did not start: %s\n", failure.c_str());
        return 1;
    }
    g_wrapper = wrapper.get();

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto floor = reporter.medians.find("BM_Floor");
    const auto bridge = reporter.medians.find("BM_BridgeRoundTrip");
    if (floor != reporter.medians.end() && bridge != reporter.medians.end() && floor->second > 0) {
        std::printf("Round trip through the bridge / floor (medians): %.2fx (target: within 2x)\n",
                    bridge->second / floor->second);
    }
    return 0;
}
