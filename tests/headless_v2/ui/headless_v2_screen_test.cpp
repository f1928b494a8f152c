#include "headless_v2/src/ui/headless_v2_screen.h"

#include "bloc/manual_clock.h"
#include "identity_server_stub/identity_server_stub.h"
#include "identity_server_stub/loopback_headless_service.h"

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

// Every form left open for 15 minutes with every timer firing (the code page's resend and
// session countdowns among them), then closed while a request is on its way.
TEST_F(HeadlessV2ScreenTest, EveryFormLivesFifteenMinutesOpenAndClosesMidRequest)
{
    struct Case
    {
        JsonFormScope scope;
        bool toCodePage;
    };
    const Case cases[] = {{JsonFormScope::login, false},      {JsonFormScope::login, true},
                          {JsonFormScope::subsequentLogin, false}, {JsonFormScope::removeDevice, false},
                          {JsonFormScope::changePin, false},  {JsonFormScope::removeUserAuth, false},
                          {JsonFormScope::forgotPin, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.scope) + (c.toCodePage ? " code page" : ""));
        service->answerClock = nullptr;
        auto screen = open(c.scope);
        if (c.toCodePage) {
            QTest::keyClicks(firstEntry(*screen), "ann@example.com");
            visibleButtons(*screen).at(0)->click();
            ASSERT_EQ(screen->cubit().currentForm()->formId, "login-otp");
            EXPECT_FALSE(screen->cubit().state().showOtpResendButton);
        }
        for (int second = 0; second < 15 * 60; ++second)
            clock.advance(std::chrono::seconds(1));
        if (c.toCodePage) {
            EXPECT_TRUE(screen->cubit().state().showOtpResendButton); // the resend block ended
            EXPECT_TRUE(screen->cubit().state().otpExpired);          // and the code's time
        }
        service->answerClock = &clock;
        service->answerTime = std::chrono::seconds(5);
        const auto sent = service->requests.size();
        screen->cubit().start(screen->cubit().getJsonData()); // the page reloads
        ASSERT_EQ(service->requests.size(), sent + 1);
        screen.reset();
        clock.advance(std::chrono::seconds(10)); // the answer comes to a closed page
    }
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

} // namespace
} // namespace headless_v2

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
