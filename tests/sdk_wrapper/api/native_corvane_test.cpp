/*
 * Checks how NativeCorvane, the table of native entry points, gets filled. Its constructor calls
 * the native factory, which hands over one function per binding id through a callback while it is
 * still running, and the table stores each in the matching field. ScopedScenario sets what the
 * factory returns and which ids it hands over, so it has to be in place before a table or wrapper
 * is built. What the native side saw is read back through standInReport().
 */
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/errors.h"
#include "sdk_wrapper/api/ffi_lookup/dynamic_lib_constants.h"
#include "sdk_wrapper/api/ffi_lookup/native_corvane.h"
#include "sdk_wrapper/api/zr_wrapper_api_impl.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "stand_in_support.h"

namespace {

namespace api = sdk_wrapper::api;
namespace fb = sdk_wrapper::fb_generated;

using api::NativeCorvane;
using test_support::ScopedScenario;
using testing::Contains;
using testing::Each;

const api::NativeCorvane& tableOf(const api::ZrWrapperApi& wrapper)
{
    // The cast is not checked at run time, so the wrapper passed in must really be a
    // ZrWrapperApiImplByPort.
    return static_cast<const api::ZrWrapperApiImplByPort&>(wrapper).native();
}

// Which entry points a table holds, by field name.
std::map<std::string, bool> fieldsSet(const NativeCorvane& table)
{
    // Uses isSet() because get() throws on an empty field. An entry point missing from this map is
    // not covered by the tests that expect every value to be true.
    return {{"start", table.start.isSet()},
            {"stop", table.stop.isSet()},
            {"suspend", table.suspend.isSet()},
            {"resume", table.resume.isSet()},
            {"sendEventSync", table.sendEventSync.isSet()},
            {"sendEventAsync", table.sendEventAsync.isSet()},
            {"sendEventAsyncNativePointer", table.sendEventAsyncNativePointer.isSet()},
            {"sendEventSyncNativePointer", table.sendEventSyncNativePointer.isSet()},
            {"log", table.log.isSet()},
            {"getLogSeverity", table.getLogSeverity.isSet()},
            {"setLogSeverity", table.setLogSeverity.isSet()},
            {"initNativePortApi", table.initNativePortApi.isSet()}};
}

TEST(NativeCorvaneTest, AFactoryErrorCodeIsAStateError)
{
    const ScopedScenario scenario("factory=7");

    try {
        NativeCorvane table("local", "logs");
        FAIL() << "the factory's code went unnoticed";
    } catch (const common::StateError& error) {
        // The 7 from the scenario must reappear in the message, which shows that the factory's own
        // return code is reported.
        EXPECT_EQ(error.message(), "Cannot initialize corvane native API, error code: 7");
    }
}

TEST(NativeCorvaneTest, EveryEntryPointIsCollectedFromInsideTheFactoryCall)
{
    const auto wrapper = test_support::startWrapper();

    EXPECT_THAT(fieldsSet(tableOf(*wrapper)), Each(testing::Pair(testing::_, true)));
    const auto report = test_support::standInReport(*wrapper);
    EXPECT_EQ(report.at("portApiCalls"), 1);
    // Equal to the total above, so the single port API call was made before the factory returned
    // and not afterwards.
    EXPECT_EQ(report.at("portApiCallsDuringFactory"), 1);
    EXPECT_EQ(report.at("localDirectory"), "%AppData%\\local");
    EXPECT_EQ(report.at("logsDirectory"), "%Temp%\\logs");
}

TEST(NativeCorvaneTest, BindingIdsThatNameNoEntryPointAreIgnored)
{
    // 27 is an event, 12345 not even an EventId; the entry points after them still count.
    const ScopedScenario scenario("bindings=10000,27,10001,12345,10002,10003,10004,10005,10006,10007,10008,10010");
    // Capturing has to begin before the table is built, as the message is printed during
    // construction.
    testing::internal::CaptureStdout();

    const NativeCorvane table("local", "logs");

    // Comparing the whole output shows both halves of the rule: the known id 27 is reported, while
    // 12345 is skipped without a word.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Received unhandled Corvane binding init 27\n");
    EXPECT_THAT(fieldsSet(table), Each(testing::Pair(testing::_, true)));
}

TEST(NativeCorvaneTest, ARepeatedBindingKeepsTheFirstEntryPoint)
{
    const ScopedScenario scenario(
        "bindings=10000,10001,10002,10003,10004,10004,10005,10006,10006,10007,10008,10010;severity=2");
    const auto wrapper = test_support::startWrapper();

    wrapper->setLogLevel(fb::LogSeverity::v0); // 10007 came after the repeated 10006
    wrapper->log(fb::LogSeverity::v1, "UI.Test", "which log");
    const auto report = test_support::standInReport(*wrapper);

    EXPECT_THAT(test_support::standInLogLines(report), Contains("1|1|UI.Test|which log"));
    // The entry number tells which of the repeated hand-overs was called. 1 on each line means
    // that the second never replaced the first.
    for (const auto& line : report.at("logs"))
        EXPECT_EQ(line.at("entry"), 1) << line;
    for (const auto& request : report.at("received"))
        EXPECT_EQ(request.at("entry"), 1) << request;
}

int32_t logSeverityZero()
{
    // The body hardly matters; the function exists so that the callback gets a real function
    // address.
    return 0;
}

TEST(NativeCorvaneTest, AHandOverOutsideAFactoryCallIsDroppedWithoutAMessage)
{
    const QvBindingCallback callback = api::CorvaneNativeBridge::bindingCallback();
    testing::internal::CaptureStdout();

    // 10008 is a genuine binding id, yet with no factory call running there is no table to put it
    // in. Even 27, which is reported during a factory call, prints nothing here.
    for (const int32_t id : {10008, 27, 12345})
        callback(id, 0, reinterpret_cast<void*>(&logSeverityZero), 0);

    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The factory is passed as a plain function pointer and cannot capture, so it leaves its findings
// in globals that the test resets first.
int32_t g_nestedFactoryCalls = 0;
std::optional<std::string> g_nestedError;

// A factory that, while it runs, tries to make a second table.
int32_t reentrantFactory(QvBindingCallback, const uint16_t*, const uint16_t*)
{
    ++g_nestedFactoryCalls;
    try {
        const NativeCorvane nested("local", "logs");
        // Told apart from an unset value, which would mean that the factory never got this far.
        g_nestedError = "none";
    } catch (const common::StateError& error) {
        g_nestedError = error.message();
    }
    // Zero counts as success, so the outer table is completed normally even though it was handed
    // no entry points.
    return 0;
}

TEST(NativeCorvaneTest, ASecondTableDuringAFactoryCallIsRefused)
{
    g_nestedFactoryCalls = 0;
    g_nestedError.reset();

    // The setup replaces the factory for this one table, which lets the nested attempt happen at
    // exactly the right moment.
    const NativeCorvane table("local", "logs", api::NativeLibrarySetup{std::nullopt, &reentrantFactory});

    EXPECT_EQ(g_nestedFactoryCalls, 1);
    EXPECT_EQ(g_nestedError, "Another corvane native API is being initialized at the moment");
}

TEST(NativeCorvaneTest, ALaterTableCallsTheFactoryAgainWithoutReopeningTheLibrary)
{
    const auto first = test_support::startWrapper();
    // The count covers factory calls made by earlier tests in the same process, so only the
    // difference is checked.
    const int callsBefore = test_support::standInReport(*first).at("factoryCalls");
    const void* library = api::DynamicLibConstants::nativeInteropLib().cLibrary();

    const auto second = test_support::startWrapper();

    EXPECT_EQ(test_support::standInReport(*second).at("factoryCalls"), callsBefore + 1);
    EXPECT_EQ(api::DynamicLibConstants::nativeInteropLib().cLibrary(), library);
    EXPECT_THAT(fieldsSet(tableOf(*second)), Each(testing::Pair(testing::_, true)));
}

TEST(NativeCorvaneTest, AnEntryPointNeverHandedOverFailsWhenFirstRead)
{
    // Ids 10000 to 10004 are left out. Construction still succeeds; the gap shows up only when one
    // of the missing fields is read.
    const ScopedScenario scenario("bindings=10005,10006,10007,10008,10010");

    const NativeCorvane table("local", "logs");

    try {
        table.sendEventAsync.get();
        FAIL();
    } catch (const common::LateInitializationError& error) {
        EXPECT_EQ(error.message(), "Field 'sendEventAsync' has not been initialized.");
    }
}

} // namespace
