/*
 * Checks the code-entry dashboard: the paste rule as a plain function, the bloc's send and logout
 * outcomes, and the page's button, focus and timing rules. The fixture builds each bloc with fake
 * services that take their answers from fixture fields and write what happened to other fields. A
 * test therefore sets the answers first, adds events or presses keys, and then reads the sent
 * codes, the navigation log, the cancel counter and the recorded popups. These records live as
 * long as the fixture, so tests that loop clear them or compare with an earlier value.
 */
#include "app/features/dashboard/dashboard_page.h"
#include "app/generated/qt/qs.h"
#include "bloc/manual_clock.h"
#include "pin_fixture.h"
#include "pym_ui/pym_pin_code_field.h"
#include "pym_ui/pym_text.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QTest>

using namespace dashboard;
using authentication::StatusType;

namespace {

// The cut to six comes before the trimming and filtering, so a dropped character is not replaced
// from further along. " 123456" is cut to " 12345" and trimmed to five digits. "ab-c1!9" is cut to
// "ab-c1!" and filtered to "abc1"; the 9 is already gone.
TEST(PastedCode, FirstSixTrimmedAndOnlyTypeableCharacters)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("123456789"), QStringLiteral("123456")},
        {QStringLiteral(" 123456"), QStringLiteral("12345")},
        {QStringLiteral("12345 "), QStringLiteral("12345")},
        {QStringLiteral("ab-c1!9"), QStringLiteral("abc1")}, // the typed-input rule holds for a paste too
        {QStringLiteral("<b>12"), QStringLiteral("b12")},
        {QString(), QString()},
    };
    for (const auto& [clipboard, code] : cases)
        EXPECT_EQ(pastedCode(clipboard), code) << clipboard.toStdString();
}

class DashboardTest : public ::testing::Test
{
protected:
    // Builds a bloc whose services capture this fixture, so a bloc must not outlive the test. The
    // answers are read when a service runs, not when the bloc is made, so accept, logoutAnswer and
    // versionMissing may be set at any point before the event.
    std::unique_ptr<DashboardBloc> make()
    {
        DashboardServices s;
        s.sendLoginTransaction = [this](std::string code) -> QCoro::Task<bool> {
            // The code is recorded before the answer is given, so refused codes appear in the list
            // too.
            sent.push_back(code);
            co_return accept;
        };
        s.logout = [this](authentication::LogoutParams) -> QCoro::Task<authentication::LogoutResult> {
            if (!logoutAnswer)
                co_return authentication::LogoutResult(authentication::LogoutFailure{});
            co_return authentication::LogoutResult(*logoutAnswer);
        };
        s.versionConfig = [this] {
            // The exception stands for a version file without a needed key, and the logout test
            // expects the bloc to turn it into a failed logout instead of letting it escape.
            if (versionMissing)
                throw std::runtime_error("windowsAppName missing");
            return authentication::AppVersionConfig{};
        };
        s.cancelEvent = [this] { ++cancels; };
        s.openStatus = [this](const QString& m, DashboardBloc*) { log.push_back("status " + m.toStdString()); };
        s.openLogin = [this](std::vector<app::UserDetailsPtr> users) {
            // One line per call holds every user in order as id@tenant<e-mail>, so a single string
            // comparison covers the fields and the order together.
            std::string line = "login";
            for (const auto& u : users)
                line += " " + u->userId + "@" + u->tenantId + "<" + u->email + ">";
            log.push_back(line);
        };
        s.openActivation = [this] { log.push_back("activation"); };
        s.popups = &shell.popups;
        s.loading = &shell.loading;
        return std::make_unique<DashboardBloc>(std::move(s), QStringLiteral("10001"));
    }

    pin_test::ShellRecorder shell;
    bloc::ManualClock clock;
    std::vector<std::string> sent;
    bool accept = true;
    // Empty makes the logout service report a failure, which differs from an answer whose status
    // is failed.
    std::optional<authentication::LogoutResultEntity> logoutAnswer;
    bool versionMissing = false;
    int cancels = 0;
    std::vector<std::string> log;
};

