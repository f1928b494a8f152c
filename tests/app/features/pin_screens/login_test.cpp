/*
 * Exercises login from four sides: the text chosen for a failed login, the trust icon per
 * language, LoginBloc's reaction to each kind of answer, and the widgets of the login page. In the
 * fixture, make() builds a bloc whose services are lambdas over the fixture's own fields. A test
 * sets fields such as answer, raise or delayMs, adds events, and then reads back calls, log,
 * cancels and shell. Several blocs built in one test share those fields, so loops clear what they
 * count between rounds. A delayed login goes on when the test advances the manual clock.
 */
#include "app/features/login/login_bloc.h"
#include "app/features/login/login_page.h"
#include "app/generated/qt/qs.h"
#include "bloc/clock.h"
#include "bloc/manual_clock.h"
#include "pin_fixture.h"
#include "pym_ui/pym_secure_text_field.h"
#include "pym_ui/pym_username_dropdown.h"

#include <QTest>

using namespace login;
using authentication::LoginResultEntity;
using authentication::StatusType;

namespace {

// The e-mail address is the same for all users. Events that choose a user carry just id and
// tenant, so finding this address in the selected user shows that the whole list entry was taken.
UserDetailsPtr user(const char* id, const char* tenant)
{
    return std::make_shared<const UserDetails>(UserDetails{id, tenant, "x@example.org"});
}

TEST(LoginMessages, AttemptsAndLockTexts)
{
    // Has to exist before QS::current() is called, because its constructor loads the English
    // texts.
    pin_test::ShellRecorder shell; // texts
    const app::QS t = app::QS::current();
    // The expected message is built from the same text getters the code under test can use, so a
    // row checks which text is chosen and which numbers go into it, not the wording.
    struct Case
    {
        StatusType status;
        int attempts;
        int lock;
        QString message;
    };
    // With invalidPin, 2 or more attempts name the number, 1 gives the last-attempt text, and 0 or
    // below says the app is disabled. Lock times are in seconds: 59 stays in seconds, 60 becomes 1
    // min 0 s, and 3700 becomes 61 min 40 s (61 * 60 = 3660, remainder 40), so minutes do not roll
    // over into hours. appRegistered ends in the same general text as failed.
    const Case cases[] = {
        {StatusType::invalidPin, 3, 0, app::formatMessage(t.loginError_errorInvalidPinLeftAttempts(), 3)},
        {StatusType::invalidPin, 2, 0, app::formatMessage(t.loginError_errorInvalidPinLeftAttempts(), 2)},
        {StatusType::invalidPin, 1, 0, t.loginError_errorInvalidPinLastAttempt()},
        {StatusType::invalidPin, 0, 0, t.loginError_errorAppDisabledContactSupport()},
        {StatusType::invalidPin, -1, 0, t.loginError_errorAppDisabledContactSupport()},
        {StatusType::invalidUserId, 1, 0, t.loginError_errorInvalidUseridLastAttempt()},
        {StatusType::invalidUserId, 4, 0, app::formatMessage(t.loginError_errorInvalidUseridAttemptsLeft(), 4)},
        {StatusType::wrongCredentials, 2, 0, app::formatMessage(t.loginError_errorWrongCredentialsAttempsLeft(), 2)},
        {StatusType::invalidParameter, 1, 0, t.loginError_errorWrongCredentialsLastAttempt()},
        {StatusType::temporaryLocked, 3, 59, app::formatMessage(t.loginError_errorLoginLockedSec(), 3, 59)},
        {StatusType::temporaryLocked, 3, 60, app::formatMessage(t.loginError_errorLoginLockedMinsSec(), 3, 1, 0)},
        {StatusType::temporaryLocked, 3, 90, app::formatMessage(t.loginError_errorLoginLockedMinsSec(), 3, 1, 30)},
        {StatusType::temporaryLocked, 5, 3700, app::formatMessage(t.loginError_errorLoginLockedMinsSec(), 5, 61, 40)},
        {StatusType::unknownCertificate, 0, 0, t.loginError_errorLoginUnknownCertificate()},
        {StatusType::lockedUser, 0, 0, t.loginError_errorUserLocked()},
        {StatusType::lockedCertificate, 0, 0, t.loginError_errorCertificateLocked()},
        {StatusType::uninitialized, 0, 0, t.loginError_errorAppUninitialized()},
        {StatusType::unknownClientType, 0, 0, t.loginError_errorUnknownClientType()},
        {StatusType::unknownVersion, 0, 0,
         app::formatMessage(t.activationMessages_errorVersionNotApproved(), QStringLiteral("1.2.3"), QStringLiteral("App"))},
        {StatusType::failed, 0, 0, t.loginError_errorOccurredContactSupport()},
        {StatusType::appRegistered, 0, 0, t.loginError_errorOccurredContactSupport()},
    };
    for (const Case& c : cases) {
        LoginResultEntity result;
        result.status = c.status;
        result.remainingAttempts = c.attempts;
        result.lockSeconds = c.lock;
        EXPECT_EQ(loginFailedMessage(result, QStringLiteral("1.2.3"), QStringLiteral("App")), c.message)
            << authentication::toString(c.status) << " " << c.attempts << " " << c.lock;
    }
    // The table compares two results of formatMessage(), which would agree even if both dropped
    // the number. This checks that the 3 really reaches the text.
    EXPECT_NE(app::formatMessage(t.loginError_errorInvalidPinLeftAttempts(), 3).indexOf(QStringLiteral("3")), -1);
}

// French and Italian have an icon of their own. German and a null locale name both get the one
// without a suffix, which is thus the fallback.
TEST(LoginTrustIcon, FollowsTheOperatingSystemLanguage)
{
    EXPECT_STREQ(trustIconFor(QStringLiteral("fr_CH")), "assets/commons/trust_icon_fr.svg");
    EXPECT_STREQ(trustIconFor(QStringLiteral("it_IT")), "assets/commons/trust_icon_it.svg");
    EXPECT_STREQ(trustIconFor(QStringLiteral("de_DE")), "assets/commons/trust_icon.svg");
    EXPECT_STREQ(trustIconFor(QString()), "assets/commons/trust_icon.svg");
}

// Holds everything the services of a bloc write to or read from. The lambdas capture this fixture
// and the bloc gets raw pointers into shell, so a bloc must not outlive the fixture; the tests
// keep theirs in local variables, which are gone before it.
class LoginBlocTest : public ::testing::Test
{
protected:
    std::unique_ptr<LoginBloc> make(std::vector<UserDetailsPtr> users)
    {
        LoginServices s;
        s.login = [this](authentication::LoginWithPinParams p) -> QCoro::Task<authentication::LoginResult> {
            // Recorded before any waiting, so calls already shows a login whose answer is still
            // pending.
            calls.push_back(p);
            // Without a delay nothing suspends here, and a test can check the outcome right after
            // adding the event. With one, the login stays open until the clock has advanced that
            // far.
            if (delayMs > 0)
                co_await bloc::delay(clock, std::chrono::milliseconds(delayMs));
            // Tested before answer, so a raised error wins even when an answer is set. Both are
            // read after the delay, and a change made while the login is pending still counts.
            if (raise)
                throw std::runtime_error("status outside the names");
            if (!answer)
                co_return authentication::LoginResult(authentication::LoginFailure{});
            co_return authentication::LoginResult(*answer);
        };
        s.cancelEvent = [this] { ++cancels; };
        // Reads the field at the time of the call, so a test can take the page off the stack in
        // the middle of a login.
        s.loginPageOnStack = [this] { return onStack; };
        s.openDashboard = [this](const sdk_handler::UserIdModel& u) { log.push_back("dashboard " + *u.userId + "@" + *u.tenantId); };
        s.openWelcome = [this] { log.push_back("welcome"); };
        s.restartSdk = [this] { log.push_back("restart"); };
        s.showNoConnection = [this] {
            if (noConnection)
                noConnection();
            else
                log.push_back("no connection");
        };
        // No dialog is opened. The callback is kept, and the test plays the user closing the
        // dialog by calling updateDone; a later offer replaces it.
        s.showUpdate = [this](bool necessary, const sdk_handler::UserIdModel&, std::function<void(bool)> done) {
            log.push_back(necessary ? "update necessary" : "update available");
            updateDone = std::move(done);
        };
        s.popups = &shell.popups;
        s.loading = &shell.loading;
        return std::make_unique<LoginBloc>(std::move(s), std::move(users));
    }

