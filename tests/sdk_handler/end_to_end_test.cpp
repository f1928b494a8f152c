// The SDK access layer and the authentication use cases against the stand-in SDK's simulated
// security server, through the real transport: every request, answer and pushed event crosses
// the native boundary as it will in the application.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "authentication/auth_repository_impl.h"
#include "authentication/use_cases.h"
#include "authentication_data/auth_repo_impl.h"
#include "authentication_domain/use_cases.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_handler/listeners/auth_event_listener.h"
#include "sdk_wrapper/api/local_preferences.h"
#include "support/scripted_wrapper.h"

namespace {

using namespace authentication;
using test_support::run;

const char* kVersion = R"({"appName":"Authenticator","windowsAppName":"Authenticator","locale":"de",
  "majorVersion":1,"minorVersion":0,"windowsMinorVersion":0,"buildNumber":1})";
const AppVersionConfig kConfig{"Authenticator", "de", 1, 0, 1};
const UserIdentifier kAnna{"demobank", "10001"};
const UserIdentifier kBen{"demobank", "10002"};

std::vector<std::string> digits(const std::string& pin)
{
    std::vector<std::string> list;
    for (char c : pin)
        list.emplace_back(1, c);
    return list;
}

// A fresh security server in a folder of its own for each test.
struct EndToEnd : testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ::setenv("XDG_DATA_HOME", folder.path().toLocal8Bit().constData(), 1);
        ::setenv("TMPDIR", folder.path().toLocal8Bit().constData(), 1);
        ::setenv("QV_STAND_IN_PWHASH", "min", 1);
        auto init = [](QString local, QString logs) -> QCoro::Task<std::unique_ptr<sdk_wrapper::api::ZrWrapperApi>> {
            sdk_wrapper::api::ZrWrapperApiOptions options;
            options.preferences = std::make_shared<sdk_wrapper::api::JsonFilePreferences>("/nonexistent/prefs.json");
            auto wrapper = co_await sdk_wrapper::api::ZrWrapperApi::init(local, logs, options);
            co_return wrapper;
        };
        api = run(sdk_handler::CorvaneApi::create("h13-e2e", "h13-logs", init));
        corvane = std::make_unique<sdk_handler::CorvaneRepo>(*api);
        repository = std::make_unique<AuthRepositoryImpl>(*corvane);
        const auto start = run(corvane->init({kVersion, "{}", std::nullopt, {}, std::nullopt, std::nullopt}));
        ASSERT_EQ(start.authState, sdk_handler::AuthState::activationRequired);
    }

    // One command over the server's control socket; the reply's "result".
    nlohmann::json control(const nlohmann::json& command)
    {
        const std::string path = (folder.path() + "/h13-e2e/control.sock").toStdString();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
        const std::string line = command.dump() + "\n";
        EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        std::string reply;
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n')
            reply.push_back(c);
        ::close(fd);
        const auto json = nlohmann::json::parse(reply);
        EXPECT_TRUE(json.value("ok", false)) << reply;
        return json.value("result", nlohmann::json());
    }

    void activate(const UserIdentifier& user, const std::string& code, const std::string& pin)
    {
        const auto result = run(ActivateWithPinFlowCode(*repository).call({user, code, pin, true}));
        ASSERT_TRUE(result.isSuccess());
        ASSERT_EQ(result.value().status, StatusType::ok);
    }

    QTemporaryDir folder;
    std::unique_ptr<sdk_handler::CorvaneApi> api;
    std::unique_ptr<sdk_handler::CorvaneRepo> corvane;
    std::unique_ptr<AuthRepositoryImpl> repository;
};

