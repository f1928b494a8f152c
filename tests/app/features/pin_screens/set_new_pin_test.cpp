/*
 * Checks the step of an activation in which the user chooses a PIN. The bloc compares and rates
 * the two entries, hands a good PIN to one of two use cases and turns the answer into the success
 * page, a failure popup, the no-connection message or the update dialog. The fixture plays the
 * services: a test sets the answer, adds the events and reads back the recorded calls, log and
 * cancels. The service tasks never suspend, so results can be checked at once. The last test
 * drives the real page by keyboard.
 */
#include "app/features/set_new_pin/set_new_pin_bloc.h"
#include "app/features/set_new_pin/set_new_pin_page.h"
#include "app/generated/qt/qs.h"
#include "pin_fixture.h"
#include "pym_ui/pym_secure_text_field.h"

#include <QTest>

using namespace set_new_pin;
using authentication::StatusType;

namespace {

// The PIN events take a list with one string per character: "1357" becomes "1", "3", "5", "7". It
// splits by QChar, so a character outside the basic plane would become two entries.
QStringList chars(const QString& text)
{
    QStringList list;
    for (const QChar c : text)
        list.append(QString(c));
    return list;
}

class SetNewPinTest : public ::testing::Test
{
protected:
    // The services read answer, raise and noConnection through the fixture when they are called,
    // so a test may set them before or after this, as long as it does so before the activation.
    std::unique_ptr<SetNewPinBloc> make(bool addUser)
    {
        SetNewPinServices s;
        s.activateFirst = [this](authentication::ActivateWithPinFlowCodeParams p)
            -> QCoro::Task<std::optional<StatusType>> {
            // Recorded before the throw, so a failing call still counts as made.
            calls.push_back({"first", p});
            // The exception is kept in the task and comes out where the bloc awaits it.
            if (raise)
                throw std::runtime_error("broken");
            co_return answer;
        };
        // Doesn't look at raise, so a test of a throwing use case needs make(false).
        s.activateFurther = [this](authentication::ActivateWithPinFlowCodeParams p)
            -> QCoro::Task<std::optional<StatusType>> {
            calls.push_back({"further", p});
            co_return answer;
        };
        s.cancelEvent = [this] { ++cancels; };
        s.dismissOverlay = [this] { shell.loading.add(app::HideLoadingIndicatorEvent{}); };
        s.restartInactivityTimer = [this] { log.push_back("timer"); };
        // Both parts of the id are dereferenced, so the bloc must pass them filled.
        s.showSuccess = [this](const sdk_handler::UserIdModel& u) { log.push_back("success " + *u.userId + "@" + *u.tenantId); };
        // Keeps the callback instead of calling it: the test plays the dialog and decides when and
        // how it ends.
        s.showUpdate = [this](bool necessary, const sdk_handler::UserIdModel&, std::function<void(bool)> done) {
            log.push_back(necessary ? "update necessary" : "update available");
            updateDone = std::move(done);
        };
        s.goBack = [this](bool necessary) { log.push_back(necessary ? "back warned" : "back"); };
        s.showNoConnection = [this] {
            if (noConnection)
                noConnection();
            else
                log.push_back("no connection");
        };
        s.versionText = [] { return QStringLiteral("2.3.45"); };
        s.appName = [] { return QStringLiteral("Corvane"); };
        s.tenant = "demobank";
        s.popups = &shell.popups;
        s.loading = &shell.loading;
        return std::make_unique<SetNewPinBloc>(std::move(s), addUser, QStringLiteral("USER1"), QStringLiteral("123456"));
    }

    // The order matters: the last event takes its PIN from the bloc's state, which the first two
    // have to fill beforehand.
    void activate(SetNewPinBloc& bloc, const QString& pin, const QString& confirm)
    {
        bloc.add(UpdateNewPinEvent{chars(pin)});
        bloc.add(UpdateConfirmPinEvent{chars(confirm)});
        bloc.add(SetNewPinAndActivateEvent{bloc.state().username, bloc.state().activationCode, bloc.state().newPin});
    }

