// Packs and unpacks the same events with our generated code and with flatc's object
// API in one run, and prints ours/flatc for each direction. Target: within 1.5x.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "core_events_generated.h" // flatc's, namespace qv
#include "sdk_wrapper/fb_generated/core_events_generated.h"

namespace fbg = sdk_wrapper::fb_generated;

namespace {

// Must hold the same values as flatcUserList, because the printed ratio only compares the two
// libraries when both sides carry equal data. The five users run from user-100000 to user-100004,
// so every id has the same length.
fbg::StartResultEventT oursUserList()
{
    fbg::StartResultEventT result;
    result.sdkState = fbg::SdkState::loginRequired;
    result.retryCounter = 3;
    std::vector<fbg::UserIdentifierT> users;
    for (int i = 0; i < 5; ++i)
        users.push_back({"bank-tenant", "user-" + std::to_string(100000 + i)});
    result.userIdentifiers = std::move(users);
    return result;
}

// The counterpart of oursUserList; change both together. Here each user is its own heap object
// behind a unique_ptr.
qv::StartResultEventT flatcUserList()
{
    qv::StartResultEventT result;
    result.sdkState = qv::SdkState::loginRequired;
    result.retryCounter = 3;
    for (int i = 0; i < 5; ++i) {
        auto user = std::make_unique<qv::UserIdentifierT>();
        user->tenantId = "bank-tenant";
        user->userId = "user-" + std::to_string(100000 + i);
        result.userIdentifiers.push_back(std::move(user));
    }
    return result;
}

// Parentheses matter: they give 600 bytes of 'c', while braces would list two elements. Both sides
// use it for sdkConfig and iamCerts, so a start event carries 1200 bytes in these two fields
// alone.
const std::vector<uint8_t> kCerts(600, 'c');

fbg::StartEventT oursStart()
{
    fbg::StartEventT start;
    start.locale = "de-CH";
    // The fourth member stays empty; flatcStart likewise sets only three fields of its version.
    start.version = fbg::VersionT{3, 12, 4711, std::nullopt};
    start.appName = "Authenticator";
    start.zrConfig = R"({"ovtServerBackend":"zelmor","useRux":false,"useTokenBasedLogin":false})";
    start.sdkConfig = kCerts;
    start.configurationData = fbg::ConfigurationDataT{"first", "second"};
    start.iamCerts = kCerts;
    return start;
}

// Mirrors oursStart value by value. The nested tables are unique_ptrs here and have to be created
// before their fields are set.
qv::StartEventT flatcStart()
{
    qv::StartEventT start;
    start.locale = "de-CH";
    start.version = std::make_unique<qv::VersionT>();
    start.version->majorVersion = 3;
    start.version->platformSpecificMinorVersion = 12;
    start.version->buildNo = 4711;
    start.appName = "Authenticator";
    start.zrConfig = R"({"ovtServerBackend":"zelmor","useRux":false,"useTokenBasedLogin":false})";
    start.sdkConfig = kCerts;
    start.configurationData = std::make_unique<qv::ConfigurationDataT>();
    start.configurationData->firstValue = "first";
    start.configurationData->secondValue = "second";
    start.iamCerts = kCerts;
    return start;
}

// The caller builds the object and the builder is made before the loop, so neither is timed. Clear
// must come first in each pass, since the builder still holds the previous finished event.
template <typename Object>
void packOurs(benchmark::State& state, const Object& object)
{
    fbg::Builder builder;
    for (auto _ : state) {
        builder.Clear();
        builder.finishEvent(object.pack(builder));
        benchmark::DoNotOptimize(builder.GetBufferPointer());
    }
}

// Table appears in no parameter, so callers name it and only Object is deduced. The buffer starts
// at 1024 bytes: a start event outgrows it in the first pass, and Clear keeps the larger buffer
// for later passes.
template <typename Table, typename Object>
void packFlatc(benchmark::State& state, const Object& object)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    for (auto _ : state) {
        builder.Clear();
        builder.Finish(Table::Pack(builder, &object));
        benchmark::DoNotOptimize(builder.GetBufferPointer());
    }
}