TEST_F(EndToEnd, PinModeFromActivationToRemoval)
{
    sdk_handler::AuthEventListener listener;
    api->addListener(listener);
    QObject context;
    int loginResults = 0;
    listener.loginResultStream().subscribe(&context, [&](const sdk_handler::Signal&) { ++loginResults; });

    activate(kAnna, "123456", "135790");

    const LoginWithPin login(*repository);
    const auto wrong = run(login.call({kAnna, digits("000000")}));
    ASSERT_TRUE(wrong.isSuccess());
    EXPECT_EQ(wrong.value().status, StatusType::invalidPin);
    EXPECT_EQ(wrong.value().remainingAttempts, 4);

    const auto right = run(login.call({kAnna, digits("135790")}));
    ASSERT_TRUE(right.isSuccess());
    EXPECT_EQ(right.value().status, StatusType::ok);
    EXPECT_EQ(loginResults, 2) << "both login results reached the listener before the login returned";

    const auto changed = run(ChangePin(*repository).call({digits("135790"), digits("246813")}));
    ASSERT_TRUE(changed.isSuccess());
    EXPECT_EQ(changed.value().status, StatusType::ok);
    EXPECT_EQ(run(login.call({kAnna, digits("135790")})).value().status, StatusType::invalidPin);
    EXPECT_EQ(run(login.call({kAnna, digits("246813")})).value().status, StatusType::ok);

    activate(kBen, "234567", "112233");
    EXPECT_EQ(run(login.call({kAnna, digits("246813")})).value().status, StatusType::ok);
    const auto loggedOut = run(Logout(*repository).call({kConfig}));
    ASSERT_TRUE(loggedOut.isSuccess());
    EXPECT_EQ(loggedOut.value().sdkState, SdkState::loginRequired);
    EXPECT_EQ(loggedOut.value().users, (std::vector<UserIdentifier>{kAnna, kBen})) << "the latest user first";

    EXPECT_TRUE(run(RemoveUser(*repository).call({kAnna})).isSuccess());
    EXPECT_TRUE(run(RemoveUser(*repository).call({kAnna})).isFailure()) << "already gone";
    const auto restart = run(corvane->restart("Authenticator", "de", 1, 0, 1));
    EXPECT_EQ(restart.users, (std::vector<sdk_handler::UserIdModel>{{"10002", "demobank"}}));
}

TEST_F(EndToEnd, ActivationRefusalsAreResults)
{
    const auto expired = run(ActivateWithPinFlowCode(*repository).call({{"demobank", "10003"}, "345678", "1", true}));
    ASSERT_TRUE(expired.isSuccess());
    EXPECT_EQ(expired.value().status, StatusType::activationCodeExpired);
    const auto unknown = run(ActivateWithPinFlowCode(*repository).call({{"demobank", "99999"}, "1", "1", true}));
    EXPECT_EQ(unknown.value().status, StatusType::invalidUserId);
}

TEST_F(EndToEnd, ServerDrivenLoginLogoutAndRemoval)
{
    activate(kBen, "234567", "112233");
    control({{"command", "issue-auth-code"}, {"kind", "sign-in"}, {"tenant", "demobank"}, {"user", "10002"},
             {"email", "ben@bank.example"}, {"client", "client"}, {"code", "AUTH-1"}});

    authentication_data::AuthRepoImpl serverDriven(*corvane);
    authentication_domain::Login login(serverDriven);
    const auto user = run(login.call({"AUTH-1", "client", "demobank"}));
    ASSERT_TRUE(user.isSuccess());
    EXPECT_EQ(user.value().userId, "10002");
    EXPECT_EQ(user.value().tenantId, "demobank");
    EXPECT_EQ(user.value().email, "ben@bank.example");

    const auto again = run(login.call({"AUTH-1", "client", "demobank"}));
    ASSERT_TRUE(again.isFailure()) << "a code is good once";
    EXPECT_EQ(*again.failure(), domain_core::EventFailure());

    EXPECT_TRUE(run(authentication_domain::Logout(serverDriven).call()).value());
    EXPECT_EQ(run(corvane->getIamAccessTokenClaims()), sdk_handler::TokenClaims{}) << "no session after logout";

    EXPECT_TRUE(run(authentication_domain::RemoveUser(serverDriven).call({"10002", "demobank"})).value());
    EXPECT_FALSE(run(authentication_domain::RemoveUser(serverDriven).call({"10002", "demobank"})).value());
}

// A first sign-in that the user left while the SDK took its code leaves the device as it was:
// the next start lists nobody (not a user without an address, whose sign-in always fails). A
// left sign-in of a user who was on the device keeps that user.
TEST_F(EndToEnd, AServerDrivenSignInTheUserLeftLeavesTheDeviceAsItWas)
{
    authentication_data::AuthRepoImpl serverDriven(*corvane);
    authentication_domain::Login login(serverDriven);
    const auto leaveSignIn = [&](const std::string& code, std::vector<authentication_domain::DeviceUser> onDevice) {
        control({{"command", "issue-auth-code"}, {"kind", "sign-in"}, {"tenant", "demobank"}, {"user", "10002"},
                 {"email", "ben@bank.example"}, {"client", "client"}, {"code", code}});
        std::stop_source wait;
        authentication_domain::LoginParams params{code, "client", "demobank"};
        params.wait = wait.get_token();
        params.onDevice = std::move(onDevice);
        auto signIn = login.call(params); // the code is on its way to the SDK
        wait.request_stop();
        EXPECT_TRUE(run(std::move(signIn)).isFailure());
        EXPECT_EQ(run(corvane->getIamAccessTokenClaims()), sdk_handler::TokenClaims{}) << "a session was kept";
    };

    leaveSignIn("AUTH-1", {});
    EXPECT_TRUE(run(corvane->restart("Authenticator", "de", 1, 0, 1)).users.empty())
        << "the left first sign-in left its user on the device";

    control({{"command", "issue-auth-code"}, {"kind", "sign-in"}, {"tenant", "demobank"}, {"user", "10002"},
             {"email", "ben@bank.example"}, {"client", "client"}, {"code", "AUTH-3"}});
    ASSERT_TRUE(run(login.call({"AUTH-3", "client", "demobank"})).isSuccess());
    EXPECT_TRUE(run(authentication_domain::Logout(serverDriven).call()).value());
    leaveSignIn("AUTH-4", {{"10002", "demobank"}});
    EXPECT_EQ(run(corvane->restart("Authenticator", "de", 1, 0, 1)).users,
              (std::vector<sdk_handler::UserIdModel>{{"10002", "demobank"}}));
}