TEST_F(DashboardTest, SendingEmptiesTheFieldAndOpensStatusOrTheWrongCodePopup)
{
    const app::QS t = app::QS::current();
    for (const bool accepted : {true, false}) {
        accept = accepted;
        log.clear();
        shell.shown.clear();
        auto bloc = make();
        bloc->add(UpdatePinEvent{QStringLiteral("ABC123")});
        bloc->add(SendLoginTransactionEvent{QStringLiteral("ABC123")});
        EXPECT_EQ(sent.back(), "ABC123");
        // The code leaves the state whether it was accepted or not, so a wrong code has to be
        // entered anew.
        EXPECT_TRUE(bloc->state().pin.isEmpty());
        EXPECT_FALSE(shell.overlayUp());
        if (accepted) {
            EXPECT_EQ(log, (std::vector<std::string>{"status " + t.transactionSupportScreen_msgTransactionIdSentSuccess().toStdString()}));
            EXPECT_TRUE(shell.shown.empty());
        } else {
            EXPECT_TRUE(log.empty());
            ASSERT_EQ(shell.shown.size(), 1u);
            EXPECT_EQ(shell.shown[0].description, t.transactionSupportScreen_msgWrongTransactionId());
        }
    }
}

TEST_F(DashboardTest, LogoutOutcomes)
{
    const app::QS t = app::QS::current();
    struct Case
    {
        std::optional<authentication::LogoutResultEntity> answer;
        bool versionMissing;
        std::string expected; // "" = the error popup, the user stays signed in
    };
    authentication::LogoutResultEntity withUsers;
    // The tenant comes first here and the user id second, while the log prints them the other way
    // round. The expected line keeps this order, 20002 before 10001, so it also shows that the
    // list is not sorted. The angle brackets stay empty because these users carry no e-mail.
    withUsers.users = {{"bankB", "20002"}, {"bankA", "10001"}};
    authentication::LogoutResultEntity noUsers;
    authentication::LogoutResultEntity refused;
    refused.status = StatusType::failed;
    const Case cases[] = {
        {withUsers, false, "login 20002@bankB<> 10001@bankA<>"},
        {noUsers, false, "activation"},
        {refused, false, ""},
        {std::nullopt, false, ""},
        {noUsers, true, ""}, // the version file lacks a key: a failed logout, the overlay ends
    };
    for (const Case& c : cases) {
        logoutAnswer = c.answer;
        versionMissing = c.versionMissing;
        log.clear();
        shell.shown.clear();
        // The counter runs on through all rows of this one test, so each row checks for a rise of
        // one and not for a total.
        const int before = cancels;
        auto bloc = make();
        bloc->add(LogoutEvent{});
        EXPECT_FALSE(shell.overlayUp());
        if (c.expected.empty()) {
            EXPECT_TRUE(log.empty());
            ASSERT_EQ(shell.shown.size(), 1u);
            EXPECT_EQ(shell.shown[0].description, t.activationMessages_somethingWentWrongRestart());
            EXPECT_EQ(cancels, before + 1);
        } else {
            EXPECT_EQ(log, (std::vector<std::string>{c.expected}));
            EXPECT_TRUE(shell.shown.empty());
        }
    }
}

