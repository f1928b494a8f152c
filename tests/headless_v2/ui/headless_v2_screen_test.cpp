#include "headless_v2/src/ui/headless_v2_screen.h"

#include "bloc/manual_clock.h"
#include "identity_server_stub/identity_server_stub.h"
#include "identity_server_stub/loopback_headless_service.h"
#include "pym_ui/pym_svg_image.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace headless_v2 {
namespace {

namespace stub = identity_server_stub;

class HeadlessV2ScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_GT(server.start(), 0); }

    std::unique_ptr<HeadlessV2Screen> open(JsonFormScope scope)
    {
        HeadlessV2Screen::Inputs inputs;
        inputs.config = HeadlessV2ConfigModel::fromJsonText(server.headlessConfigJson());
        inputs.scope = scope;
        inputs.service = service;
        inputs.onSuccess = [this](JsonFormScope, auto, std::optional<std::string> code) { codes.push_back(code); };
        auto screen = std::make_unique<HeadlessV2Screen>(std::move(inputs), clock);
        screen->resize(480, 860);
        screen->show();
        return screen;
    }

    static std::vector<QPushButton*> visibleButtons(QWidget& root)
    {
        std::vector<QPushButton*> out;
        for (auto* button : root.findChildren<QPushButton*>())
            if (button->isVisible())
                out.push_back(button);
        return out;
    }

    static QLineEdit* firstEntry(QWidget& root)
    {
        for (auto* entry : root.findChildren<QLineEdit*>())
            if (entry->isVisible())
                return entry;
        return nullptr;
    }

    stub::IdentityServerStub server;
    std::shared_ptr<stub::LoopbackHeadlessService> service = std::make_shared<stub::LoopbackHeadlessService>();
    bloc::ManualClock clock;
    std::vector<std::optional<std::string>> codes;
};

TEST_F(HeadlessV2ScreenTest, TypingEnablesNextAndTheFlowRunsToTheCode)
{
    auto screen = open(JsonFormScope::login);
    auto buttons = visibleButtons(*screen);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text(), "Next");
    EXPECT_FALSE(buttons[0]->isEnabled());
    QLineEdit* email = firstEntry(*screen);
    ASSERT_TRUE(email);
    QTest::keyClicks(email, "ann@example.com");
    EXPECT_TRUE(buttons[0]->isEnabled());
    buttons[0]->click();
    ASSERT_EQ(screen->cubit().currentForm()->formId, "login-otp");
    EXPECT_TRUE(visibleButtons(*screen).empty()); // the code posts itself
    QTest::keyClicks(firstEntry(*screen), stub::kOtpCode);
    ASSERT_EQ(screen->cubit().currentForm()->formId, "login-pin");
    QTest::keyClicks(firstEntry(*screen), "13a57"); // only digits are let in
    EXPECT_EQ(firstEntry(*screen)->text(), "1357");
    visibleButtons(*screen).at(0)->click();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], stub::kAuthCode);
}

TEST_F(HeadlessV2ScreenTest, AFieldThatDoesNotValidateShowsItsErrorAndEscapeClosesIt)
{
    auto screen = open(JsonFormScope::login);
    QTest::keyClicks(firstEntry(*screen), "no-at-sign");
    visibleButtons(*screen).at(0)->click();
    ASSERT_TRUE(screen->popup());
    EXPECT_EQ(screen->cubit().currentForm()->formId, "login-username"); // nothing posted
    EXPECT_TRUE(screen->cubit().state().showingPopup);
    QTest::keyClick(screen->popup(), Qt::Key_Escape);
    EXPECT_FALSE(screen->cubit().state().showingPopup);
}

TEST_F(HeadlessV2ScreenTest, ButtonsStandInReverseOrderAndAFullScreenMessageShowsTheFirstOnly)
{
    auto screen = open(JsonFormScope::removeDevice);
    auto buttons = visibleButtons(*screen);
    ASSERT_EQ(buttons.size(), 2u);
    // the last entry on top
    EXPECT_EQ(buttons[0]->text(), "Cancel");
    EXPECT_EQ(buttons[1]->text(), "Remove");
    EXPECT_LT(buttons[0]->mapTo(screen.get(), QPoint()).y(), buttons[1]->mapTo(screen.get(), QPoint()).y());

    auto pin = open(JsonFormScope::changePin);
    QList<QLineEdit*> entries;
    for (auto* e : pin->findChildren<QLineEdit*>())
        if (e->isVisible())
            entries.push_back(e);
    ASSERT_EQ(entries.size(), 2);
    QTest::keyClicks(entries[0], stub::kPin);
    QTest::keyClicks(entries[1], "2468");
    visibleButtons(*pin).at(0)->click();
    EXPECT_TRUE(pin->cubit().state().isFullScreenWithoutFields);
    auto done = visibleButtons(*pin);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0]->text(), "Done");
}

TEST_F(HeadlessV2ScreenTest, EnterInALineOfTextPressesTheMainButton)
{
    auto screen = open(JsonFormScope::login);
    QLineEdit* email = firstEntry(*screen);
    ASSERT_TRUE(email);
    QTest::keyClick(email, Qt::Key_Return); // Next is not enabled yet: nothing is posted
    EXPECT_EQ(screen->cubit().currentForm()->formId, "login-username");
    QTest::keyClicks(email, "ann@example.com");
    QTest::keyClick(email, Qt::Key_Return);
    ASSERT_EQ(screen->cubit().currentForm()->formId, "login-otp");
    QTest::keyClicks(firstEntry(*screen), stub::kOtpCode);
    ASSERT_EQ(screen->cubit().currentForm()->formId, "login-pin");
    QTest::keyClicks(firstEntry(*screen), "1357");
    QTest::keyClick(firstEntry(*screen), Qt::Key_Enter);
    ASSERT_EQ(codes.size(), 1u);
}

TEST_F(HeadlessV2ScreenTest, TheTextKeepsClearOfTheBorderAndThePinIsShownByTheKitsPicture)
{
    auto screen = open(JsonFormScope::login);
    QLineEdit* email = firstEntry(*screen);
    ASSERT_TRUE(email);
    EXPECT_GE(email->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 10) << "room between the border and the text";
    QTest::keyClicks(email, "ann@example.com");
    QTest::keyClick(email, Qt::Key_Return);
    QTest::keyClicks(firstEntry(*screen), stub::kOtpCode);
    ASSERT_EQ(screen->cubit().currentForm()->formId, "login-pin");
    QLineEdit* pin = firstEntry(*screen);
    for (auto* button : screen->findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->isVisible() && button->text() == "Show") << "no native text button";
    pym_ui::PymIconButton* eye = nullptr;
    for (auto* icon : screen->findChildren<pym_ui::PymIconButton*>())
        if (icon->isVisible() && icon->accessibleName() == "Show password")
            eye = icon;
    ASSERT_TRUE(eye);
    EXPECT_TRUE(pin->geometry().contains(eye->mapTo(pin->parentWidget(), eye->rect().center())))
        << "the picture sits inside the field";
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    QTest::keyClick(eye, Qt::Key_Space);
    EXPECT_EQ(pin->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->accessibleName(), "Hide password");
}

} // namespace
} // namespace headless_v2

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
