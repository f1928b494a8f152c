/*
 * Test doubles for the SDK side: a repository that works from memory and a transport that drops
 * what it is given. A test fills the repository's public fields, starts a task, moves its clock
 * forward and then reads back what was recorded. The operations that model a delay suspend on that
 * clock, so their answers and failures appear only once it has advanced by the latency. The
 * transport does no more than remember the receiver it was handed.
 */
#pragma once

#include "bloc/clock.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/domain/sdk_handler_repo.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace app_init_test {

namespace fb = sdk_wrapper::fb_generated;
using sdk_handler::EventRef;

// The SDK repository as far as the start service and the start state use it: data entries kept in a map, each
// answer arriving after `latency` on the test's manual clock. Other operations are not
// expected here.
class FakeSdkRepo final : public sdk_handler::SdkHandlerRepo
{
public:
    // The clock is kept by reference, so it must outlive this object. It has to be the clock the
    // test advances, or the delayed operations stay suspended.
    explicit FakeSdkRepo(bloc::Clock& clock)
        : m_clock(clock)
    {
    }

    std::map<std::string, std::string> entries;
    // Each failing read uses up one count: with {"k", 2} the first two reads of k throw and the
    // third looks in entries. A key that is absent or at zero does not fail.
    std::map<std::string, int> failingReads;  // key -> number of reads that fail
    std::map<std::string, int> failingWrites; // key -> number of writes that fail
    // Applies to reading and writing entries, setDeviceName, init and restart.
    // getDeviceNameFromServer and the placeholder operations further down answer without waiting.
    std::chrono::milliseconds latency{10};
    // Names in the order their calls finished waiting. A call without a name is recorded as an
    // empty string, so the two cannot be told apart here.
    std::vector<std::string> setDeviceNames;
    std::vector<std::string> deviceNamesFromServer;
    // Start and restart: the model and arguments they were given; a result, or a raise
    // when none is set.
    std::optional<sdk_handler::ZrSdkInitModel> initModel;
    // Holds the latest restart only, in the order app name, locale, major, minor, build, with the
    // numbers as decimal text.
    std::vector<std::string> restartArguments;
    // Shared by init and restart. They return a copy, so one setting serves any number of calls
    // until the test changes it.
    std::optional<sdk_handler::SdkInitResponseModel> startAnswer;
    bloc::AsyncMutex turns;

    // Hands out the same mutex on every call, so callers that lock it queue behind one another.
    bloc::AsyncMutex& sessionTurns() override { return turns; }

    // The key is taken by value because the coroutine suspends before using it; a reference could
    // dangle by then.
    QCoro::Task<std::optional<std::string>> getDataEntry(std::string key) override
    {
        co_await bloc::delay(m_clock, latency);
        // The count is looked at after the wait, so a test can still make a pending read fail. A
        // planned failure wins even if the key has a value.
        if (auto failing = failingReads.find(key); failing != failingReads.end() && failing->second > 0) {
            --failing->second;
            throw sdk_handler::SdkEventException("GetDataEntryEventT failed with error: test");
        }
        // Looked up only now, so a write that completed during the wait is seen. Using find keeps
        // a missing key from being added as an empty entry, which would turn "absent" into
        // "present but empty".
        const auto found = entries.find(key);
        if (found == entries.end())
            co_return std::nullopt;
        co_return std::optional<std::string>(found->second);
    }

    QCoro::Task<bool> setDataEntry(std::string key, std::string value) override
    {
        co_await bloc::delay(m_clock, latency);
        // The check comes before the store, so a failed write leaves the old value in place.
        if (auto failing = failingWrites.find(key); failing != failingWrites.end() && failing->second > 0) {
            --failing->second; // as the repository raises a write the SDK failed or left unanswered
            throw sdk_handler::SdkEventException("SetDataEntryEventT failed with error: test");
        }
        entries[key] = value;
        co_return true;
    }

    // Has no wait in it: the request is recorded and answered without the clock moving.
    QCoro::Task<bool> getDeviceNameFromServer(std::string deviceInfo) override
    {
        deviceNamesFromServer.push_back(deviceInfo);
        co_return true;
    }

    QCoro::Task<bool> setDeviceName(std::optional<std::string> deviceName, std::optional<std::string>) override
    {
        // The name is recorded after the wait, so it is not in setDeviceNames until the clock has
        // passed the latency.
        co_await bloc::delay(m_clock, latency);
        setDeviceNames.push_back(deviceName.value_or(""));
        co_return true;
    }