    pin_test::ShellRecorder shell;
    std::vector<std::pair<std::string, authentication::ActivateWithPinFlowCodeParams>> calls;
    std::optional<StatusType> answer = StatusType::ok;
    bool raise = false;
    int cancels = 0;
    std::vector<std::string> log;
    // Empty until showUpdate has run; calling it earlier would throw.
    std::function<void(bool)> updateDone;
    std::function<void()> noConnection; // empty: "no connection" in the log
};

TEST_F(SetNewPinTest, MismatchAndWeakPinStopBeforeTheSdk)
{
    const app::QS texts = app::QS::current();
    struct Case
    {
        QString pin, confirm, title;
    };
    // The first pair differs in its last digit only. The other two match, so they get past the
    // comparison and fail on strength: letters in sequence, and one digit repeated.
    const Case cases[] = {
        {QStringLiteral("12345678"), QStringLiteral("12345679"), texts.createNewPinScreen_createPinErrorPinMatchTitle()},
        {QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh"), texts.createNewPinScreen_createPinErrorWeakPinTitle()},
        {QStringLiteral("11111111"), QStringLiteral("11111111"), texts.createNewPinScreen_createPinErrorWeakPinTitle()},
    };
    for (const Case& c : cases) {
        auto bloc = make(false);
        activate(*bloc, c.pin, c.confirm);
        // The popups pile up over the cases, so the newest one is the one to check.
        ASSERT_FALSE(shell.shown.empty());
        EXPECT_EQ(shell.shown.back().title, c.title) << c.pin.toStdString();
        EXPECT_TRUE(bloc->state().newPin.isEmpty());
        EXPECT_TRUE(bloc->state().confirmPin.isEmpty());
        // Stays set here because no page is there to empty its fields and take the request back.
        EXPECT_TRUE(bloc->state().clearPin);
        EXPECT_EQ(shell.overlaysShown, 0);
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(SetNewPinTest, OkActivatesTheRightUserThroughTheRightUseCase)
{
    // false must reach activateFirst and true activateFurther, with the same parameters otherwise.
    for (const bool addUser : {false, true}) {
        calls.clear();
        log.clear();
        auto bloc = make(addUser);
        activate(*bloc, QStringLiteral("Abcd1234"), QStringLiteral("Abcd1234"));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].first, addUser ? "further" : "first");
        // UserIdentifier takes the tenant first, while UserIdModel takes the user id first;
        // swapped strings would still compile.
        EXPECT_EQ(calls[0].second.user, (authentication::UserIdentifier{"demobank", "USER1"}));
        EXPECT_EQ(calls[0].second.activationCode, "123456");
        EXPECT_EQ(calls[0].second.pin, "Abcd1234");
        EXPECT_TRUE(calls[0].second.flag);
        EXPECT_FALSE(shell.overlayUp());
        // The inactivity timer is restarted before the success page is shown, and nothing leads
        // back.
        EXPECT_EQ(log, (std::vector<std::string>{"timer", "success USER1@demobank"}));
    }
    EXPECT_TRUE(shell.shown.empty());
}

TEST_F(SetNewPinTest, RefusalsShowTheirOwnTextAndLeadBack)
{
    const app::QS texts = app::QS::current();
    const QString general = texts.loginError_errorOccurredContactSupport();
    const std::pair<StatusType, QString> cases[] = {
        {StatusType::invalidUserId, texts.activationMessages_errorIncorrectUserId()},
        {StatusType::invalidParameter, texts.activationMessages_errorIncorrectUseridOrActivationCode()},
        {StatusType::wrongCredentials, texts.activationMessages_errorInvalidActivationCode()},
        {StatusType::lockedUser, texts.loginError_errorUserLocked()},
        {StatusType::temporaryLocked, texts.loginError_errorAppDisabledContactSupport()},
        {StatusType::unknownVersion, app::formatMessage(texts.activationMessages_errorVersionNotApproved(),
                                                        QStringLiteral("2.3.45"), QStringLiteral("Corvane"))},
        // a general failure is no locked user, and a "registered" answer no failure text
        {StatusType::failed, general},
        {StatusType::appRegistered, general},
        {StatusType::internalError, general},
    };
    for (const auto& [status, message] : cases) {
        answer = status;
        shell.shown.clear();
        log.clear();
        // The counter runs on through all cases, so each one checks the difference.
        const int cancelsBefore = cancels;
        auto bloc = make(false);
        activate(*bloc, QStringLiteral("Abcd1234"), QStringLiteral("Abcd1234"));
        ASSERT_EQ(shell.shown.size(), 1u) << authentication::toString(status);
        EXPECT_EQ(shell.shown[0].title, texts.activationMessages_titleActivationFailed());
        EXPECT_EQ(shell.shown[0].description, message) << authentication::toString(status);
        EXPECT_EQ(cancels, cancelsBefore + 1);
        EXPECT_FALSE(shell.overlayUp());
        EXPECT_TRUE(bloc->state().newPin.isEmpty());
        // Going back hangs on the popup's button. The log then holds "back" alone, so a refusal
        // neither restarts the timer nor reports success.
        shell.press();
        EXPECT_EQ(log, (std::vector<std::string>{"back"}));
    }
}

TEST_F(SetNewPinTest, NoResultErrorsAndUnreachableAllEndTheOverlay)
{
    const app::QS texts = app::QS::current();
    struct Case
    {
        std::optional<StatusType> answer;
        bool raise;
        bool popup; // the restart popup of the page itself
        bool noConnection; // the connectivity handling's popup
    };
    // No result and an exception both end in the page's restart popup. In the second case the ok
    // is never returned, because the throw comes first. An unreachable server opens no popup of
    // the page and is passed on to the connectivity handling.
    const Case cases[] = {{std::nullopt, false, true, false},
                          {StatusType::ok, true, true, false},
                          {StatusType::notReachable, false, false, true}};
    for (const Case& c : cases) {
        answer = c.answer;
        raise = c.raise;
        shell.shown.clear();
        log.clear();
        const int cancelsBefore = cancels;
        auto bloc = make(false);
        activate(*bloc, QStringLiteral("Abcd1234"), QStringLiteral("Abcd1234"));
        EXPECT_FALSE(shell.overlayUp());
        EXPECT_EQ(cancels, cancelsBefore + 1);
        EXPECT_TRUE(bloc->state().newPin.isEmpty());
        EXPECT_EQ(shell.shown.size(), c.popup ? 1u : 0u);
        if (c.popup) {
            EXPECT_EQ(shell.shown[0].description, texts.activationMessages_somethingWentWrongRestart());
        }
        // noConnection is empty in this test, so the service writes to the log instead of opening
        // a popup.
        EXPECT_EQ(log, c.noConnection ? std::vector<std::string>{"no connection"} : std::vector<std::string>{});
    }
}

// "Not reachable" may come with the SDK's disconnection event, before or after it, or with
// none at all: the user sees the no-connection popup once in every case.
TEST_F(SetNewPinTest, UnreachableServerShowsTheNoConnectionPopupOnceWithOrWithoutTheSdksEvent)
{
    answer = StatusType::notReachable;
    for (const auto& c : pin_test::kUnreachableCases) {
        SCOPED_TRACE(c.name);
        shell.shown.clear();
        // New for every case, so a lost connection from one case can't hide the popup of the next.
        // It is declared before the bloc and therefore outlives it.
        pin_test::ConnectivityRecorder connectivity(shell);
        noConnection = [&connectivity] { connectivity.handler->reportNotReachable(); };
        auto bloc = make(false);
        if (c.eventBefore)
            connectivity.connection(2);
        activate(*bloc, QStringLiteral("Abcd1234"), QStringLiteral("Abcd1234"));
        if (c.eventAfter)
            connectivity.connection(2);
        EXPECT_EQ(connectivity.popupsShown(), 1);
        EXPECT_EQ(shell.shown.size(), 1u); // and no other popup
        EXPECT_FALSE(shell.overlayUp());
    }
    // The hook refers to the recorder of the last round, which is gone by now.
    noConnection = {};
}

TEST_F(SetNewPinTest, UpdateGoesToTheDialogWhichDecidesTheWayBack)
{
    answer = StatusType::updateNecessary;
    auto bloc = make(false);
    activate(*bloc, QStringLiteral("Abcd1234"), QStringLiteral("Abcd1234"));
    // Only the dialog has been asked for so far; the way back waits for its callback.
    EXPECT_EQ(log, (std::vector<std::string>{"update necessary"}));
    EXPECT_TRUE(shell.overlayUp()); // the dialog takes it over
    ASSERT_TRUE(updateDone);
    // true goes through to goBack, which logs it as "back warned".
    updateDone(true);
    EXPECT_EQ(log.back(), "back warned");
    EXPECT_TRUE(bloc->state().newPin.isEmpty());
    EXPECT_EQ(cancels, 1);
}

TEST_F(SetNewPinTest, PageEnablesActivateOnlyWithBothEntriesAndClearsOnRequest)
{
    auto bloc = make(false);
    // Taken before the move: the page owns the bloc from then on, and this pointer is good only
    // while the page lives.
    SetNewPinBloc* holder = bloc.get();
    SetNewPinPage page(screen_frame::ScreenLook{}, SetNewPinPageOptions{}, std::move(bloc));
    page.resize(432, 750);
    page.show();
    EXPECT_TRUE(page.activateButton()->isDisabled());
    QTest::keyClicks(page.newPinField()->field(), QStringLiteral("1357"));
    EXPECT_TRUE(page.activateButton()->isDisabled());
    QTest::keyClick(page.confirmField()->field(), Qt::Key_Return); // nothing to send yet
    EXPECT_TRUE(calls.empty());
    QTest::keyClicks(page.confirmField()->field(), QStringLiteral("2468"));
    // Two filled fields are enough to enable the button. That 1357 and 2468 differ is found only
    // on sending.
    EXPECT_FALSE(page.activateButton()->isDisabled());
    QTest::keyClick(page.confirmField()->field(), Qt::Key_Return); // mismatch: popup, both emptied
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(page.newPinField()->characters().isEmpty());
    EXPECT_TRUE(page.confirmField()->characters().isEmpty());
    // The page has emptied its fields and the request is withdrawn, so later typing isn't wiped by
    // an old one.
    EXPECT_FALSE(holder->state().clearPin);
    EXPECT_TRUE(page.activateButton()->isDisabled());
}

} // namespace