// The stand-in takes its time over an authorisation code: it signs the user in (and activates
// a new one) at once, and answers later.
struct EndToEndSlowCode : EndToEnd
{
    void SetUp() override
    {
        ::setenv("QV_STAND_IN_SCENARIO", "on.211=delay:300,answer", 1);
        EndToEnd::SetUp();
        ::unsetenv("QV_STAND_IN_SCENARIO");
    }
};

// The user leaves a first sign-in while the SDK takes its code and goes back at once (the
// further user's way back, a restart): the restart lists the device's users only once the left
// sign-in has been undone, and the left sign-in's user is not among them then or later.
TEST_F(EndToEndSlowCode, ARestartAfterALeftSignInFindsTheDeviceAsItWas)
{
    activate(kAnna, "123456", "135790");
    authentication_data::AuthRepoImpl serverDriven(*corvane);
    authentication_domain::Login login(serverDriven);
    control({{"command", "issue-auth-code"}, {"kind", "sign-in"}, {"tenant", "demobank"}, {"user", "10002"},
             {"email", "ben@bank.example"}, {"client", "client"}, {"code", "AUTH-1"}});
    std::stop_source wait;
    authentication_domain::LoginParams params{"AUTH-1", "client", "demobank"};
    params.wait = wait.get_token();
    params.onDevice = {{"10001", "demobank"}};
    auto signIn = login.call(params); // the code is on its way to the SDK
    wait.request_stop();
    const std::vector<sdk_handler::UserIdModel> anna{{"10001", "demobank"}};
    EXPECT_EQ(run(corvane->restart("Authenticator", "de", 1, 0, 1)).users, anna)
        << "the restart listed the left sign-in's user";
    EXPECT_TRUE(run(std::move(signIn)).isFailure());
    EXPECT_EQ(run(corvane->restart("Authenticator", "de", 1, 0, 1)).users, anna)
        << "the left sign-in's user stayed on the device";
}

// The stand-in fails the first claims request (a text message instead of the claims), as an
// SDK that cannot read its token does, and answers the later ones.
struct EndToEndClaimsFailOnce : EndToEnd
{
    void SetUp() override
    {
        ::setenv("QV_STAND_IN_SCENARIO", "on.207=text:claims unreadable|answer", 1);
        EndToEnd::SetUp();
        ::unsetenv("QV_STAND_IN_SCENARIO");
    }
};

// A first sign-in whose claims cannot be read once the SDK has taken its code fails, and leaves
// the SDK and the device as they were: signed in for nobody, and the next start lists nobody
// (not a user without an address, whose sign-in always fails). A further user's failed sign-in
// keeps the user who was on the device.
TEST_F(EndToEndClaimsFailOnce, AServerDrivenSignInWhoseClaimsFailLeavesTheDeviceAsItWas)
{
    authentication_data::AuthRepoImpl serverDriven(*corvane);
    authentication_domain::Login login(serverDriven);
    control({{"command", "issue-auth-code"}, {"kind", "sign-in"}, {"tenant", "demobank"}, {"user", "10002"},
             {"email", "ben@bank.example"}, {"client", "client"}, {"code", "AUTH-1"}});
    const auto failed = run(login.call({"AUTH-1", "client", "demobank"}));
    ASSERT_TRUE(failed.isFailure());
    EXPECT_NE(*failed.failure(), domain_core::EventFailure("The user left the sign-in"));
    EXPECT_EQ(run(corvane->getIamAccessTokenClaims()), sdk_handler::TokenClaims{}) << "a session was kept";
    EXPECT_TRUE(run(corvane->restart("Authenticator", "de", 1, 0, 1)).users.empty())
        << "the failed first sign-in left its user on the device";

    // the next sign-in (its claims answered) signs the same user in
    control({{"command", "issue-auth-code"}, {"kind", "sign-in"}, {"tenant", "demobank"}, {"user", "10002"},
             {"email", "ben@bank.example"}, {"client", "client"}, {"code", "AUTH-2"}});
    const auto signedIn = run(login.call({"AUTH-2", "client", "demobank"}));
    ASSERT_TRUE(signedIn.isSuccess());
    EXPECT_EQ(signedIn.value().email, "ben@bank.example");
    EXPECT_EQ(run(corvane->restart("Authenticator", "de", 1, 0, 1)).users,
              (std::vector<sdk_handler::UserIdModel>{{"10002", "demobank"}}));
}

