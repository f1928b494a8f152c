// The branded login through the real stand-in SDK: every request of the login goes out as the
// SDK's HTTP request (libcurl in the simulated security server) to the fake bank, whose code is
// issued by that same server; the code then activates the user.

#include "authentication/auth_repository_impl.h"
#include "authentication/use_cases.h"
#include "fake_bank_server.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_wrapper/api/local_preferences.h"
#include "support/scripted_wrapper.h"
#include "tarsel_data/sdk_http_requester.h"
#include "tarsel_data/tarsel_repo_impl.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using test_support::run;

const char* kVersion = R"({"appName":"Authenticator","windowsAppName":"Authenticator","locale":"de",
  "majorVersion":1,"minorVersion":0,"windowsMinorVersion":0,"buildNumber":1})";

TEST(TarselEndToEnd, CodeFromTheDeviceFlowActivatesTheUser)
{
    // Declared first so that it is destroyed last: the SDK, the repositories and the bank are gone
    // before the directory their environment variables point to is deleted.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ::setenv("XDG_DATA_HOME", folder.path().toLocal8Bit().constData(), 1);
    ::setenv("TMPDIR", folder.path().toLocal8Bit().constData(), 1);
    ::setenv("QV_STAND_IN_PWHASH", "min", 1);
    // The lambda captures nothing and takes its strings by value, so the coroutine frame owns all
    // it needs across the co_await.
    auto init = [](QString local, QString logs) -> QCoro::Task<std::unique_ptr<sdk_wrapper::api::ZrWrapperApi>> {
        sdk_wrapper::api::ZrWrapperApiOptions options;
        options.preferences = std::make_shared<sdk_wrapper::api::JsonFilePreferences>("/nonexistent/prefs.json");
        auto wrapper = co_await sdk_wrapper::api::ZrWrapperApi::init(local, logs, options);
        co_return wrapper;
    };
    auto api = run(sdk_handler::CorvaneApi::create("tarsel-e2e", "tarsel-logs", init));
    sdk_handler::CorvaneRepo corvane(*api);
    const auto start = run(corvane.init({kVersion, "{}", std::nullopt, {}, std::nullopt, std::nullopt}));
    ASSERT_EQ(start.authState, sdk_handler::AuthState::activationRequired);

    fake_bank::Options options;
    options.username = "10005";
    // With zero polls needed, the single status check below already finds the confirmation, so the
    // test needs no polling loop or clock.
    options.confirmAfterPolls = 0;
    // The path must repeat the name given to create() above, under the XDG_DATA_HOME folder;
    // "demobank" must match the identifier used for the activation at the end.
    options.issueCode = fake_bank::FakeBankServer::controlSocketIssuer(
        (folder.path() + "/tarsel-e2e/control.sock").toStdString(), "demobank");
    fake_bank::FakeBankServer bank(options);
    bank.start();

    tarsel_data::SdkHttpRequester http(corvane);
    // Parentheses matter here: they give eight bytes of 'k', while braces would give a two-element
    // vector.
    tarsel_data::TarselRepoImpl login(bank.startUrl(), http, std::vector<std::uint8_t>(8, 'k'));
    ASSERT_TRUE(run(login.getPages()).isSuccess());
    ASSERT_TRUE(run(login.submitUsername("10005")).isSuccess());
    const auto pin = run(login.submitPin({"1", "2", "3", "4"}));
    ASSERT_TRUE(pin.isSuccess());
    ASSERT_FALSE(pin.value().devices.empty());
    // "1234" is a device id here, not the PIN digits sent just before.
    ASSERT_TRUE(run(login.sendTransaction("1234")).isSuccess());
    const auto status = run(login.checkTransactionStatus("validate"));
    ASSERT_TRUE(status.isSuccess());
    EXPECT_EQ(status.value(), "nonceScreen");
    // The nonce is read straight from the bank, in place of a user reading it off the phone.
    ASSERT_TRUE(run(login.submitNonceValue(bank.pendingNonce())).isSuccess());
    const auto code = run(login.getActivationCode());
    ASSERT_TRUE(code.isSuccess());
    // A successful result can still hold no code, so this check must precede the dereference.
    ASSERT_TRUE(code.value());
    EXPECT_EQ(*code.value(), bank.issuedCodes().front());

    authentication::AuthRepositoryImpl repository(corvane);
    // Uses the same corvane that carried the login, and user "10005" as the bank knows it.
    const auto activated = run(authentication::ActivateWithPinFlowCode(repository).call(
        {authentication::UserIdentifier{"demobank", "10005"}, *code.value(), "135790", true}));
    ASSERT_TRUE(activated.isSuccess());
    EXPECT_EQ(activated.value().status, authentication::StatusType::ok);
}

} // namespace