    // --- not used by the start state
    QCoro::Task<sdk_handler::SdkInitResponseModel> init(sdk_handler::ZrSdkInitModel model,
                                                        std::function<void()> = {}) override
    {
        // Stored before the wait, so a test can inspect the model even when the start then fails
        // or is still pending.
        initModel = std::move(model);
        co_await bloc::delay(m_clock, latency);
        // Tested after the wait: an answer set while the start is pending still counts, and
        // without one the start raises.
        if (!startAnswer)
            throw sdk_handler::SdkEventException();
        co_return sdk_handler::SdkInitResponseModel(*startAnswer);
    }
    QCoro::Task<sdk_handler::SdkInitResponseModel> restart(std::string appName, std::string locale, int32_t major,
                                                           int32_t minor, int32_t build,
                                                           std::function<void()> = {}) override
    {
        // Recorded before the wait and before a possible raise, so an empty list means restart was
        // not called.
        restartArguments = {appName, locale, std::to_string(major), std::to_string(minor), std::to_string(build)};
        co_await bloc::delay(m_clock, latency);
        if (!startAnswer)
            throw sdk_handler::SdkEventException("SDK restart error");
        co_return sdk_handler::SdkInitResponseModel(*startAnswer);
    }
    // From here on, operations that return an EventRef give a default-constructed one, without
    // delay and without recording their arguments.
    QCoro::Task<EventRef<fb::RestartResultEventT>> logout(std::string, std::string, int32_t, int32_t, int32_t) override
    {
        co_return EventRef<fb::RestartResultEventT>();
    }
    QCoro::Task<EventRef<fb::LoginResultEventT>> activateWithPinFlow(std::string, bool, std::string, std::string,
                                                                     std::string) override
    {
        co_return EventRef<fb::LoginResultEventT>();
    }
    QCoro::Task<EventRef<fb::LoginResultEventT>> activateMultiUserWithPinFlow(std::string, bool, std::string,
                                                                              std::string, std::string) override
    {
        co_return EventRef<fb::LoginResultEventT>();
    }
    QCoro::Task<EventRef<fb::LoginResultEventT>> loginWithPin(std::vector<std::string>, std::string,
                                                              std::string) override
    {
        co_return EventRef<fb::LoginResultEventT>();
    }
    QCoro::Task<EventRef<fb::LoginResultEventT>> loginWithToken(std::string, std::string, std::string,
                                                                std::string) override
    {
        co_return EventRef<fb::LoginResultEventT>();
    }
    QCoro::Task<bool> activateWithToken(std::string, std::string, std::string) override { co_return false; }
    QCoro::Task<EventRef<fb::ChangePinResultEventT>> changePin(std::vector<std::string>,
                                                               std::vector<std::string>) override
    {
        co_return EventRef<fb::ChangePinResultEventT>();
    }
    QCoro::Task<bool> removeUser(std::string, std::string) override { co_return false; }
    QCoro::Task<bool> provideUserIdToDelete(std::string, std::string) override { co_return false; }
    QCoro::Task<std::vector<sdk_handler::UserIdModel>> listUsers() override { co_return {}; }
    void cancelEvent() override {}
    QCoro::Task<bool> sendLoginTransaction(std::string) override { co_return false; }
    QCoro::Task<sdk_handler::HttpResponseModel> createHttpRequest(sdk_handler::HttpRequestModel) override
    {
        // With no co_await or co_return in the body this is a plain function, not a coroutine. The
        // exception therefore leaves the call itself instead of waiting in a task to be awaited.
        throw std::logic_error("HTTP not expected");
    }
    QCoro::Task<std::optional<std::string>> getAccessToken() override { co_return std::nullopt; }
    QCoro::Task<sdk_handler::TokenClaims> getIamAccessTokenClaims() override { co_return sdk_handler::TokenClaims{}; }
    QCoro::Task<bool> setAuthCode(std::string, std::string, std::string) override { co_return false; }
    QCoro::Task<bool> clearIamTokenCache(sdk_handler::UserIdModel) override { co_return false; }
    QCoro::Task<EventRef<fb::GetOvtClientDataResultEventT>> getOvtClientData(std::string) override
    {
        co_return EventRef<fb::GetOvtClientDataResultEventT>();
    }
    QCoro::Task<std::optional<std::string>> requestToken(std::string) override { co_return std::nullopt; }
    void startTransaction(const sdk_handler::JovBannerType&) override {}
    void triggerDisplayConfirmation(sdk_handler::DisplayConfirmationRequestModel) override {}
    QCoro::Task<EventRef<fb::UpdateInformationEventT>> getUpdateInformation() override {
        co_return EventRef<fb::UpdateInformationEventT>();
    }

private:
    bloc::Clock& m_clock;
};

// A transport that sends nothing: the start state's tests only need the handle's listener
// set and its event delivery.
class SilentWrapper final : public sdk_wrapper::api::ZrWrapperApi
{
public:
    sdk_wrapper::api::PendingEvent send(const fb::EventT&) override { return {}; }
    void log(fb::LogSeverity, const std::string&, const std::string&) override {}
    fb::LogSeverity logLevel() const override { return fb::LogSeverity{}; }
    void setLogLevel(fb::LogSeverity) override {}
    // The receiver is borrowed, not owned. The pointer is null until one is set, and eventReceiver
    // hands back the latest.
    void setEventReceiver(sdk_wrapper::api::ZrWrapperApiEventReceiver* receiver) override { m_receiver = receiver; }
    sdk_wrapper::api::ZrWrapperApiEventReceiver* eventReceiver() const override { return m_receiver; }
    // The event is dropped here and does not reach m_receiver.
    void triggerProducedEvent(const sdk_wrapper::api::EventPtr&) override {}

private:
    sdk_wrapper::api::ZrWrapperApiEventReceiver* m_receiver = nullptr;
};

} // namespace app_init_test
