/*
 * Drives the change-PIN bloc through a table of outcomes, from PINs rejected before the service is
 * called to each answer the service can give here. Every row builds a fresh bloc with counting
 * callbacks, enters three PINs, submits, and then compares the popup, the counters and the emptied
 * state. The shell recorder is shared by all rows, so its popup list is cleared before each
 * submit.
 */
#include "app/features/change_pin/change_pin_bloc.h"
#include "app/generated/qt/qs.h"
#include "pin_fixture.h"

using namespace change_pin;
using authentication::StatusType;

namespace {

// The bloc takes a PIN as a list of one-character strings, so "old" becomes "o", "l", "d".
QStringList chars(const char* text)
{
    QStringList list;
    for (const QChar c : QString::fromLatin1(text))
        list.append(QString(c));
    return list;
}

TEST(ChangePinTest, OutcomesAsTable)
{
    // The recorder comes first because it loads the texts that the next line reads.
    pin_test::ShellRecorder shell;
    const app::QS t = app::QS::current();
    struct Case
    {
        const char* newPin;
        const char* confirm;
        // Empty means the service reports a failure; in the first two rows it is empty because the
        // service is not reached.
        std::optional<authentication::ChangePinResultEntity> answer;
        QString title;
        QString message;
        bool called;
        bool cancelled;
    };
    const QString general = t.activationMessages_somethingWentWrongRestart();
    // The first row differs in its last digit, 4 against 5, so the match check stops it. The
    // second row matches but is all lower-case letters, so it counts as weak. The attempts left,
    // 2, 1 and 0, each select a different message under the same title.
    const Case cases[] = {
        {"Abcd1234", "Abcd1235", {}, t.changePinScreen_changePinErrorPinMatchTitle(),
         t.changePinScreen_changePinerrorPinMatchMessage(), false, false},
        {"abcdefgh", "abcdefgh", {}, t.changePinScreen_changePinErrorWeakPinTitle(),
         t.changePinScreen_changePinErrorWeakPinMessage(), false, false},
        {"Abcd1234", "Abcd1234", authentication::ChangePinResultEntity{StatusType::ok, 0},
         t.changePinScreen_changePinSuccessTitle(), t.changePinScreen_changePinSuccessMessage(), true, false},
        {"Abcd1234", "Abcd1234", authentication::ChangePinResultEntity{StatusType::invalidPin, 2},
         t.changePinScreen_changePinErrorIncorrectPinTitle(),
         app::formatMessage(t.loginError_errorInvalidPinLeftAttempts(), 2), true, true},
        {"Abcd1234", "Abcd1234", authentication::ChangePinResultEntity{StatusType::invalidPin, 1},
         t.changePinScreen_changePinErrorIncorrectPinTitle(), t.loginError_errorInvalidPinLastAttempt(), true, true},
        {"Abcd1234", "Abcd1234", authentication::ChangePinResultEntity{StatusType::invalidPin, 0},
         t.changePinScreen_changePinErrorIncorrectPinTitle(), t.loginError_errorAppDisabledContactSupport(), true, true},
        {"Abcd1234", "Abcd1234", authentication::ChangePinResultEntity{StatusType::failed, 0},
         t.activationMessages_labelError(), general, true, true},
        {"Abcd1234", "Abcd1234", std::nullopt, t.activationMessages_labelError(), general, true, true},
    };
    for (const Case& c : cases) {
        int calls = 0;
        int cancels = 0;
        int backs = 0;
        ChangePinServices s;
        // The coroutine has nothing to await and a QCoro task starts running at once, so the
        // outcome is there when add() returns and the checks need no event loop. The counters are
        // captured by reference and outlive the bloc, which is declared after them.
        s.changePin = [&](authentication::ChangePinParams p) -> QCoro::Task<authentication::ChangePinResult> {
            ++calls;
            EXPECT_EQ(p.currentPin, (std::vector<std::string>{"o", "l", "d"}));
            if (!c.answer)
                co_return authentication::ChangePinResult(authentication::ChangePinFailure{});
            co_return authentication::ChangePinResult(*c.answer);
        };
        s.cancelEvent = [&] { ++cancels; };
        s.backToSettings = [&] { ++backs; };
        s.popups = &shell.popups;
        s.loading = &shell.loading;
        ChangePinBloc bloc(std::move(s));
        bloc.add(UpdateCurrentPinEvent{chars("old")});
        bloc.add(UpdateNewPinEvent{chars(c.newPin)});
        bloc.add(UpdateConfirmPinEvent{chars(c.confirm)});
        shell.shown.clear();
        bloc.add(ChangeUserPinEvent{bloc.state().currentPin, bloc.state().newPin});
        // This must stop the test on failure, since the next lines read the first popup.
        ASSERT_EQ(shell.shown.size(), 1u) << c.title.toStdString();
        EXPECT_EQ(shell.shown[0].title, c.title);
        EXPECT_EQ(shell.shown[0].description, c.message);
        EXPECT_EQ(calls, c.called ? 1 : 0);
        EXPECT_EQ(cancels, c.cancelled ? 1 : 0) << c.title.toStdString();
        EXPECT_FALSE(shell.overlayUp());
        // Both PINs are emptied on every outcome, including the rows that did not reach the
        // service.
        EXPECT_TRUE(bloc.state().currentPin.isEmpty());
        EXPECT_TRUE(bloc.state().newPin.isEmpty());
        shell.press();
        // Pressing the popup leads back to the settings after an ok answer alone. The conditional
        // operator binds last, so an empty answer is tested before its status is read.
        EXPECT_EQ(backs, c.answer && c.answer->status == StatusType::ok ? 1 : 0);
    }
}

} // namespace
