/*
 * Drives an AuthenticationBloc with events and page calls, then checks its state and what reached
 * the fakes around it. Sign-in runs from a redirect address through activation, for a bloc made
 * without a user, to a login and sometimes a biometric question. One-time codes take a second
 * path, from the code source through the bloc into a script for the page. Both paths need
 * StartAuthentication first, since it hands over the controller and starts the listening. The
 * fakes belong to the fixture and outlive each bloc, so a test that makes several blocs must reset
 * whatever it counts.
 */
#include <gtest/gtest.h>

#include <QtGlobal>
#include <QLoggingCategory>

#include "bloc/manual_clock.h"
#include "support/core_application.h"
#include "webview_flow/authentication_bloc.h"
#include "webview_flow/core/redirect.h"
#include "webview_flow_test_tokens.h"

#include "flow_fakes.h"

namespace webview_flow {
namespace {

using namespace std::chrono_literals;
using test::FakeAuthRepository;
using test::FakeAuthService;
using test::FakeController;

// Serves both as the redirect address the bloc is set up with and as the base of the test
// addresses, so a change here moves the two together.
constexpr const char* kRedirectUri = "https://id.example.com/OpenIdRedirectUri";
// The same pair the test tokens are made for. Its second part, 10004, is also the key under which
// preferences are stored.
const authentication::UserIdentifier kUser{"demobank", "10004"};

// Token and code go in unescaped, so pass only text that may stand in an address as it is. With
// token T, code c1 and separator '#', the result ends in "#access_token=T&code=c1".
std::string redirect(const std::string& token, const std::string& code, char separator = '?')
{
    return std::string(kRedirectUri) + separator + "access_token=" + token + "&code=" + code;
}

// Qt takes a plain function as message handler, which cannot capture a local vector, so the target
// is reached through this pointer. It must be null again before the vector goes out of scope.
std::vector<std::string>* g_log = nullptr;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Messages that arrive while no vector is set are dropped, and none are passed on to the
    // handler that was there before.
    if (g_log)
        g_log->push_back(message.toStdString());
}

// Blocs are locals of the test bodies, so they are destroyed before the fixture's members. That is
// what keeps the clock pointer and the captured fixture pointer valid for a bloc's whole life.
class AuthenticationBlocTest : public ::testing::Test
{
protected:
    AuthenticationBlocTest() { test_support::coreApplication(); }

    // Without a user the bloc must activate from the token before it logs in; with one it skips
    // activation. The steps work on the fixture's own repository, so a test can change the answers
    // after the bloc is made.
    std::unique_ptr<AuthenticationBloc> makeBloc(std::optional<authentication::UserIdentifier> user = std::nullopt)
    {
        AuthenticationBlocServices services;
        services.activateWithToken = std::make_shared<authentication::ActivateWithToken>(repository);
        services.loginWithToken = std::make_shared<authentication::LoginWithToken>(repository);
        services.logout = [this] { ++logouts; };
        services.authService = authService;
        services.otpSource = otp;
        // The bloc's timers run on this clock, so nothing falls due until a test advances it.
        services.clock = &clock;
        services.redirectUri = kRedirectUri;
        return std::make_unique<AuthenticationBloc>(std::move(services), std::move(user));
    }

    // The answer lives in the repository, so replacing the repository loses it. Call this after
    // such a reset, not before.
    void succeedLogin(const std::string& otpText = "otp-991")
    {
        authentication::LoginResultEntity entity;
        entity.text = otpText;
        entity.user = kUser;
        repository.loginAnswer = entity;
    }

    // The code the page received, read back from the script as the page would.
    static std::string deliveredCode(const std::string& script)
    {
        // The marker "otp: " is five characters long, so adding 5 lands on the opening quote of
        // the JSON string. The script must contain the marker.
        const auto start = script.find("otp: ") + 5;
        // Searched from the end because a code may itself contain closing brackets. A script
        // ending in otp: "222222"}})); leaves "222222" with its quotes, and parsing it as JSON
        // undoes the escaping.
        const auto end = script.rfind("}}));");
        return nlohmann::json::parse(script.substr(start, end - start)).get<std::string>();
    }