    // Runs one login that gets the given status. The PIN goes through UpdatePinEvent first and is
    // then read back from the state, as is the selected user, so the login uses what the bloc
    // holds. The answer stays set for later logins until a test resets it.
    void loginWith(LoginBloc& bloc, StatusType status, int attempts = 0)
    {
        LoginResultEntity result;
        result.status = status;
        result.remainingAttempts = attempts;
        answer = result;
        bloc.add(UpdatePinEvent{{"1", "2", "3"}});
        bloc.add(LoginWithPinEvent{bloc.state().safePin, bloc.state().selectedUser});
    }

    pin_test::ShellRecorder shell;
    bloc::ManualClock clock;
    std::vector<authentication::LoginWithPinParams> calls;
    // Empty means the login ends as a LoginFailure, the "no result" case.
    std::optional<LoginResultEntity> answer;
    bool raise = false;
    // In milliseconds of the manual clock; 0 answers without waiting.
    int delayMs = 0;
    bool onStack = true;
    // Runs on over all blocs of a test, which is why some tests compare it with the value before
    // their login.
    int cancels = 0;
    std::vector<std::string> log;
    // Empty until an update is offered. Calling an empty std::function throws, so tests assert it
    // first.
    std::function<void(bool)> updateDone;
    std::function<void()> noConnection; // empty: "no connection" in the log
};

TEST_F(LoginBlocTest, OkOpensTheDashboardOfTheSelectedUser)
{
    auto bloc = make({user("A", "t1"), user("B", "t2")});
    bloc->add(UpdateUsernameEvent{"B", "t2"});
    loginWith(*bloc, StatusType::ok);
    ASSERT_EQ(calls.size(), 1u);
    // The tenant comes first in UserIdentifier, while user() and the log entry put the id first.
    EXPECT_EQ(calls[0].user, (authentication::UserIdentifier{"t2", "B"}));
    EXPECT_EQ(calls[0].pin, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(log, (std::vector<std::string>{"dashboard B@t2"}));
    EXPECT_FALSE(shell.overlayUp());
    // An overlay that is down now could also have stayed down throughout; the count proves it was
    // shown once.
    EXPECT_EQ(shell.overlaysShown, 1);
}

TEST_F(LoginBlocTest, PopupButtonsClearThePinAndRestartOnlyForGeneralFailures)
{
    // The flag says whether pressing the popup's button also restarts the SDK. Clearing the PIN is
    // expected for each status.
    const std::pair<StatusType, bool> cases[] = {
        {StatusType::failed, true}, {StatusType::unknownCertificate, true}, {StatusType::lockedUser, false},
        {StatusType::invalidPin, false}, {StatusType::temporaryLocked, false}};
    for (const auto& [status, restarts] : cases) {
        log.clear();
        auto bloc = make({user("A", "t1")});
        loginWith(*bloc, status, 2);
        ASSERT_EQ(shell.shown.size(), 1u) << authentication::toString(status);
        EXPECT_EQ(shell.shown[0].title, app::QS::current().loginError_errorTitleLoginFailed());
        EXPECT_FALSE(shell.overlayUp());
        shell.press();
        EXPECT_TRUE(bloc->state().safePin.isEmpty());
        EXPECT_TRUE(bloc->state().clearPin);
        EXPECT_EQ(log == std::vector<std::string>{"restart"}, restarts) << authentication::toString(status);
        // The recorder is shared by all rounds; a leftover popup would break the size check of the
        // next one.
        shell.shown.clear();
    }
}

TEST_F(LoginBlocTest, NoResultAnErrorUnreachableAndALateResultAllEndTheOverlay)
{
    const app::QS t = app::QS::current();
    // no result, and a raised error: the restart popup
    for (const bool raising : {false, true}) {
        raise = raising;
        shell.shown.clear();
        auto bloc = make({user("A", "t1")});
        bloc->add(LoginWithPinEvent{{"1"}, bloc->state().selectedUser});
        answer.reset();
        EXPECT_FALSE(shell.overlayUp());
        ASSERT_EQ(shell.shown.size(), 1u);
        // A missing result and an exception must look the same to the user: same text, and a
        // restart on the button.
        EXPECT_EQ(shell.shown[0].description, t.activationMessages_somethingWentWrongRestart());
        shell.press();
        EXPECT_EQ(log.back(), "restart");
    }
    // Left on, it would make the next login throw instead of returning its status.
    raise = false;
    shell.shown.clear();
    log.clear();
    // not reachable: cancelled, overlay gone, the no-connection popup asked for
    auto bloc = make({user("A", "t1")});
    const int before = cancels;
    loginWith(*bloc, StatusType::notReachable);
    EXPECT_TRUE(shell.shown.empty());
    EXPECT_EQ(log, (std::vector<std::string>{"no connection"}));
    EXPECT_EQ(cancels, before + 1);
    EXPECT_FALSE(shell.overlayUp());
    log.clear();
    // a late result after the login page left: nothing shown, nothing opened, overlay gone
    delayMs = 1000;
    loginWith(*bloc, StatusType::ok);
    EXPECT_TRUE(shell.overlayUp());
    // The bloc is still alive here and the answer is a success, so without the check for the page
    // the dashboard would open when the clock reaches 1000 ms.
    onStack = false;
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(shell.overlayUp());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(shell.shown.empty());
}

// "Not reachable" may come with the SDK's disconnection event, before or after it, or with
// none at all: the user sees the no-connection popup once in every case.
TEST_F(LoginBlocTest, UnreachableServerShowsTheNoConnectionPopupOnceWithOrWithoutTheSdksEvent)
{
    for (const auto& c : pin_test::kUnreachableCases) {
        SCOPED_TRACE(c.name);
        shell.shown.clear();
        // A new handler for each case, so nothing it remembers about an earlier popup carries
        // over. Its popups still land in the shared shell, hence the clearing above.
        pin_test::ConnectivityRecorder connectivity(shell);
        // Passes the report to the real handler in place of a log entry. It refers to a local of
        // this round, so the next round replaces it and the line after the loop empties it.
        noConnection = [&connectivity] { connectivity.handler->reportNotReachable(); };
        auto bloc = make({user("A", "t1")});
        if (c.eventBefore)
            connectivity.connection(2);
        const int before = cancels;
        loginWith(*bloc, StatusType::notReachable);
        if (c.eventAfter)
            connectivity.connection(2);
        // When an event comes as well, the handler hears of the loss twice, yet the total must
        // stay 1. The second count includes popups with other texts.
        EXPECT_EQ(connectivity.popupsShown(), 1);
        EXPECT_EQ(shell.shown.size(), 1u); // and no other popup
        EXPECT_EQ(cancels, before + 1);
        EXPECT_FALSE(shell.overlayUp());
    }
    noConnection = {};
}

TEST_F(LoginBlocTest, NoResultAfterTheLoginPageWentStillEndsTheOverlayAndOffersTheRestart)
{
    // the stack was replaced while the SDK worked: the holder is gone when "no result" comes
    delayMs = 1000;
    answer.reset();
    auto bloc = make({user("A", "t1")});
    bloc->add(LoginWithPinEvent{{"1"}, bloc->state().selectedUser});
    ASSERT_TRUE(shell.overlayUp());
    // Destroys the bloc while its login is waiting. What follows has to work without it, through
    // the services and the shell, which live on in the fixture.
    bloc.reset();
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(shell.overlayUp());
    EXPECT_EQ(cancels, 1);
    ASSERT_EQ(shell.shown.size(), 1u);
    EXPECT_EQ(shell.shown[0].description, app::QS::current().activationMessages_somethingWentWrongRestart());
    // The button's action runs after the bloc is gone, so it must not depend on it.
    shell.press();
    EXPECT_EQ(log, std::vector<std::string>{"restart"});
}

TEST_F(LoginBlocTest, UpdateDialogDecidesTheWarning)
{
    auto bloc = make({user("A", "t1")});
    loginWith(*bloc, StatusType::updateNecessary);
    EXPECT_EQ(log, (std::vector<std::string>{"update necessary"}));
    ASSERT_TRUE(updateDone);
    // Stands for the user closing the dialog. The value passed ends up as updateNecessary in the
    // state, and the PIN is to be cleared too.
    updateDone(true);
    EXPECT_TRUE(bloc->state().updateNecessary);
    EXPECT_TRUE(bloc->state().clearPin);
}

// The "update mandatory" warning follows the latest word on updates: a necessary offer closed
// puts it up, and any later login answered by the server takes it down unless that answer is
// a necessary update again (an available one, a refused PIN, a success). A login that got no
// answer says nothing about updates and leaves it.
TEST_F(LoginBlocTest, TheUpdateWarningFollowsTheLatestOffer)
{
    struct Case
    {
        const char* later;
        std::optional<StatusType> status; // absent: the login gets no answer
        bool warned;
    };
    const Case cases[] = {
        {"available", StatusType::updateAvailable, false},
        {"invalid PIN", StatusType::invalidPin, false},
        {"signed in", StatusType::ok, false},
        {"necessary again", StatusType::updateNecessary, true},
        {"no answer", std::nullopt, true},
        {"unreachable", StatusType::notReachable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.later);
        auto bloc = make({user("A", "t1")});
        loginWith(*bloc, StatusType::updateNecessary);
        ASSERT_TRUE(updateDone);
        updateDone(true);
        ASSERT_TRUE(bloc->state().updateNecessary);
        bloc->add(ResetPinStateEvent{});
        // Drops the callback of the first offer. If the second login then failed to offer its
        // update, the call below would throw instead of passing on the old callback.
        updateDone = nullptr;
        if (c.status) {
            loginWith(*bloc, *c.status, 3);
        } else {
            // loginWith() left updateNecessary in here; without the reset this login would get an
            // answer after all.
            answer.reset();
            bloc->add(UpdatePinEvent{{"1"}});
            bloc->add(LoginWithPinEvent{bloc->state().safePin, bloc->state().selectedUser});
        }
        // Checked before and after the dialog closes: for "necessary again" the warning must
        // already stand while the second offer is open.
        EXPECT_EQ(bloc->state().updateNecessary, c.warned);
        if (c.status == StatusType::updateNecessary) // its popup closed again (an available one never reports)
            updateDone(true);
        EXPECT_EQ(bloc->state().updateNecessary, c.warned);
    }
}

TEST_F(LoginBlocTest, UserChoiceAndListUpdatesKeepTenantsApart)
{
    auto bloc = make({user("10001", "bankA"), user("10001", "bankB"), user("20002", "bankA")});
    // The tenant is added to a label where the id alone is ambiguous: 10001 occurs twice and gets
    // it, 20002 occurs once and does not.
    EXPECT_EQ(userLabels(bloc->state().usersList),
              (QStringList{QStringLiteral("10001 · bankA"), QStringLiteral("10001 · bankB"), QStringLiteral("20002")}));
    // A lookup by id alone would find the bankA entry first.
    bloc->add(UpdateUsernameEvent{"10001", "bankB"});
    EXPECT_EQ(bloc->state().selectedUser->tenantId, "bankB");
    EXPECT_EQ(bloc->state().selectedUser->email, "x@example.org");

    // The selected user is missing from the new list, so the selection moves to the entry that is
    // left. The welcome page is opened when the list becomes empty, not before.
    bloc->add(UpdateUserListEvent{{user("20002", "bankA")}});
    EXPECT_EQ(bloc->state().usersList.size(), 1u);
    EXPECT_EQ(bloc->state().selectedUser->userId, "20002");
    EXPECT_TRUE(log.empty());
    bloc->add(UpdateUserListEvent{{}});
    EXPECT_EQ(log, (std::vector<std::string>{"welcome"}));
}

TEST_F(LoginBlocTest, PageLoginButtonFollowsThePinAndEnterNeedsOne)
{
    auto owned = make({user("A", "t1"), user("B", "t1")});
    // Takes ownership of the bloc, which is reached through page.bloc() from here on.
    LoginPage page(screen_frame::ScreenLook{}, LoginPageOptions{}, std::move(owned));
    page.resize(432, 750);
    page.show();
    EXPECT_TRUE(page.loginButton()->isDisabled());
    // Enter does not pass through the disabled button, so the empty PIN has to be refused on this
    // path as well.
    QTest::keyClick(page.pinField()->field(), Qt::Key_Return);
    EXPECT_TRUE(calls.empty());
    page.dropdown()->chooseUser(QStringLiteral("B"));
    EXPECT_EQ(page.bloc().state().selectedUser->userId, "B");
    QTest::keyClicks(page.pinField()->field(), QStringLiteral("1234"));
    EXPECT_FALSE(page.loginButton()->isDisabled());
    // Set directly instead of through loginWith(), since the login has to start from the key press
    // and not from events added by the test.
    answer = LoginResultEntity{StatusType::invalidPin, std::nullopt, std::nullopt, 2, 0};
    QTest::keyClick(page.pinField()->field(), Qt::Key_Return);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].user.userId, "B");
    // Closing the popup clears the PIN in the state; the empty field and the disabled button show
    // that the page follows it.
    shell.press();
    EXPECT_TRUE(page.pinField()->characters().isEmpty());
    EXPECT_TRUE(page.loginButton()->isDisabled());
}

TEST_F(LoginBlocTest, ShownAgainThePinFieldTakesTheKeyboard)
{
    // back from the settings or an added contract's pages: typing goes into the PIN field
    LoginPage* page = nullptr;
    pin_test::PageStack stack([&] {
        return page = new LoginPage(screen_frame::ScreenLook{}, LoginPageOptions{}, make({user("A", "t1")}));
    });
    EXPECT_EQ(stack.coverAndUncover(), page->pinField()->field());
}

} // namespace