// Packs once, untimed, then reads the same bytes in every pass. The span points into the builder's
// buffer, so the builder must outlive the loop and stay unchanged.
template <typename View, typename Object>
void unpackOurs(benchmark::State& state, const Object& object)
{
    fbg::Builder builder;
    builder.finishEvent(object.pack(builder));
    const std::span<const uint8_t> bytes(builder.GetBufferPointer(), builder.GetSize());
    for (auto _ : state) {
        auto unpacked = View::fromBytes(bytes).unpack();
        benchmark::DoNotOptimize(unpacked);
    }
}

template <typename Table, typename Object>
void unpackFlatc(benchmark::State& state, const Object& object)
{
    flatbuffers::FlatBufferBuilder builder(1024);
    builder.Finish(Table::Pack(builder, &object));
    for (auto _ : state) {
        auto unpacked = flatbuffers::GetRoot<Table>(builder.GetBufferPointer())->UnPack();
        benchmark::DoNotOptimize(unpacked);
        // UnPack hands over a raw pointer that the caller owns. Deleting it inside the loop also
        // times the destruction, as unpackOurs does when its result leaves scope.
        delete unpacked;
    }
}

// The names are keys: printRatios puts BM_ before and _Ours or _Flatc after each name in its list,
// so a renamed function drops out of the ratios.
void BM_Pack_UserList_Ours(benchmark::State& s) { packOurs(s, oursUserList()); }
void BM_Pack_UserList_Flatc(benchmark::State& s) { packFlatc<qv::StartResultEvent>(s, flatcUserList()); }
void BM_Unpack_UserList_Ours(benchmark::State& s) { unpackOurs<fbg::StartResultEvent>(s, oursUserList()); }
void BM_Unpack_UserList_Flatc(benchmark::State& s) { unpackFlatc<qv::StartResultEvent>(s, flatcUserList()); }
void BM_Pack_Start_Ours(benchmark::State& s) { packOurs(s, oursStart()); }
void BM_Pack_Start_Flatc(benchmark::State& s) { packFlatc<qv::StartEvent>(s, flatcStart()); }
void BM_Unpack_Start_Ours(benchmark::State& s) { unpackOurs<fbg::StartEvent>(s, oursStart()); }
void BM_Unpack_Start_Flatc(benchmark::State& s) { unpackFlatc<qv::StartEvent>(s, flatcStart()); }

BENCHMARK(BM_Pack_UserList_Ours);
BENCHMARK(BM_Pack_UserList_Flatc);
BENCHMARK(BM_Unpack_UserList_Ours);
BENCHMARK(BM_Unpack_UserList_Flatc);
BENCHMARK(BM_Pack_Start_Ours);
BENCHMARK(BM_Pack_Start_Flatc);
BENCHMARK(BM_Unpack_Start_Ours);
BENCHMARK(BM_Unpack_Start_Flatc);

// Keeps each benchmark's time per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            // With repetitions, the single runs overwrite one another and the median, reported
            // after them, is what remains. Without repetitions, the only run counts.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        std::printf("\nours / flatc (target: at most 1.5)\n");
        for (const char* name : {"Pack_UserList", "Unpack_UserList", "Pack_Start", "Unpack_Start"}) {
            const auto ours = m_times.find(std::string("BM_") + name + "_Ours");
            const auto flatc = m_times.find(std::string("BM_") + name + "_Flatc");
            // A pair is skipped when a filter left out either half. Times of 150 and 100 print
            // 1.50; below 1 our code is the faster.
            if (ours != m_times.end() && flatc != m_times.end())
                std::printf("  %-16s %.2f\n", name, ours->second / flatc->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

// Replaces the library's stock main so that the ratios can follow the runs. They are only printed:
// the exit code is 0 even above the target.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