    // Time stands still between calls to advance, which makes a timeout of minutes exact and
    // immediate to test.
    bloc::ManualClock clock;
    FakeAuthRepository repository;
    std::shared_ptr<FakeAuthService> authService = std::make_shared<FakeAuthService>();
    std::shared_ptr<FedOtpCodeSource> otp = std::make_shared<FedOtpCodeSource>();
    std::shared_ptr<FakeController> controller = std::make_shared<FakeController>();
    int logouts = 0;
};

TEST_F(AuthenticationBlocTest, ActivationFromARedirectInQueryOrFragment)
{
    const std::string token = testTokenFor("demobank", "10004");
    for (const char separator : {'?', '#'}) {
        for (const bool biometrics : {false, true}) {
            SCOPED_TRACE(std::string(1, separator) + (biometrics ? " with biometrics" : " without biometrics"));
            // A fresh repository per pass keeps the expected counts at one. The auth service is
            // not renewed, so the preference saved in the '?' pass with biometrics is still stored
            // when the '#' pass asks the question again.
            repository = FakeAuthRepository();
            succeedLogin();
            authService->supported = biometrics;
            auto bloc = makeBloc();
            bloc->add(StartAuthentication{controller});
            EXPECT_EQ(bloc->state(), AuthenticationState(LoggedOut{}));

            // With no activation clock set, the fake answers within this call, so the results can
            // be checked on the very next lines.
            bloc->add(ProcessUrlRedirection{redirect(token, "c0de", separator)});

            ASSERT_EQ(repository.activations.size(), 1u);
            EXPECT_EQ(repository.activations[0].first, token);
            EXPECT_EQ(repository.activations[0].second, kUser);
            ASSERT_EQ(repository.logins.size(), 1u);
            EXPECT_EQ(repository.logins[0].token, token);
            EXPECT_EQ(repository.logins[0].code, "c0de");
            if (biometrics) {
                EXPECT_EQ(bloc->state(), AuthenticationState(RegisterBiometric{kUser, "otp-991"}));
                // The one-time password travels out in the RegisterBiometric state and back in
                // this event, which is how it reaches LoggedIn after the question.
                bloc->add(SaveBiometricResponse{kUser, true, "otp-991"});
                EXPECT_TRUE(authService->stored.at("10004").isBiometricEnabled);
            }
            EXPECT_EQ(bloc->state(), AuthenticationState(LoggedIn{"10004", "otp-991"}));
        }
    }
}

// The page goes while the SDK is still activating: the answer comes to a holder that no
// longer exists, and no login is sent for it.
TEST_F(AuthenticationBlocTest, AnActivationAnsweredAfterThePageWentSendsNoLogin)
{
    succeedLogin();
    // Setting a clock makes the fake hold its activation answer until that clock has moved on by
    // activationTime.
    repository.activationClock = &clock;
    repository.activationTime = 5s;
    auto bloc = makeBloc();
    bloc->add(StartAuthentication{controller});
    bloc->add(ProcessUrlRedirection{redirect(testTokenFor("demobank", "10004"), "c0de")});
    ASSERT_EQ(repository.activations.size(), 1u);

    // The bloc must go before the clock moves: the request is out, and its answer falls due at 5
    // seconds with nobody left to take it.
    bloc.reset();
    clock.advance(5s);

    EXPECT_TRUE(repository.logins.empty());
}

// The sign-in page left open for 15 minutes, its code listener renewed on every timer, then
// closed while the SDK is activating: nothing runs for it afterwards.
TEST_F(AuthenticationBlocTest, LeftOpenFifteenMinutesThenClosedMidActivation)
{
    succeedLogin();
    auto bloc = makeBloc();
    bloc->add(StartAuthentication{controller});
    // Makes 900 steps of one second. With a renewal every 300 seconds, that takes the listener
    // through three renewals.
    for (int second = 0; second < 15 * 60; ++second)
        clock.advance(1s);
    EXPECT_EQ(bloc->state(), AuthenticationState(LoggedOut{}));

    repository.activationClock = &clock;
    repository.activationTime = 5s;
    bloc->add(ProcessUrlRedirection{redirect(testTokenFor("demobank", "10004"), "c0de")});
    bloc.reset();
    // One minute is well past the 5 seconds the activation takes, so its answer has certainly
    // fallen due by the check below.
    clock.advance(1min);
    EXPECT_TRUE(repository.logins.empty());
}

TEST_F(AuthenticationBlocTest, KnownUserLogsInWithTheCodeAndNeverRegistersBiometrics)
{
    succeedLogin();
    authService->supported = true;
    // The stored "no" matters: with biometrics supported and nothing stored, the start would ask
    // the migration question instead of staying LoggedOut.
    authService->stored["10004"] = app_auth::UserPreferences{false};
    auto bloc = makeBloc(kUser);
    bloc->add(StartAuthentication{controller});
    EXPECT_EQ(bloc->state(), AuthenticationState(LoggedOut{}));
    EXPECT_EQ(authService->authenticateCalls, 0);

    bloc->add(ProcessUrlRedirection{redirect(testTokenFor("demobank", "10004"), "c1")});
    EXPECT_TRUE(repository.activations.empty());
    ASSERT_EQ(repository.logins.size(), 1u);
    // A known user's login carries only the code. The token in the redirect is not passed on.
    EXPECT_EQ(repository.logins[0].token, "");
    EXPECT_EQ(repository.logins[0].code, "c1");
    // Biometrics are supported here, so a bloc made without a user would have stopped at
    // RegisterBiometric first.
    EXPECT_EQ(bloc->state(), AuthenticationState(LoggedIn{"10004", "otp-991"}));
}

TEST_F(AuthenticationBlocTest, FailedSdkStepsEndInLoginFailed)
{
    struct Case
    {
        const char* name;
        bool knownUser;
        std::function<void(FakeAuthRepository&)> arrange;
        // How many login requests must have been sent: none when activation is refused, because
        // the login follows only a successful activation.
        std::size_t logins;
    };
    const Case cases[] = {
        {"activation refused", false, [](auto& r) { r.activateAnswer = authentication::ActivationFailure{}; }, 0},
        {"login refused", true, [](auto& r) { r.loginAnswer = authentication::LoginFailure{}; }, 1},
        {"login raises", true, [](auto& r) { r.throwOnLogin = true; }, 1},
        {"no one-time password", true,
         [](auto& r) {
             // The repository reports success here, but a result without text gives no one-time
             // password to hand on, so it must count as a failure.
             authentication::LoginResultEntity entity;
             entity.user = kUser;
             r.loginAnswer = entity;
         },
         1},
        {"no user", false,
         [](auto& r) {
             // The mirror case, a password without a user. It starts without a known user, so it
             // also passes through an activation that succeeds.
             authentication::LoginResultEntity entity;
             entity.text = "otp";
             r.loginAnswer = entity;
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        repository = FakeAuthRepository();
        c.arrange(repository);
        // Keeps the known-user cases clear of the biometric question and prompt, so that the
        // redirect alone decides the outcome.
        authService->stored["10004"] = app_auth::UserPreferences{false};
        auto bloc = makeBloc(c.knownUser ? std::optional(kUser) : std::nullopt);
        bloc->add(StartAuthentication{controller});
        bloc->add(ProcessUrlRedirection{redirect(testTokenFor("demobank", "10004"), "c")});
        EXPECT_EQ(repository.logins.size(), c.logins);
        EXPECT_EQ(bloc->state(), AuthenticationState(LoginFailed{}));
    }

    // a second failed try is heard of again: the holder is signing in between the two
    repository = FakeAuthRepository();
    repository.activateAnswer = authentication::ActivationFailure{};
    auto bloc = makeBloc();
    std::vector<AuthenticationState> states;
    bloc::listen(*bloc, bloc.get(), [&](const AuthenticationState& state) { states.push_back(state); });
    bloc->add(StartAuthentication{controller});
    for (const char* code : {"c1", "c2"})
        bloc->add(ProcessUrlRedirection{redirect(testTokenFor("demobank", "10004"), code)});
    // The first try adds only LoginFailed because the bloc is already LoggedOut. The second
    // returns to LoggedOut before failing, which makes three entries; without that step the two
    // equal failures could not be told apart.
    EXPECT_EQ(states, (std::vector<AuthenticationState>{LoginFailed{}, LoggedOut{}, LoginFailed{}}));
}

// A step after the SDK signed the user in that raises (the platform asked whether it has
// biometrics, the user's answer stored) never leaves the sign-in waiting for ever behind its
// overlay: the user is signed in all the same, and only the question or the stored answer is
// missing.
TEST_F(AuthenticationBlocTest, AFailedStepAfterTheSignInStillEndsSignedIn)
{
    succeedLogin();
    {
        SCOPED_TRACE("the platform raises when asked about biometrics");
        authService->throwOnSupported = true;
        auto bloc = makeBloc();
        bloc->add(StartAuthentication{controller});
        bloc->add(ProcessUrlRedirection{redirect(testTokenFor("demobank", "10004"), "c1")});
        EXPECT_EQ(bloc->state(), AuthenticationState(LoggedIn{"10004", "otp-991"}));
        // The auth service is shared with the next block, which needs the support question to be
        // answered again.
        authService->throwOnSupported = false;
    }
    {
        SCOPED_TRACE("the biometric answer cannot be stored");
        authService->supported = true;
        authService->throwOnSave = true;
        auto bloc = makeBloc();
        bloc->add(StartAuthentication{controller});
        bloc->add(ProcessUrlRedirection{redirect(testTokenFor("demobank", "10004"), "c2")});
        // Must stop the test if it fails: the answer sent next only makes sense while the question
        // is open.
        ASSERT_EQ(bloc->state(), AuthenticationState(RegisterBiometric{kUser, "otp-991"}));
        bloc->add(SaveBiometricResponse{kUser, true, "otp-991"});
        EXPECT_EQ(bloc->state(), AuthenticationState(LoggedIn{"10004", "otp-991"}));
        EXPECT_TRUE(authService->stored.empty());
    }
}

TEST_F(AuthenticationBlocTest, RedirectsThatAreNotUsableChangeNothing)
{
    const std::string token = testTokenFor("demobank", "10004");
    // Each address breaks one condition: a foreign host carrying a valid redirect in its query,
    // the wrong path, no code, no token, an unreadable token, and a token whose payload names only
    // the sub and so cannot fill both parts of a user.
    const std::string addresses[] = {
        "https://evil.test/?next=" + redirect(token, "c"),
        "https://id.example.com/OtherPath?access_token=" + token + "&code=c",
        std::string(kRedirectUri) + "?access_token=" + token,
        std::string(kRedirectUri) + "?code=c",
        redirect("not-a-token", "c"),
        redirect(testTokenWithPayload(R"({"sub":"10004"})"), "c"),
    };
    // The login is set to succeed, so an address wrongly let through would show up as a sign-in
    // and not be hidden by a failure.
    succeedLogin();
    auto bloc = makeBloc();
    bloc->add(StartAuthentication{controller});
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        bloc->add(ProcessUrlRedirection{address});
    }
    EXPECT_TRUE(repository.activations.empty());
    EXPECT_TRUE(repository.logins.empty());
    EXPECT_EQ(bloc->state(), AuthenticationState(LoggedOut{}));
}

TEST_F(AuthenticationBlocTest, CodesWaitUntilThePageAsksForThem)
{
    auto bloc = makeBloc();
    bloc->add(StartAuthentication{controller});
    // Listening starts with StartAuthentication and not with the page's request, so a code that
    // comes early is not lost.
    ASSERT_TRUE(otp->isListening());

    // received before the page asks: the later code replaces the earlier one
    EXPECT_TRUE(otp->deliver("Your code 111111"));
    EXPECT_TRUE(otp->deliver("Your code 222222")); // the holder listens again after each code
    EXPECT_TRUE(controller->scripts.empty());

    // The braces build an array holding one object, [{"status": true}], which is the argument list
    // the page sends.
    controller->call("listenForCode", nlohmann::json::array({{{"status", true}}}));
    ASSERT_EQ(controller->scripts.size(), 1u);
    EXPECT_EQ(deliveredCode(controller->scripts[0]), "222222");
    EXPECT_FALSE(bloc->hasPendingCode());

    // while listening, a code goes straight to the page
    otp->deliver("333333");
    ASSERT_EQ(controller->scripts.size(), 2u);
    EXPECT_EQ(deliveredCode(controller->scripts[1]), "333333");

    // malformed calls change nothing; "status" false holds codes back
    controller->call("listenForCode", nlohmann::json::array({{{"status", "false"}}}));
    controller->call("listenForCode", nlohmann::json::array());
    // The text "false" is not a boolean, and the empty array has no argument at all, so the
    // earlier true still stands.
    EXPECT_TRUE(bloc->isListeningForCode());
    controller->call("listenForCode", nlohmann::json::array({{{"status", false}}}));
    otp->deliver("4444");
    EXPECT_EQ(controller->scripts.size(), 2u);
    EXPECT_TRUE(bloc->hasPendingCode());
}

// The page that asked for codes may give way to another site's page (a link, an advert): a code
// that arrives then is not given to it, but waits for the trusted page to ask again.
TEST_F(AuthenticationBlocTest, ACodeGoesOnlyToATrustedPage)
{
    auto bloc = makeBloc();
    bloc->add(StartAuthentication{controller});
    controller->call("listenForCode", nlohmann::json::array({{{"status", true}}}));
    // Only the page on screen changes; the bloc gets no event and its listening flag stays on. The
    // page therefore has to be judged when a code is delivered, not when it was asked for.
    controller->pageOnScreen = "https://evil.test/ad";
    EXPECT_TRUE(otp->deliver("Your code 555555"));
    EXPECT_TRUE(controller->scripts.empty());
    EXPECT_TRUE(bloc->hasPendingCode());

    controller->pageOnScreen = "https://id.example.com/login";
    controller->call("listenForCode", nlohmann::json::array({{{"status", true}}}));
    ASSERT_EQ(controller->scripts.size(), 1u);
    EXPECT_EQ(deliveredCode(controller->scripts[0]), "555555");
    EXPECT_FALSE(bloc->hasPendingCode());
}

// A code's script is judged where it arrives: the trusted page may have given way to another
// site's page by then. The refused code waits for the next ask, unless a newer code came
// meanwhile; the newest code is the one that waits.
TEST_F(AuthenticationBlocTest, ACodeRefusedWhereItArrivesWaitsUnlessANewerOneCame)
{
    auto bloc = makeBloc();
    bloc->add(StartAuthentication{controller});
    controller->call("listenForCode", nlohmann::json::array({{{"status", true}}}));
    // Scripts now wait in the fake until deliverScripts, which opens a gap between sending a code
    // and learning whether the page got it.
    controller->answerLater = true;
    otp->deliver("111111");
    otp->deliver("222222");
    // Codes that are sent but not yet answered do not count as pending. They come back only if
    // they are refused.
    EXPECT_FALSE(bloc->hasPendingCode());
    controller->pageOnScreen = "https://evil.test/ad";
    // Both scripts are refused here. If every refusal simply put its code back, the order of the
    // answers would decide, and 111111 could overwrite 222222.
    controller->deliverScripts();
    EXPECT_TRUE(controller->scripts.empty());
    ASSERT_TRUE(bloc->hasPendingCode());

    controller->pageOnScreen = "https://id.example.com/login";
    controller->call("listenForCode", nlohmann::json::array({{{"status", true}}}));
    ASSERT_EQ(controller->scripts.size(), 1u);
    EXPECT_EQ(deliveredCode(controller->scripts[0]), "222222");
    EXPECT_FALSE(bloc->hasPendingCode());
}

TEST_F(AuthenticationBlocTest, CodesWithQuotesReachThePageUnchanged)
{
    // the fed source only passes digits; the holder must not rely on that
    class RawSource final : public OtpCodeSource
    {
    public:
        // Keeps the callback as it is, so the test can feed in text that has not been filtered
        // down to digits.
        void listen(CodeCallback onCode) override { callback = std::move(onCode); }
        void stop() override { callback = nullptr; }
        CodeCallback callback;
    };
    auto raw = std::make_shared<RawSource>();
    otp = nullptr;
    // Built by hand, as this test needs only a code source and a clock. With no login steps set,
    // it must not send a redirect.
    AuthenticationBlocServices services;
    services.otpSource = raw;
    services.clock = &clock;
    auto bloc = std::make_unique<AuthenticationBloc>(std::move(services));
    bloc->add(StartAuthentication{controller});
    controller->call("listenForCode", nlohmann::json::array({{{"status", true}}}));
    // A quote, a backslash, and text that would end the string and run as script if it were pasted
    // in without escaping.
    for (const std::string code : {"12\"34", "5\\6", "\");alert(1);//"}) {
        SCOPED_TRACE(code);
        // Checked in each round because the bloc has to be listening again after the code before.
        ASSERT_TRUE(raw->callback);
        raw->callback(code);
        EXPECT_EQ(deliveredCode(controller->scripts.back()), code);
    }
}

TEST_F(AuthenticationBlocTest, SignedInHolderIgnoresCodeRequestsAndClosingEndsTheListening)
{
    succeedLogin();
    auto bloc = makeBloc();
    bloc->add(StartAuthentication{controller});
    EXPECT_TRUE(bloc->isRenewalRunning());
    // Counts are compared with this value, so the test does not depend on how often the start
    // itself calls listen.
    const int before = otp->listenCount();
    clock.advance(300s);
    // The renewal period is 300 seconds, and each period adds exactly one listen call.
    EXPECT_EQ(otp->listenCount(), before + 1);
    clock.advance(300s);
    EXPECT_EQ(otp->listenCount(), before + 2);

    bloc->add(ProcessUrlRedirection{redirect(testTokenFor("demobank", "10004"), "c")});
    ASSERT_TRUE(std::holds_alternative<LoggedIn>(bloc->state()));
    controller->call("listenForCode", nlohmann::json::array({{{"status", true}}}));
    otp->deliver("123456");
    EXPECT_TRUE(controller->scripts.empty());

    // Unlike code requests, a logout call is still passed on once the user is signed in.
    controller->call("logout", nlohmann::json::array());
    EXPECT_EQ(logouts, 1);

    bloc->close();
    EXPECT_FALSE(otp->isListening());
    EXPECT_FALSE(bloc->isRenewalRunning());
    // The renewal timer must be gone from the clock itself; one left behind would fire into a
    // closed bloc.
    EXPECT_TRUE(clock.activeTimers() == 0);
    controller->call("logout", nlohmann::json::array());
    EXPECT_EQ(logouts, 1); // a closed holder passes nothing on
}

TEST_F(AuthenticationBlocTest, HandlersAnswerOnlyTrustedPages)
{
    auto bloc = makeBloc();
    bloc->add(StartAuthentication{controller});
    // A code is already waiting, so a wrongly accepted request would show at once as a script.
    otp->deliver("123456");
    EXPECT_FALSE(controller->call("listenForCode", nlohmann::json::array({{{"status", true}}}), "https://evil.test/"));
    EXPECT_FALSE(controller->call("logout", nlohmann::json::array(), "https://evil.test/"));
    EXPECT_TRUE(controller->scripts.empty());
    EXPECT_EQ(logouts, 0);
}

// The blocks build on one another through the shared auth service: the first leaves nothing
// stored, the second stores true for 10004, and the last two rely on that. Their order must not
// change.
TEST_F(AuthenticationBlocTest, KnownUserPreferencesDecideTheStart)
{
    // none stored, on a device without biometrics: no question, nothing stored, the page's
    // sign-in goes on
    {
        authService->supported = false;
        auto bloc = makeBloc(kUser);
        bloc->add(StartAuthentication{controller});
        EXPECT_EQ(bloc->state(), AuthenticationState(LoggedOut{}));
        EXPECT_TRUE(authService->stored.empty());
        EXPECT_EQ(authService->authenticateCalls, 0);
    }
    // none stored, where the platform has biometrics: ask the migration question, store the
    // answer, stay signed out
    {
        authService->supported = true;
        auto bloc = makeBloc(kUser);
        bloc->add(StartAuthentication{controller});
        EXPECT_EQ(bloc->state(), AuthenticationState(SpDataMigration{kUser}));
        bloc->add(SpDataMigrationEvent{kUser, true});
        EXPECT_TRUE(authService->stored.at("10004").isBiometricEnabled);
        // The answer is stored but the state does not move, because the user still has to sign in
        // through the page.
        EXPECT_EQ(bloc->state(), AuthenticationState(SpDataMigration{kUser}));
        // codes are still handed to the page in this signed-out state
        controller->call("listenForCode", nlohmann::json::array({{{"status", true}}}));
        otp->deliver("123456");
        EXPECT_EQ(controller->scripts.size(), 1u);
    }
    // enabled, but the OS prompt refuses: the web page's sign-in goes on
    {
        authService->authenticates = false;
        auto bloc = makeBloc(kUser);
        bloc->add(StartAuthentication{controller});
        // The prompt appears because the block above stored true. The count runs over the whole
        // test, and this is its first call.
        EXPECT_EQ(authService->authenticateCalls, 1);
        EXPECT_TRUE(repository.logins.empty());
        EXPECT_EQ(bloc->state(), AuthenticationState(LoggedOut{}));
    }
    // enabled and confirmed: signed in without the page, code listening ended
    {
        succeedLogin();
        authService->authenticates = true;
        auto bloc = makeBloc(kUser);
        bloc->add(StartAuthentication{controller});
        ASSERT_EQ(repository.logins.size(), 1u);
        // The confirmed prompt stands in for the page's sign-in, so there is no redirect to take a
        // code or token from and both go out empty.
        EXPECT_EQ(repository.logins[0].code, "");
        EXPECT_EQ(repository.logins[0].token, "");
        EXPECT_EQ(bloc->state(), AuthenticationState(LoggedIn{"10004", "otp-991"}));
        EXPECT_FALSE(otp->isListening());
        EXPECT_FALSE(bloc->isRenewalRunning());
    }
}

TEST_F(AuthenticationBlocTest, SecretsNeverReachTheLog)
{
    std::vector<std::string> log;
    g_log = &log;
    // Keeps the handler in place so far, so that it can be put back for the tests that run later
    // in the same process.
    const auto previous = qInstallMessageHandler(captureLog);
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.*.debug=true")); // every line a run may print
    const std::string token = testTokenFor("demobank", "10004");
    // Runs once to a successful login and once to a refused activation, since the two take
    // different paths and may log different lines.
    for (const bool fail : {false, true}) {
        repository = FakeAuthRepository();
        succeedLogin("otp-secret-77");
        if (fail)
            repository.activateAnswer = authentication::ActivationFailure{};
        auto bloc = makeBloc();
        bloc->add(StartAuthentication{controller});
        controller->call("listenForCode", nlohmann::json::array({{{"status", true}}}));
        otp->deliver("987654");
        bloc->add(ProcessUrlRedirection{redirect(token, "code-secret-55")});
    }
    // Filter rules, handler and pointer are process-wide, so they are put back before the checks,
    // while the vector still exists.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    g_log = nullptr;
    // Without this, a run that captured nothing would pass the loop below without checking a
    // single line.
    EXPECT_FALSE(log.empty());
    for (const auto& line : log) {
        SCOPED_TRACE(line);
        // The parameter name is searched for as well, because finding it would mean that part of a
        // redirect address had been logged.
        for (const std::string& secret : {token, std::string("code-secret-55"), std::string("otp-secret-77"),
                                         std::string("987654"), std::string("access_token")})
            EXPECT_EQ(line.find(secret), std::string::npos);
    }
}

} // namespace
} // namespace webview_flow