TEST_F(DashboardTest, PageSendRuleAndPaste)
{
    QString clipboard = QStringLiteral("123456789");
    DashboardPageOptions options;
    // The lambda reads the variable by reference, so each later assignment to it changes what the
    // next paste finds.
    options.clipboardText = [&clipboard] { return clipboard; };
    DashboardPage page(screen_frame::ScreenLook{}, options, make());
    page.resize(432, 750);
    page.show();
    QTest::keyClicks(page.codeField()->lineEdit(), QStringLiteral("12345"));
    // Five characters are one short: the button stays disabled, and Enter must respect the same
    // rule instead of going round it.
    EXPECT_TRUE(page.sendButton()->isDisabled());
    QTest::keyClick(page.codeField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(sent.empty());

    // The paste replaces the five typed digits. Appending up to the limit would have given 123451.
    page.paste();
    EXPECT_EQ(page.codeField()->text(), QStringLiteral("123456"));
    EXPECT_FALSE(page.sendButton()->isDisabled());
    QTest::keyClick(page.codeField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(sent, (std::vector<std::string>{"123456"}));
    // Sending clears the field as well as the bloc's state, and that disables the button again, so
    // a second Enter has no code to send.
    EXPECT_TRUE(page.codeField()->text().isEmpty());
    EXPECT_TRUE(page.sendButton()->isDisabled());

    clipboard = QStringLiteral(" 123456");
    page.paste();
    EXPECT_EQ(page.codeField()->text(), QStringLiteral("12345"));
    EXPECT_TRUE(page.sendButton()->isDisabled());
    clipboard.clear();
    page.paste(); // nothing to paste: nothing changes
    EXPECT_EQ(page.codeField()->text(), QStringLiteral("12345"));
}

TEST_F(DashboardTest, ShownAgainTheKeyboardGoesBackToTheCodeField)
{
    // a page above the dashboard closes (settings, menu, status): the navigator hands the
    // focus to the page's first control, the logout icon, where Enter would log out
    DashboardPage* page = nullptr;
    pin_test::PageStack stack(
        [&] { return page = new DashboardPage(screen_frame::ScreenLook{}, DashboardPageOptions{}, make()); });
    EXPECT_EQ(stack.coverAndUncover(), page->codeField()->lineEdit());
}

TEST_F(DashboardTest, TransactionHolderOpensAfterTheDelayOnlyWhileThePageLives)
{
    std::vector<bool> opened;
    DashboardPageOptions options;
    options.clock = &clock;
    options.setOpenForTransactions = [&opened](bool open) { opened.push_back(open); };
    {
        DashboardPage page(screen_frame::ScreenLook{}, options, make());
        // The limit lies at exactly 500 ms: after 499 nothing has opened, and one more millisecond
        // opens it.
        clock.advance(std::chrono::milliseconds(499));
        EXPECT_TRUE(opened.empty());
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(opened, (std::vector<bool>{true}));
    }
    // Destroying the page reports false, so an opened holder is closed again with its page.
    EXPECT_EQ(opened, (std::vector<bool>{true, false}));
    opened.clear();
    {
        DashboardPage page(screen_frame::ScreenLook{}, options, make());
        // The page goes at 200 ms, before it has opened anything, so neither true nor false may be
        // reported. The clock outlives the page, and moving it on by 1000 ms would show a timer
        // that was still running.
        clock.advance(std::chrono::milliseconds(200));
    } // closed within the delay
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_TRUE(opened.empty());
}

} // namespace

TEST_F(DashboardTest, TheStepsAreReadInFullAtEveryWindowSize)
{
    // the window sizes of the window table; the steps wrap beside the website button
    // in the application's font, whose lines are longer than the test machine's default font
    const QFont before = QApplication::font();
    for (const char* face : {"400Regular", "500Medium", "600SemiBold"})
        QFontDatabase::addApplicationFont(QStringLiteral(CORVANE_SOURCE_DIR "/assets/fonts/Poppins_%1.ttf").arg(QLatin1String(face)));
    QFont font = before;
    font.setFamily(QStringLiteral("Poppins"));
    QApplication::setFont(font);
    for (const QSize size : {QSize(432, 750), QSize(362, 630), QSize(340, 591)}) {
        SCOPED_TRACE(size.width());
        DashboardPage page(screen_frame::ScreenLook{}, DashboardPageOptions{}, make());
        page.resize(size);
        page.show();
        // Pending layout work has to run before the labels have their final width and height.
        QCoreApplication::processEvents();
        for (auto* text : page.findChildren<pym_ui::PymPrimaryText*>()) {
            if (!text->wordWrap())
                continue;
            // heightForWidth() gives the height the wrapped text needs at the label's present
            // width. A smaller label would cut off its last lines.
            EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
        }
    }
    QApplication::setFont(before);
}
