/*
 * Runs requests, tasks and timed messages on one worker thread and sends the results through the
 * native port interface. reset() sets up a new instance, creates the server on first use and
 * starts the worker, so it must come before anything is handled. A request then goes from
 * enqueue() through run() and handle() to deliver(), with the dispatcher supplying the normal
 * answers. The queues and the recorded observations are guarded by m_mutex, which the worker gives
 * up before it runs a task, handles a request or delivers, so that such code can call back into
 * the engine.
 */
#include "engine.h"

#include <cstdlib>
#include <future>

#include <nlohmann/json.hpp>

#include "dispatcher.h"
#include "server.h"

namespace stand_in {

namespace {

// Applies to the log lines and to the received requests separately; each list keeps its latest
// 512.
constexpr std::size_t kKeptObservations = 512;

// Must be given the start of the allocation, not the start of the table within it, and matches the
// delete[] that FlatBuffers' default allocator calls for.
void releaseEventBuffer(void* peer)
{
    delete[] static_cast<uint8_t*>(peer);
}

// Adds first and trims afterwards, so the 513th value pushes out the first. Callers hold m_mutex.
template <typename T>
void keepLast(std::deque<T>& list, T value)
{
    list.push_back(std::move(value));
    if (list.size() > kKeptObservations)
        list.pop_front();
}

} // namespace

Engine& Engine::instance()
{
    static Engine engine;
    return engine;
}

// The order matters. The server is closed on the worker while that still runs, and only then may
// m_stopping be set, because runOnWorker() refuses tasks from that point on. The server object
// itself goes last, after the worker and the side threads, which may still be using it, have been
// joined.
Engine::~Engine()
{
    // The control channel waits for the worker, so it goes first.
    if (m_server != nullptr && m_worker.joinable())
        runOnWorker([this] {
            m_server->close();
            return std::string();
        });
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    // The worker returns as soon as it sees m_stopping, whatever is still queued. Those requests
    // are dropped, but their buffers belong to the engine and have to be freed.
    for (auto& request : m_queue)
        std::free(request.buffer);
    // Swapped out so that the joins happen without m_besideMutex; a thread that calls runBeside()
    // would otherwise wait for the lock while being waited for.
    std::vector<Beside> beside;
    {
        const std::lock_guard lock(m_besideMutex);
        beside.swap(m_beside);
    }
    for (auto& work : beside)
        work.thread.join();
    m_server.reset();
}

// Needs an earlier reset(), which creates the server; until then the pointer is null.
Server& Engine::server()
{
    return *m_server;
}

void Engine::post(Outgoing message)
{
    deliver(m_replyPort.load(), std::move(message));
}

void Engine::postTo(int64_t port, Outgoing message)
{
    deliver(port, std::move(message));
}

// Blocks until the worker has run the task, then returns its result or raises the exception it
// ended with. It must not be called on the worker itself, which would wait for its own next round
// for ever.
std::string Engine::runOnWorker(std::function<std::string()> task)
{
    // A promise can only be moved. Sharing it keeps the queued closure copyable and the promise
    // alive until the worker has set it.
    auto promise = std::make_shared<std::promise<std::string>>();
    auto result = promise->get_future();
    {
        const std::lock_guard lock(m_mutex);
        // Tested under the same lock that guards the setting of m_stopping, so nothing is queued
        // after the stop has been announced.
        if (m_stopping)
            return "{\"ok\":false,\"error\":\"the stand-in SDK is stopping\"}";
        m_tasks.emplace_back([promise, task = std::move(task)] {
            try {
                promise->set_value(task());
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
    }
    m_wake.notify_one();
    return result.get();
}

// Does not wait, so unlike runOnWorker() it can be used on the worker too. The task runs with no
// handler around it, so it must not let an exception out: that would end the process.
void Engine::enqueueTask(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void Engine::schedule(std::chrono::milliseconds delay, std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_scheduled.emplace(std::chrono::steady_clock::now() + delay, Scheduled{0, Outgoing{}, std::move(task)});
    }
    // The worker may be asleep without a limit or until a later entry is due, so it has to wake
    // and work out its waiting time again.
    m_wake.notify_one();
}

void Engine::runBeside(std::function<void()> work)
{
    const std::lock_guard lock(m_besideMutex);
    // Threads that have finished are joined here, so that a long run keeps only the
    // ones still at work.
    std::erase_if(m_beside, [](Beside& old) {
        // The flag is set as the thread's last act, so the join that follows waits for little more
        // than its exit. Threads still at work are skipped and not waited for.
        if (!old.done->load())
            return false;
        old.thread.join();
        return true;
    });
    // Held jointly by the thread and its entry in the list, because entries move when others are
    // erased and the thread needs a flag that stays in place.
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_beside.push_back(Beside{std::thread([work = std::move(work), done] {
                                  work();
                                  done->store(true);
                              }),
                              done});
}

// Prepares the engine for a new instance, while the worker and the server object live on from the
// previous one. It waits for the worker at the end, so it must not be called on that thread.
void Engine::reset(Scenario scenario, std::string localDirectory, std::string logsDirectory,
                   std::vector<ScenarioStep> steps)
{
    if (m_server == nullptr)
        m_server = std::make_unique<Server>(*this);
    {
        const std::lock_guard lock(m_mutex);
        m_scenario = std::move(scenario);
        m_occurrences.clear();
        // Doubles as the instance number: requests are stamped with it, and handle() drops those
        // that carry an older one.
        ++m_factoryCalls;
        // What the previous instance was sent is not this instance's to answer (nor to count
        // against its scenario).
        for (auto& request : m_queue)
            std::free(request.buffer);
        m_queue.clear();
        m_portApiCalls = 0;
        m_portApiCallsDuringFactory = 0;
        m_severity = m_scenario.severity;
        m_setSeverityCalls = 0;
        m_replyPort = 0;
        m_localDirectory = std::move(localDirectory);
        m_logsDirectory = std::move(logsDirectory);
        m_logs.clear();
        m_received.clear();
    }
    // Comes after the locked block because startWorker() and runOnWorker() take m_mutex
    // themselves.
    startWorker();
    const std::string folder = m_localDirectory;
    // Opening on the worker keeps it in line with the requests. reset() returns only when the
    // server is open and has its steps.
    runOnWorker([this, folder, steps = std::move(steps)]() mutable {
        m_server->open(folder);
        m_server->setSteps(std::move(steps));
        return std::string();
    });
}

// Gives a copy, so the caller can go on reading it without the lock while reset() replaces the
// original.
Scenario Engine::scenario() const
{
    const std::lock_guard lock(m_mutex);
    return m_scenario;
}

void Engine::setInFactory(bool inFactory)
{
    const std::lock_guard lock(m_mutex);
    m_inFactory = inFactory;
}

// Returns 0 when the interface is taken and 1 when it is null or of another version. A refused
// call is still counted and leaves an earlier interface in place. Only the pointer is kept, so the
// structure must stay valid for as long as messages are delivered.
int32_t Engine::initNativePortApi(const QvNativePortApi* api)
{
    const std::lock_guard lock(m_mutex);
    ++m_portApiCalls;
    if (m_inFactory)
        ++m_portApiCallsDuringFactory;
    if (api == nullptr || api->version != QV_NATIVE_PORT_API_VERSION)
        return 1;
    m_portApi = api;
    return 0;
}

bool Engine::portApiReceivedDuringFactory() const
{
    const std::lock_guard lock(m_mutex);
    // The count alone would not do, since it includes calls that were refused.
    return m_portApiCallsDuringFactory > 0 && m_portApi != nullptr;
}

// Takes over the request's buffer, which is released with std::free and so must come from malloc.
// The observation keeps only plain figures, not the buffer, and can outlast it.
void Engine::enqueue(Request request)
{
    {
        const std::lock_guard lock(m_mutex);
        keepLast(m_received, Received{request.eventId, request.size, request.offset, request.port, request.sync,
                                      request.entry});
        request.instance = m_factoryCalls;
        m_queue.push_back(request);
    }
    m_wake.notify_one();
}

int32_t Engine::logSeverity() const
{
    const std::lock_guard lock(m_mutex);
    return m_severity;
}

// A scenario with a fixed severity ignores the value but not the call: the report then shows the
// count going up beside an unchanged severity.
void Engine::setLogSeverity(int32_t severity)
{
    const std::lock_guard lock(m_mutex);
    ++m_setSeverityCalls;
    if (!m_scenario.severityFixed)
        m_severity = severity;
}

void Engine::recordLog(int entry, int32_t severity, std::string tag, std::string message)
{
    const std::lock_guard lock(m_mutex);
    keepLast(m_logs, LogLine{entry, severity, std::move(tag), std::move(message)});
}

void Engine::setReplyPort(int64_t port)
{
    m_replyPort = port;
}

std::string Engine::report() const
{
    const std::lock_guard lock(m_mutex);
    nlohmann::json logs = nlohmann::json::array();
    for (const auto& line : m_logs)
        logs.push_back({{"entry", line.entry}, {"severity", line.severity}, {"tag", line.tag}, {"message", line.message}});
    nlohmann::json received = nlohmann::json::array();
    for (const auto& request : m_received) {
        received.push_back({{"id", request.eventId}, {"size", request.size}, {"offset", request.offset},
                            {"port", request.port}, {"sync", request.sync}, {"entry", request.entry}});
    }
    const nlohmann::json report{
        {"factoryCalls", m_factoryCalls},
        {"portApiCalls", m_portApiCalls},
        {"portApiCallsDuringFactory", m_portApiCallsDuringFactory},
        {"severity", m_severity},
        {"setSeverityCalls", m_setSeverityCalls},
        {"replyPort", m_replyPort.load()},
        {"localDirectory", m_localDirectory},
        {"logsDirectory", m_logsDirectory},
        {"logs", logs},
        {"received", received},
    };
    // By default dump() raises an exception for text that is not valid UTF-8, which a log line may
    // contain; this mode puts a replacement character there and keeps the report whole.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Safe to repeat: the thread is joinable from its first start until the destructor joins it, so
// later resets keep the same worker.
void Engine::startWorker()
{
    const std::lock_guard lock(m_mutex);
    if (!m_worker.joinable())
        m_worker = std::thread([this] { run(); });
}

// Does one thing per round and then looks at everything again: due entries first, then tasks, then
// requests. A request therefore waits while tasks are queued, and a stop comes before all
// remaining work.
void Engine::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopping)
            return;
        if (!m_scheduled.empty() && m_scheduled.begin()->first <= std::chrono::steady_clock::now()) {
            // Extracting moves the entry out of the map, so it can be run with the lock released
            // while other threads add entries.
            auto node = m_scheduled.extract(m_scheduled.begin());
            lock.unlock();
            if (node.mapped().task)
                node.mapped().task();
            else
                deliver(node.mapped().port, std::move(node.mapped().message));
            lock.lock();
            continue;
        }
        if (!m_tasks.empty()) {
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        if (!m_queue.empty()) {
            Request request = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            handle(request);
            std::free(request.buffer);
            lock.lock();
            continue;
        }
        // With nothing scheduled only a notification wakes the worker, otherwise also the time of
        // the earliest entry. Waking without cause does no harm, because the loop tests every
        // condition again.
        if (m_scheduled.empty())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, m_scheduled.begin()->first);
    }
}

// With the reply port at 9, a request that came with port 7 is answered on 7 if it is synchronous
// and on 9 if not.
int64_t Engine::destination(const Request& request) const
{
    return request.sync ? request.port : m_replyPort.load();
}

// Plays the scenario's actions for this request in order. The buffer is left to run(), which frees
// it after the early return as well.
void Engine::handle(Request& request)
{
    Response response;
    {
        const std::lock_guard lock(m_mutex);
        if (request.instance != m_factoryCalls)
            return; // taken from the queue just before a new instance was made
        // The count is raised after use, so the first request of an id asks for occurrence 0 and
        // the second for 1. Requests of an older instance returned above and are not counted.
        response = m_scenario.responseTo(request.eventId, m_occurrences[request.eventId]++);
    }
    // Adds up over the actions and holds for the messages after it: delay 100, text, delay 50,
    // text sends the texts after about 100 and 150 milliseconds.
    std::chrono::milliseconds delay{0};
    for (const auto& action : response) {
        std::vector<Outgoing> messages;
        switch (action.kind) {
        case Action::Kind::answer:
            try {
                messages = Dispatcher::instance().answer(request, *this);
            } catch (const std::exception&) {
                // A failing handler answers nothing, as a real SDK would not crash its host.
            }
            break;
        case Action::Kind::silent:
            break;
        case Action::Kind::text: {
            Outgoing message;
            message.kind = Outgoing::Kind::text;
            message.text = action.text;
            messages.push_back(std::move(message));
            break;
        }
        case Action::Kind::words:
        case Action::Kind::null: {
            Outgoing message;
            message.kind = Outgoing::Kind::words;
            // Null has the four-word layout of an event in deliver(), with the id but with size,
            // address and offset zero. The other kind is a plain run of as many zero words as the
            // action's count.
            if (action.kind == Action::Kind::null)
                message.words = {static_cast<uint64_t>(request.eventId), 0, 0, 0};
            else
                message.words.assign(static_cast<std::size_t>(action.count), 0);
            messages.push_back(std::move(message));
            break;
        }
        case Action::Kind::post:
        case Action::Kind::echo:
        case Action::Kind::broken: {
            Outgoing message;
            message.kind = Outgoing::Kind::event;
            // For post and broken the action's count carries the event id; echo uses the action's
            // text as its payload.
            if (action.kind == Action::Kind::post)
                message.event = minimalEvent(static_cast<int32_t>(action.count));
            else if (action.kind == Action::Kind::broken)
                message.event = brokenEvent(static_cast<int32_t>(action.count));
            else
                message.event = echoEvent(action.text);
            messages.push_back(std::move(message));
            break;
        }
        case Action::Kind::delay:
            delay += std::chrono::milliseconds(action.count);
            break;
        }
        for (auto& message : messages) {
            // The port is settled now, so a delayed message still goes there if the reply port
            // changes before it is due.
            const int64_t port = destination(request);
            if (delay.count() == 0) {
                deliver(port, std::move(message));
                continue;
            }
            {
                const std::lock_guard lock(m_mutex);
                m_scheduled.emplace(std::chrono::steady_clock::now() + delay, Scheduled{port, std::move(message)});
            }
            m_wake.notify_one();
        }
    }
    // Runs once the actions are through, also when they were silent. Delayed messages are only
    // scheduled by then and may still be on their way.
    m_server->afterRequest(request.eventId);
}

void Engine::deliver(int64_t port, Outgoing message)
{
    // Until an interface has been taken there is nowhere to send to, and the message is dropped
    // without a sign to the caller.
    const QvNativePortApi* api = m_portApi;
    if (api == nullptr)
        return;
    // Texts and words are passed as pointers into the message, which ends with this function, so
    // they are valid only during the call. Only an event hands its memory over.
    switch (message.kind) {
    case Outgoing::Kind::text:
        api->postText(port, message.text.data(), message.text.size());
        break;
    case Outgoing::Kind::words:
        api->postWords(port, message.words.data(), message.words.size());
        break;
    case Outgoing::Kind::event: {
        // The words are id, size, address and offset, in that order. A non-zero result means that
        // the port has taken the buffer, so the message must let go of it; on zero the message
        // still owns it and frees it on return.
        uint8_t* data = message.event.data.get();
        const uint64_t words[4] = {static_cast<uint64_t>(static_cast<int64_t>(message.event.eventId)),
                                   message.event.size, reinterpret_cast<uintptr_t>(data), message.event.offset};
        // Once posted, the buffer is the port's until it releases it.
        if (api->postWordsWithRelease(port, words, 4, &releaseEventBuffer, data) != 0)
            static_cast<void>(message.event.data.release());
        break;
    }
    }
}

} // namespace stand_in