// The stand-in fails every claims request, as an SDK that can never read the identity
// server's token does: no token names the user a sign-in brought onto the device.
struct EndToEndClaimsNeverRead : EndToEnd
{
    void SetUp() override
    {
        ::setenv("QV_STAND_IN_SCENARIO", "on.207=text:claims unreadable", 1);
        EndToEnd::SetUp();
        ::unsetenv("QV_STAND_IN_SCENARIO");
    }

    // One sign-in by a fresh code for `user`, begun with `onDevice` on the device; it fails.
    void failedSignIn(authentication_domain::Login& login, const std::string& user, const std::string& code,
                      std::vector<authentication_domain::DeviceUser> onDevice)
    {
        control({{"command", "issue-auth-code"}, {"kind", "sign-in"}, {"tenant", "demobank"}, {"user", user},
                 {"email", user + "@bank.example"}, {"client", "client"}, {"code", code}});
        authentication_domain::LoginParams params{code, "client", "demobank"};
        params.onDevice = std::move(onDevice);
        EXPECT_TRUE(run(login.call(params)).isFailure()) << code;
    }
};

// Sign-ins in a row whose claims can never be read each fail, and each leaves the device as it
// was: the user the SDK activated for it, whom no token can name, is found in the SDK's user
// list and removed again, so that the next start offers no user without a name. A user who
// was on the device stays, also when that user's own sign-in fails.
TEST_F(EndToEndClaimsNeverRead, SignInsWhoseClaimsAreNeverReadLeaveNoUserOnTheDevice)
{
    authentication_data::AuthRepoImpl serverDriven(*corvane);
    authentication_domain::Login login(serverDriven);
    for (const char* code : {"AUTH-1", "AUTH-2", "AUTH-3"})
        failedSignIn(login, "10002", code, {});
    EXPECT_TRUE(run(corvane->restart("Authenticator", "de", 1, 0, 1)).users.empty())
        << "the failed sign-ins left their users on the device";

    activate(kAnna, "123456", "135790");
    const std::vector<authentication_domain::DeviceUser> anna{{"10001", "demobank"}};
    failedSignIn(login, "10002", "AUTH-4", anna);
    failedSignIn(login, "10001", "AUTH-5", anna);
    EXPECT_EQ(run(corvane->restart("Authenticator", "de", 1, 0, 1)).users,
              (std::vector<sdk_handler::UserIdModel>{{"10001", "demobank"}}));
}

// A code issued without an e-mail address gives claims whose address is empty: the sign-in
// fails and leaves the device as it was, instead of signing in a user whom the next start
// offers without a name.
TEST_F(EndToEnd, AServerDrivenSignInWithoutAnAddressLeavesTheDeviceAsItWas)
{
    authentication_data::AuthRepoImpl serverDriven(*corvane);
    authentication_domain::Login login(serverDriven);
    control({{"command", "issue-auth-code"}, {"kind", "sign-in"}, {"tenant", "demobank"}, {"user", "10002"},
             {"client", "client"}, {"code", "AUTH-1"}});
    const auto failed = run(login.call({"AUTH-1", "client", "demobank"}));
    ASSERT_TRUE(failed.isFailure()) << "signed in without an address";
    EXPECT_EQ(run(corvane->getIamAccessTokenClaims()), sdk_handler::TokenClaims{}) << "a session was kept";
    EXPECT_TRUE(run(corvane->restart("Authenticator", "de", 1, 0, 1)).users.empty())
        << "the sign-in left a user without an address on the device";
}

TEST_F(EndToEnd, DataEntriesAndProperties)
{
    EXPECT_TRUE(run(corvane->setDataEntry("email", R"({"10001":"anna@bank.example"})")));
    EXPECT_EQ(run(corvane->getDataEntry("email")), R"({"10001":"anna@bank.example"})");
    EXPECT_EQ(run(corvane->getDataEntry("never-written")), std::nullopt);

    EXPECT_TRUE(run(corvane->setDeviceName("DESKTOP-1", std::nullopt)));
    EXPECT_TRUE(run(corvane->getDeviceNameFromServer("DESKTOP-1 7")));
    EXPECT_TRUE(run(corvane->sendLoginTransaction("nonce-1")));
}

} // namespace
