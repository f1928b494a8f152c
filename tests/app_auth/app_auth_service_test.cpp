/*
 * Runs AppAuthService against a scripted SDK and a fake operating-system client. Preferences and
 * the request token go through the SDK: a test sets the answer for an event id, runs the coroutine
 * to its result, and then checks that result or the last event sent. Questions about biometrics go
 * to the fake client, which logs them in order. The last test covers the client for a platform
 * without support.
 */
#include <memory>

#include <gtest/gtest.h>

#include "app_auth/app_auth_service.h"
#include "common/errors.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_wrapper/fb_generated/enum_info.h"
#include "support/scripted_sdk.h"

namespace {

using namespace app_auth;
namespace fb = sdk_wrapper::fb_generated;
using test_support::run;
using test_support::ScriptedWrapper;

constexpr auto id = test_support::eventId;

// Answers from two switches and logs each call in asked, so a test can check which questions were
// put and in what order.
class FakeOsAuth final : public OsAuthClient
{
public:
    bool biometrics = true;
    bool device = true;
    std::vector<std::string> asked;

    QCoro::Task<bool> authenticate(std::string reason, Options options) override
    {
        // Reason and option are folded into one entry, so a single comparison covers both.
        asked.push_back("authenticate:" + reason + (options.biometricOnly ? ":biometric" : ""));
        co_return true;
    }
    QCoro::Task<bool> canCheckBiometrics() override
    {
        asked.push_back("biometrics");
        co_return biometrics;
    }
    QCoro::Task<bool> isDeviceSupported() override
    {
        asked.push_back("device");
        co_return device;
    }
};

// The ScriptedSdk base is constructed before the members, so repo is ready when service is built.
// os must stay declared above service, whose initializer uses it.
struct AppAuthFixture : testing::Test, test_support::ScriptedSdk
{
    std::shared_ptr<FakeOsAuth> os = std::make_shared<FakeOsAuth>();
    std::unique_ptr<AppAuthService> service = std::make_unique<AppAuthService>(*repo, os);
};

TEST_F(AppAuthFixture, PreferencesLiveInADataEntryPerUser)
{
    sdk->answer(id(92), fb::SetDataEntryResultEventT{});
    run(service->saveUserPreference(UserPreferences{true}, "U"));
    const auto* write = sdk->lastSent<fb::SetDataEntryEventT>();
    EXPECT_EQ(write->key, "UserPref_U");
    EXPECT_EQ(write->value, R"({"isBiometricEnabled":true})");

    struct Case
    {
        fb::DataModelRequestStatus status;
        std::optional<std::string> stored;
        std::optional<UserPreferences> expected;
    };
    // A stored value counts only with the success status: the third row holds valid JSON but still
    // gives no preferences. Success without a value gives none either.
    const Case cases[] = {{fb::DataModelRequestStatus::success, R"({"isBiometricEnabled":false})", UserPreferences{false}},
                          {fb::DataModelRequestStatus::success, std::nullopt, std::nullopt},
                          {fb::DataModelRequestStatus::v1, R"({"isBiometricEnabled":true})", std::nullopt}};
    for (const auto& c : cases) {
        fb::GetDataEntryResultEventT answer;
        answer.status = c.status;
        answer.value = c.stored;
        sdk->answer(id(90), answer);
        EXPECT_EQ(run(service->getUserPreference("U")), c.expected);
    }

    // Unusable content is reported and not treated as missing: a string where a boolean belongs
    // raises ArgumentError, and text that is not JSON raises FormatException.
    fb::GetDataEntryResultEventT wrongType;
    wrongType.value = R"({"isBiometricEnabled":"true"})";
    sdk->answer(id(90), wrongType);
    EXPECT_THROW(run(service->getUserPreference("U")), common::ArgumentError);
    fb::GetDataEntryResultEventT broken;
    broken.value = "{";
    sdk->answer(id(90), broken);
    EXPECT_THROW(run(service->getUserPreference("U")), common::FormatException);
}

TEST_F(AppAuthFixture, SupportNeedsBothAnswersAndAsksBoth)
{
    const std::tuple<bool, bool, bool> cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& [biometrics, device, expected] : cases) {
        os->biometrics = biometrics;
        os->device = device;
        os->asked.clear();
        EXPECT_EQ(run(service->isAuthSupported()), expected);
        // Both questions must be in the log even when the first answer is false, so joining the
        // two awaited calls with a short-circuiting && would fail on the second row.
        EXPECT_EQ(os->asked, (std::vector<std::string>{"biometrics", "device"}));
    }
    EXPECT_TRUE(run(service->authenticateUser()));
    EXPECT_EQ(os->asked.back(), "authenticate:Scan your fingerprint to authenticate:biometric");
}

TEST_F(AppAuthFixture, RequestTokenForThePinChange)
{
    fb::RequestTokenResultEventT answer;
    answer.token = "req";
    sdk->answer(id(111), answer);
    EXPECT_EQ(run(service->getRequestToken()), "req");
    // The caller names no audience; the service supplies this exact text itself.
    EXPECT_EQ(sdk->lastSent<fb::RequestTokenEventT>()->audience, "amp-rvrfhb-btahclvo");
}

TEST(UnsupportedOsAuthClientTest, ThisPlatformSupportsNothing)
{
    UnsupportedOsAuthClient client;
    EXPECT_FALSE(run(client.canCheckBiometrics()));
    EXPECT_FALSE(run(client.isDeviceSupported()));
    // The two questions are answered with false, but an attempt to authenticate throws, so callers
    // should ask first.
    EXPECT_THROW(run(client.authenticate("why", {})), common::Exception);

    // the client the application uses on Linux: no biometrics, so no offer of them
    const auto platform = platformOsAuthClient();
    EXPECT_FALSE(run(platform->canCheckBiometrics()));
    EXPECT_FALSE(run(platform->isDeviceSupported()));
}

} // namespace
