/*
 * Checks activation in three stages: the two text rules as plain functions, the bloc that holds
 * the user name, the code and the clear flag, and the page whose fields feed that bloc. The first
 * two stages need no fixture, while the page tests share one that sets up the shell recorder
 * before a page is built. Input arrives as key clicks, or as an insert followed by an emitted edit
 * signal. Results are then read from the field, the bloc's state, the button and signal spies, so
 * that a field and the state behind it cannot drift apart unnoticed.
 */
#include "app/features/activation/activation_page.h"
#include "pin_fixture.h"
#include "pym_ui/pym_input_fields.h"
#include "pym_ui/pym_layout.h"
#include "pym_ui/pym_svg_image.h"

#include <QSignalSpy>
#include <QTest>

using namespace activation;
using screen_frame::ScreenLook;

namespace {

TEST(ActivationInputRule, KeepsNoWhiteSpaceAndUpperCasesTheUserName)
{
    struct Case
    {
        QString typed;
        QString username;
        QString code;
    };
    // In the second row five characters go: the outer spaces, the line feed, the carriage return
    // and the tab, which leaves 123456. The third row shows that a non-breaking space counts as
    // white space too. Only the user name changes case; the code keeps what was typed.
    const Case cases[] = {
        {QStringLiteral("ab cd"), QStringLiteral("ABCD"), QStringLiteral("abcd")},
        {QStringLiteral(" 12\n34\r\t56 "), QStringLiteral("123456"), QStringLiteral("123456")},
        {QStringLiteral("a\u00a0b"), QStringLiteral("AB"), QStringLiteral("ab")},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(usernameInput(c.typed), c.username) << c.typed.toStdString();
        EXPECT_EQ(withoutWhiteSpace(c.typed), c.code) << c.typed.toStdString();
    }
}

TEST(ActivationBlocTest, KeepsTrimmedTextsAndRunsTheClearingCycle)
{
    ActivationBloc bloc;
    bloc.add(UpdateUsernameEvent{QStringLiteral(" USER ")});
    // A user name alone is not enough to continue; the code that follows makes the difference.
    EXPECT_FALSE(bloc.canContinue());
    bloc.add(UpdateActivationCodeEvent{QStringLiteral("123")});
    EXPECT_EQ(bloc.state().username, QStringLiteral("USER"));
    EXPECT_TRUE(bloc.canContinue());
    bloc.add(ClearActivationCodeEvent{});
    EXPECT_TRUE(bloc.state().activationCode.isEmpty());
    // In the bare bloc the flag stays up until the reset event arrives. With a page attached it is
    // already down again right after the clear event, as the page test below expects.
    EXPECT_TRUE(bloc.state().clearActivationCode);
    EXPECT_EQ(bloc.state().username, QStringLiteral("USER"));
    bloc.add(ResetActivationCodeStateEvent{});
    EXPECT_FALSE(bloc.state().clearActivationCode);
}

class ActivationPageTest : public ::testing::Test
{
protected:
    pin_test::ShellRecorder shell; // loads the texts
};

TEST_F(ActivationPageTest, TypingPastingAndTheContinueRule)
{
    ActivationPage page(ScreenLook{}, ActivationPageOptions{});
    page.resize(432, 750);
    page.show();
    QSignalSpy goOn(&page, &ActivationPage::continueRequested);

    // The keys arrive one by one, so the rule has to hold after each edit and not just for a
    // finished text.
    QTest::keyClicks(page.usernameInput(), QStringLiteral("ab cd"));
    EXPECT_EQ(page.usernameInput()->text(), QStringLiteral("ABCD"));
    EXPECT_EQ(page.bloc().state().username, QStringLiteral("ABCD"));
    EXPECT_TRUE(page.continueButton()->isDisabled());

    // Enter in the empty code field does nothing
    QTest::keyClick(page.codeInput()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(goOn.count(), 0);

    // a pasted code keeps everything but the white space
    page.codeInput()->lineEdit()->insert(QStringLiteral("12 34\n56"));
    // Emitting the edit signal with the field's whole text makes sure the page's edit handling
    // sees the pasted text, as it would after a user's paste.
    emit page.codeInput()->lineEdit()->textEdited(page.codeInput()->lineEdit()->text());
    EXPECT_EQ(page.codeInput()->text(), QStringLiteral("123456"));
    EXPECT_EQ(page.bloc().state().activationCode, QStringLiteral("123456"));
    EXPECT_FALSE(page.continueButton()->isDisabled());
    QTest::keyClick(page.codeInput()->lineEdit(), Qt::Key_Return);
    // A count of one also proves that the earlier Enter in the empty field left nothing pending.
    EXPECT_EQ(goOn.count(), 1);

    // coming back from the new-PIN page: the code is emptied and focused, the name stays
    page.bloc().add(ClearActivationCodeEvent{});
    EXPECT_TRUE(page.codeInput()->text().isEmpty());
    EXPECT_FALSE(page.bloc().state().clearActivationCode);
    EXPECT_EQ(page.usernameInput()->text(), QStringLiteral("ABCD"));
    EXPECT_TRUE(page.continueButton()->isDisabled());
}

// A pasted flood stops at each field's limit: it never reaches the state holder, nor the SDK.
TEST_F(ActivationPageTest, PastedTextsStopAtTheFieldsLimits)
{
    ActivationPage page(ScreenLook{}, ActivationPageOptions{});
    // 1 << 20 is 1,048,576 characters. They are digits, which neither the white space rule nor
    // upper-casing alters, so a shorter result can come from the length limit alone.
    const QString flood(1 << 20, QLatin1Char('7'));
    page.codeInput()->lineEdit()->insert(flood);
    emit page.codeInput()->lineEdit()->textEdited(page.codeInput()->lineEdit()->text());
    EXPECT_EQ(page.bloc().state().activationCode.size(), kActivationCodeMaxLength);
    page.usernameInput()->insert(flood);
    emit page.usernameInput()->textEdited(page.usernameInput()->text());
    EXPECT_EQ(page.bloc().state().username.size(), kUsernameMaxLength);
}

TEST_F(ActivationPageTest, HeaderIconFollowsTheFlow)
{
    ScreenLook look;
    // The look hands back the path itself as the picture's bytes, so the header gets its pictures
    // without reading an asset.
    look.picture = [](const char* path) { return QByteArray(path); };
    for (const bool addUser : {true, false}) {
        ActivationPageOptions options;
        options.isAddUserFlow = addUser;
        ActivationPage page(look, options);
        EXPECT_EQ(page.header()->rightIcon()->accessibleName(), addUser ? QStringLiteral("close")
                                                                        : QStringLiteral("settings"));
        // Both flows report the tap through the same signal; what differs is the icon's name, not
        // the way the tap leaves the page.
        QSignalSpy tapped(&page, &ActivationPage::headerIconTapped);
        emit page.header()->rightTapped();
        EXPECT_EQ(tapped.count(), 1);
    }
}

TEST_F(ActivationPageTest, ShownAgainTheUserNameOrTheClearedCodeTakesTheKeyboard)
{
    // The builder lambda sets this pointer when the stack builds the page, so the test can reach
    // the page that the stack shows.
    ActivationPage* page = nullptr;
    pin_test::PageStack stack([&] { return page = new ActivationPage(ScreenLook{}, ActivationPageOptions{}); });
    // back from the settings page: the user name, not the header's settings icon
    EXPECT_EQ(stack.coverAndUncover(), page->usernameInput());
    // back from the new-PIN page, which asked for the code to be cleared: the code field
    QTest::keyClicks(page->usernameInput(), QStringLiteral("10001"));
    QTest::keyClicks(page->codeInput()->lineEdit(), QStringLiteral("123456"));
    EXPECT_EQ(stack.coverAndUncover([&] { page->bloc().add(ClearActivationCodeEvent{}); }),
              page->codeInput()->lineEdit());
    EXPECT_TRUE(page->codeInput()->text().isEmpty());
    EXPECT_EQ(page->usernameInput()->text(), QStringLiteral("10001"));
}

} // namespace
