#include "headless_v2/src/ui/headless_v2_screen.h"

#include "bloc/manual_clock.h"
#include "identity_server_stub/identity_server_stub.h"
#include "identity_server_stub/loopback_headless_service.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_username_dropdown.h"
#include "support/double_click.h"
#include "support/keyboard_walk.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace headless_v2 {
namespace {

namespace stub = identity_server_stub;

class HeadlessV2ScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_GT(server.start(), 0); }

    std::unique_ptr<HeadlessV2Screen> open(JsonFormScope scope,
                                           const std::function<void(HeadlessV2Screen::Inputs&)>& more = {})
    {
        HeadlessV2Screen::Inputs inputs;
        inputs.config = HeadlessV2ConfigModel::fromJsonText(server.headlessConfigJson());
        inputs.scope = scope;
        inputs.service = service;
        inputs.onSuccess = [this](JsonFormScope, auto, std::optional<std::string> code) { codes.push_back(code); };
        if (more)
            more(inputs);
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

    // The next page the flow fetches or posts for: a form of this description.
    void serve(const std::string& json)
    {
        std::string escaped;
        for (const char c : json)
            escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
        sdk_handler::HttpResponseModel answer;
        answer.code = 200;
        const std::string html = "<html><body><form action=\"" + server.baseUrl() + "/p\"><input id=\"jsonInput\" value=\""
                                 + escaped + "\"></form></body></html>";
        answer.body = std::vector<std::uint8_t>(html.begin(), html.end());
        answer.headers = std::vector<sdk_handler::HttpResponseHeader>{};
        service->canned.push_back(answer);
    }

    static QList<QLineEdit*> visibleEntries(QWidget& root)
    {
        QList<QLineEdit*> out;
        for (auto* entry : root.findChildren<QLineEdit*>())
            if (entry->isVisible())
                out.push_back(entry);
        return out;
    }

    static QToolButton* visibleTool(QWidget& root, const QString& name)
    {
        for (auto* button : root.findChildren<QToolButton*>())
            if (button->isVisible() && button->accessibleName() == name)
                return button;
        return nullptr;
    }

    stub::IdentityServerStub server;
    std::shared_ptr<stub::LoopbackHeadlessService> service = std::make_shared<stub::LoopbackHeadlessService>();
    // today is 15 June 2025 (noon UTC: the same day in every time zone of the tests)
    bloc::ManualClock clock{QDateTime(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC)};
    std::vector<std::optional<std::string>> codes;
};

// The remove-device page's question ("Delete Account?") is the application's own, about the
// page's buttons: it stands with them, just above the first, and lines up with the page's
// content (the server's text), instead of a lone centred line under the server's text.
TEST_F(HeadlessV2ScreenTest, TheRemoveDeviceQuestionStandsWithTheButtonsItAsksAbout)
{
    auto screen = open(JsonFormScope::removeDevice);
    ASSERT_TRUE(screen->cubit().currentForm());
    ASSERT_EQ(screen->cubit().currentForm()->formId, "remove-device");
    const auto at = [&](const QWidget* widget) { return QRect(widget->mapTo(screen.get(), QPoint()), widget->size()); };
    const QLabel* question = nullptr;
    const QLabel* serverText = nullptr;
    for (const auto* label : screen->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        if (label->text() == "Delete Account?")
            question = label;
        if (label->text() == "This removes the device from your account.")
            serverText = label;
    }
    ASSERT_TRUE(question && serverText);
    const auto buttons = visibleButtons(*screen);
    ASSERT_EQ(buttons.size(), 2u);
    const QRect first = at(std::min(buttons[0], buttons[1], [&](auto* a, auto* b) { return at(a).top() < at(b).top(); }));
    EXPECT_LE(at(question).bottom(), first.top()) << "the question stands above the buttons";
    EXPECT_LT(first.top() - at(question).bottom(), 40) << "the question stands with the buttons";
    EXPECT_EQ(at(question).left(), at(serverText).left()) << "the question lines up with the page's content";
    EXPECT_EQ(question->alignment() & Qt::AlignHorizontal_Mask, serverText->alignment() & Qt::AlignHorizontal_Mask);
}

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
    EXPECT_EQ(codes[0], server.lastIssuedCode());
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
    // its button shows the keyboard with the kit's ring, not an underline
    for (auto* button : screen->popup()->findChildren<QPushButton*>())
        EXPECT_TRUE(test_support::showsKitRing(*screen->popup(), *button)) << button->text().toStdString();
    QTest::keyClick(screen->popup(), Qt::Key_Escape);
    EXPECT_FALSE(screen->cubit().state().showingPopup);
}

// A code whose resend wait is nothing offers the resend at once: the countdown that ends as
// the field is first drawn changes the state while the screen is still drawing the last one,
// with more fields of the form to draw.
TEST_F(HeadlessV2ScreenTest, ACodeWithoutAResendWaitOffersTheResendAtOnce)
{
    serve(R"({"formId":"code","formInputs":[{"key":"otp","type":"otp","attributes":{)"
          R"("resendCodeModel":{"resend":true,"resendButtonText":{"en":"Send again"},"timer":0}}},)"
          R"({"key":"help","type":"button","attributes":{"actionButton":{"text":{"en":"Help"},"action":"forgotPin"}}}]})");
    auto screen = open(JsonFormScope::login);
    QApplication::processEvents();
    EXPECT_TRUE(screen->cubit().state().showOtpResendButton);
    QPushButton* resend = nullptr;
    for (auto* button : visibleButtons(*screen))
        if (button->text() == QStringLiteral("Send again"))
            resend = button;
    EXPECT_TRUE(resend) << "the resend button shows";
}

// A form's own buttons (a code's link, a plain and an outlined button, the resend link) show
// the keyboard with the kit's ring, not with a frame of their style sheet.
TEST_F(HeadlessV2ScreenTest, EveryButtonOfAFormShowsTheKeyboardWithTheKitsRing)
{
    serve(R"({"formId":"code","formInputs":[)"
          R"({"key":"otp","type":"otp","attributes":{"actionButton":{"text":{"en":"No code?"},"action":"forgotPin"},)"
          R"("resendCodeModel":{"resend":true,"timer":0}}},)"
          R"({"key":"b1","type":"button","value":"outlined","attributes":{"actionButton":{"text":{"en":"Call us"},"action":"forgotPin"}}},)"
          R"({"key":"b2","type":"button","attributes":{"actionButton":{"text":{"en":"Help"},"action":"forgotPin"}}}],)"
          R"("formDisplayButtons":[{"text":{"en":"Confirm"},"action":"submit"}]})");
    auto screen = open(JsonFormScope::login);
    test_support::showActive(*screen, {480, 860});
    QStringList faults;
    QStringList buttons;
    for (auto* button : screen->findChildren<QPushButton*>()) {
        if (!button->isVisible() || !button->isEnabled())
            continue;
        buttons << button->text();
        if (!test_support::showsKitRing(*screen, *button))
            faults << button->text();
    }
    buttons.sort();
    EXPECT_EQ(buttons.join(QStringLiteral(", ")).toStdString(), "Call us, Help, No code?, Resend Code");
    EXPECT_EQ(faults.join(QStringLiteral(", ")).toStdString(), "");
}

// A form of text alone, longer than the window (terms to accept), is read by the keyboard too:
// Tab reaches the text, which shows the kit's ring, and the page keys scroll it. A form with
// entries leaves the stops to them.
TEST_F(HeadlessV2ScreenTest, ALongTextWithoutEntriesScrollsByTheKeyboard)
{
    std::string terms;
    for (int i = 0; i < 80; ++i)
        terms += "Clause " + std::to_string(i + 1) + " of the terms of use. ";
    serve(R"({"formId":"terms","formDisplayHeader":true,"formDisplayTitle":{"en":"Terms"},"formDescription":{"en":")"
          + terms + R"("},"formInputs":[],"formDisplayButtons":[{"text":{"en":"Accept"},"action":"submit"}]})");
    auto screen = open(JsonFormScope::login);
    test_support::showActive(*screen, {480, 600});
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the text is longer than the window";
    QPushButton* accept = nullptr;
    for (auto* button : visibleButtons(*screen))
        if (button->text() == QStringLiteral("Accept"))
            accept = button;
    ASSERT_TRUE(accept);
    const QList<QWidget*> stops = test_support::tabWalk(*screen, accept);
    ASSERT_TRUE(stops.contains(scroll)) << "Tab never reaches the text";
    EXPECT_EQ(test_support::tabStopFault(*screen, *scroll).toStdString(), "");
    scroll->setFocus(Qt::TabFocusReason);
    QTest::keyClick(scroll, Qt::Key_PageDown);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);

    // the same text above an entry: Tab goes to the entry, and the page keys scroll from there
    serve(R"({"formId":"terms-pin","formDisplayHeader":true,"formDescription":{"en":")" + terms
          + R"("},"formInputs":[{"key":"pin","type":"password","name":{"en":"PIN"}}],)"
            R"("formDisplayButtons":[{"text":{"en":"Accept"},"action":"submit"}]})");
    auto withEntry = open(JsonFormScope::login);
    test_support::showActive(*withEntry, {480, 600});
    auto* scroller = withEntry->findChild<QScrollArea*>();
    ASSERT_TRUE(scroller);
    QLineEdit* entry = firstEntry(*withEntry);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(test_support::tabWalk(*withEntry, entry).contains(scroller));
    entry->setFocus(Qt::TabFocusReason);
    scroller->verticalScrollBar()->setValue(0);
    QTest::keyClick(entry, Qt::Key_PageDown);
    EXPECT_GT(scroller->verticalScrollBar()->value(), 0);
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

// Next follows every field's rule from the first frame: the entries' own first texts
// decide, not the values the server sent.
TEST_F(HeadlessV2ScreenTest, NextFollowsTheEntriesFromTheFirstFrame)
{
    const struct
    {
        const char* field;
        bool nextOnArrival;
        const char* typed; // then Next is on
    } cases[] = {
        {R"({"key":"pin","type":"password","value":"x"})", false, "1"},
        {R"({"key":"nick","type":"changeText","value":"bob"})", false, "x"},
        {R"({"key":"born","type":"date","value":"01.01.2000"})", false, "1"},
        {R"({"key":"name","type":"text","value":"ann"})", true, "x"},
        {R"({"key":"pin","type":"password","attributes":{"optional":true}})", true, "1"},
    };
    for (const auto& c : cases) {
        serve(std::string(R"({"formId":"f","formInputs":[)") + c.field + "]}");
        auto screen = open(JsonFormScope::changePin);
        auto buttons = visibleButtons(*screen);
        ASSERT_EQ(buttons.size(), 0u) << c.field; // a form without buttons: the state decides
        EXPECT_EQ(screen->cubit().state().isNextButtonEnabled, c.nextOnArrival) << c.field;
        const auto entries = visibleEntries(*screen);
        ASSERT_EQ(entries.size(), 1) << c.field;
        entries[0]->setFocus();
        entries[0]->end(false);
        QTest::keyClicks(entries[0], c.typed);
        EXPECT_TRUE(screen->cubit().state().isNextButtonEnabled) << c.field;
    }
}

// An empty PIN cannot be sent; a button with an errand of its own ("Forgot PIN?") does not
// wait for one.
TEST_F(HeadlessV2ScreenTest, AnEmptyPinCannotBeSubmitted)
{
    serve(R"({"formId":"f","formInputs":[{"key":"pin","type":"password","value":"x"}],)"
          R"("formDisplayButtons":[{"text":{"en":"Sign in"},"action":"submit"},)"
          R"({"text":{"en":"Forgot PIN?"},"action":"forgotPin"}]})");
    auto screen = open(JsonFormScope::changePin);
    const auto buttons = visibleButtons(*screen);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), "Forgot PIN?");
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[1]->isEnabled());
    const auto before = service->requests.size();
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(service->requests.size(), before); // nothing posted
}

// The date rule reads today from the injected clock (15 June 2025).
TEST_F(HeadlessV2ScreenTest, TheDateRuleTakesTodayFromTheClock)
{
    const std::pair<const char*, bool> cases[] = {{"16062025", false}, {"15062025", true}, {"01011990", true}};
    for (const auto& [typed, valid] : cases) {
        serve(R"({"formId":"f","formInputs":[{"key":"born","type":"date","attributes":{"mask":"##.##.####",)"
              R"("regex":"^[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}$"},"error":{"title":{"en":"Bad date"},"buttons":[]}}],)"
              R"("formDisplayButtons":[{"text":{"en":"Next"},"action":"submit"}]})");
        auto screen = open(JsonFormScope::changePin);
        QTest::keyClicks(visibleEntries(*screen).at(0), typed);
        const auto before = service->requests.size();
        visibleButtons(*screen).at(0)->click();
        EXPECT_EQ(screen->popup() && screen->popup()->windowTitle() == "Bad date", !valid) << typed;
        EXPECT_EQ(service->requests.size() > before, valid) << typed;
    }
}

// The logo layout hides the title bar, so the band carries the menu and the back button.
TEST_F(HeadlessV2ScreenTest, TheLogoLayoutShowsTheMenuAndTheBackButton)
{
    int menus = 0;
    int backs = 0;
    auto screen = open(JsonFormScope::login, [&](HeadlessV2Screen::Inputs& in) {
        in.showMenu = [&] { ++menus; };
        in.onBack = [&] { ++backs; };
    });
    ASSERT_TRUE(screen->cubit().state().showHeaderLogo);
    QToolButton* menu = visibleTool(*screen, "Menu");
    QToolButton* back = visibleTool(*screen, "Back");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(back);
    menu->click();
    back->click();
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(screen->cubit().currentForm()->formId, "login-username");

    // no back without a host's back, no menu without a menu
    auto first = open(JsonFormScope::login);
    EXPECT_FALSE(visibleTool(*first, "Back"));
    EXPECT_FALSE(visibleTool(*first, "Menu"));

    // the title-bar layout keeps both in its bar
    auto pin = open(JsonFormScope::changePin, [&](HeadlessV2Screen::Inputs& in) { in.showMenu = [&] { ++menus; }; });
    ASSERT_FALSE(pin->cubit().state().showHeaderLogo);
    EXPECT_TRUE(visibleTool(*pin, "Back"));
    EXPECT_TRUE(visibleTool(*pin, "Menu"));
}

// Escape goes back as the arrow on screen does, from any control of the form: the host's
// back in the logo layout, the form's own back in the title-bar layout. Without an arrow
// (the first sign-in page) it does nothing, and over a popup it closes the popup only.
TEST_F(HeadlessV2ScreenTest, EscapeGoesBackAsTheArrowOnScreenDoes)
{
    const struct
    {
        const char* what;
        JsonFormScope scope;
        bool hostBack;     // the host gives a back
        bool toCodePage;   // the e-mail is sent first: the code page, in the title-bar layout
        bool badEmail;     // the e-mail is refused first: its popup is open
        bool arrow;        // a back arrow is on screen
        int hostBacks;     // the host's back after Escape
        const char* formAfter;
    } cases[] = {
        {"the account sheet's form leaves the sheet", JsonFormScope::changePin, true, false, false, true, 1, "change-pin"},
        {"the logo layout with the host's back", JsonFormScope::login, true, false, false, true, 1, "login-username"},
        {"the first sign-in page has nowhere to go", JsonFormScope::login, false, false, false, false, 0,
         "login-username"},
        {"the code page goes back to the e-mail page", JsonFormScope::login, false, true, false, true, 0,
         "login-username"},
        {"a popup closes, nothing else", JsonFormScope::login, true, false, true, true, 0, "login-username"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int backs = 0;
        auto screen = open(c.scope, [&](HeadlessV2Screen::Inputs& in) {
            if (c.hostBack)
                in.onBack = [&] { ++backs; };
        });
        QWidget* keyboard = screen.get();
        if (c.toCodePage || c.badEmail) {
            QTest::keyClicks(firstEntry(*screen), c.badEmail ? "no-at-sign" : "ann@example.com");
            visibleButtons(*screen).at(0)->click();
            keyboard = c.badEmail ? static_cast<QWidget*>(screen->popup()) : firstEntry(*screen);
            ASSERT_TRUE(keyboard);
        } else if (QLineEdit* entry = firstEntry(*screen)) {
            keyboard = entry;
        }
        EXPECT_EQ(visibleTool(*screen, "Back") != nullptr, c.arrow);
        const auto sent = service->requests.size();
        QTest::keyClick(keyboard, Qt::Key_Escape);
        EXPECT_EQ(backs, c.hostBacks);
        EXPECT_EQ(screen->cubit().currentForm()->formId, c.formAfter);
        if (c.badEmail) {
            EXPECT_FALSE(screen->popup() && screen->popup()->isVisible());
            EXPECT_FALSE(screen->cubit().state().showingPopup);
        }
        if (!c.toCodePage)
            EXPECT_EQ(service->requests.size(), sent) << "no page fetched";
    }
}

// "PIN changed": its button and its back arrow both send the form. Whatever the second
// press (a second Escape, the arrow clicked twice, Enter, the button), while the first post
// is on its way nothing posts again: a second post of the ended step would be answered
// "Page expired" and leave a changed PIN under an error.
TEST_F(HeadlessV2ScreenTest, APressWhileTheLastStepIsPostedPostsNothing)
{
    const auto arrow = [](HeadlessV2Screen& s) { QTest::mouseClick(visibleTool(s, "Back"), Qt::LeftButton); };
    const auto escape = [](HeadlessV2Screen& s) { QTest::keyClick(&s, Qt::Key_Escape); };
    const auto enter = [](HeadlessV2Screen& s) { QTest::keyClick(&s, Qt::Key_Return); };
    const auto done = [](HeadlessV2Screen& s) {
        const auto buttons = visibleButtons(s);
        if (!buttons.empty())
            QTest::mouseClick(buttons.at(0), Qt::LeftButton);
    };
    const struct
    {
        const char* what;
        std::function<void(HeadlessV2Screen&)> first;
        std::function<void(HeadlessV2Screen&)> second;
    } cases[] = {
        {"Escape twice", escape, escape},
        {"the arrow twice", arrow, arrow},
        {"Enter twice", enter, enter},
        {"Done twice", done, done},
        {"Escape, then the arrow", escape, arrow},
        {"Done, then Escape", done, escape},
        {"Enter, then the arrow", enter, arrow},
    };
    std::string pin = stub::kPin; // each case changes it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service->answerClock = nullptr;
        codes.clear();
        auto screen = open(JsonFormScope::changePin);
        const auto entries = visibleEntries(*screen);
        ASSERT_EQ(entries.size(), 2);
        const std::string next = pin == "2468" ? "1357" : "2468";
        QTest::keyClicks(entries[0], QString::fromStdString(pin));
        QTest::keyClicks(entries[1], QString::fromStdString(next));
        visibleButtons(*screen).at(0)->click();
        ASSERT_TRUE(screen->cubit().state().isFullScreenWithoutFields);
        ASSERT_TRUE(visibleTool(*screen, "Back"));
        service->answerClock = &clock;
        service->answerTime = std::chrono::seconds(5);
        const auto before = service->requests.size();
        c.first(*screen);
        ASSERT_EQ(service->requests.size(), before + 1);
        c.second(*screen);
        EXPECT_EQ(service->requests.size(), before + 1) << "the ended step was posted again";
        clock.advance(std::chrono::seconds(5));
        EXPECT_EQ(codes.size(), 1u);
        EXPECT_FALSE(screen->popup() && screen->popup()->isVisible())
            << screen->popup()->windowTitle().toStdString();
        // the host takes over: later presses send nothing either
        escape(*screen);
        enter(*screen);
        EXPECT_EQ(service->requests.size(), before + 1);
        pin = next;
    }
}

// A back that posts nothing (one that restarts the flow or leaves it) still works while a post
// is on its way.
TEST_F(HeadlessV2ScreenTest, ABackThatPostsNothingWorksWhileAPostIsOnItsWay)
{
    // the code page's back starts the sign-in afresh
    auto screen = open(JsonFormScope::login);
    QTest::keyClicks(firstEntry(*screen), "ann@example.com");
    visibleButtons(*screen).at(0)->click();
    ASSERT_EQ(screen->cubit().currentForm()->formId, "login-otp");
    service->answerClock = &clock;
    service->answerTime = std::chrono::seconds(5);
    const auto before = service->requests.size();
    QTest::keyClicks(firstEntry(*screen), stub::kOtpCode); // the code posts itself
    ASSERT_EQ(service->requests.size(), before + 1);
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    ASSERT_EQ(service->requests.size(), before + 2);
    EXPECT_EQ(service->requests.back().method, sdk_handler::HttpMethod::get) << "the flow starts afresh";
    EXPECT_EQ(service->requests.back().url.rfind(screen->cubit().authorizeUrl(), 0), 0u);
    clock.advance(std::chrono::seconds(10));

    // a form whose back leaves the flow
    serve(R"({"formId":"a","formInputs":[{"key":"k","type":"text","value":"v"}],"backButtonAction":"exit",)"
          R"("formDisplayButtons":[{"text":{"en":"Next"},"action":"submit"}]})");
    serve(R"({"formId":"b","formInputs":[{"key":"k","type":"text","value":"v"}],"backButtonAction":"exit",)"
          R"("formDisplayButtons":[{"text":{"en":"Next"},"action":"submit"}]})");
    int backs = 0;
    service->answerClock = nullptr;
    auto sheet = open(JsonFormScope::changePin, [&](HeadlessV2Screen::Inputs& in) { in.onBack = [&] { ++backs; }; });
    sheet->cubit().start(sheet->cubit().getJsonData());
    service->answerClock = &clock;
    ASSERT_EQ(sheet->cubit().currentForm()->formId, "b");
    serve(R"({"formId":"c","formInputs":[],"formDisplayButtons":[]})"); // the post's answer
    visibleButtons(*sheet).at(0)->click();
    ASSERT_EQ(sheet->cubit().currentForm()->formId, "b");
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1) << "the form's back left the flow";
    clock.advance(std::chrono::seconds(10));
    // the host takes the sheet away in its own time: the answer of the flow left meanwhile
    // changes nothing
    EXPECT_EQ(sheet->cubit().currentForm()->formId, "b") << "the left flow took its answer in";
}

// A flow whose page cannot be had (the server's error, or no answer) never leaves a blank page
// behind its popup: once the popup is answered, the page offers Retry, which fetches it again.
TEST_F(HeadlessV2ScreenTest, AFlowWhosePageCannotBeHadOffersRetryOnceItsPopupIsAnswered)
{
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "an error status" : "no answer");
        sdk_handler::HttpResponseModel failure;
        if (answered) {
            failure.code = 500;
        } else {
            failure.status = sdk_handler::HttpResponseStatus::serverNotRechable;
        }
        failure.headers = std::vector<sdk_handler::HttpResponseHeader>{};
        service->canned.push_back(failure);
        auto screen = open(JsonFormScope::changePin);
        ASSERT_TRUE(screen->popup() && screen->popup()->isVisible());
        const auto popupButtons = screen->popup()->findChildren<QPushButton*>();
        ASSERT_FALSE(popupButtons.isEmpty());
        popupButtons.front()->click();
        const auto buttons = visibleButtons(*screen);
        ASSERT_EQ(buttons.size(), 1u) << "a blank page";
        const auto sent = service->requests.size();
        buttons.front()->click();
        ASSERT_EQ(service->requests.size(), sent + 1);
        EXPECT_EQ(service->requests.back().method, sdk_handler::HttpMethod::get);
        ASSERT_TRUE(screen->cubit().currentForm());
        EXPECT_FALSE(visibleEntries(*screen).isEmpty()) << "the form is back";
    }
}

// While an account sheet's first page is on its way (the SDK may take minutes to give up),
// its back arrow and Escape leave the sheet: there is no page of the flow yet to go back to,
// and a restart would only wait again.
TEST_F(HeadlessV2ScreenTest, BeforeTheFirstPageCameTheBackWaysLeaveTheSheet)
{
    const struct
    {
        const char* what;
        std::function<void(HeadlessV2Screen&)> back;
    } cases[] = {
        {"the arrow", [](HeadlessV2Screen& s) { QTest::mouseClick(visibleTool(s, "Back"), Qt::LeftButton); }},
        {"Escape", [](HeadlessV2Screen& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service->answerClock = &clock;
        service->answerTime = std::chrono::minutes(2);
        int backs = 0;
        auto sheet = open(JsonFormScope::changePin, [&](HeadlessV2Screen::Inputs& in) { in.onBack = [&] { ++backs; }; });
        ASSERT_TRUE(sheet->cubit().state().isLoading);
        ASSERT_TRUE(visibleTool(*sheet, "Back"));
        const auto sent = service->requests.size();
        c.back(*sheet);
        EXPECT_EQ(backs, 1) << "the sheet stays";
        EXPECT_EQ(service->requests.size(), sent) << "the flow started afresh, into the same wait";
        clock.advance(std::chrono::minutes(2));
        EXPECT_FALSE(sheet->cubit().currentForm()) << "the page of the flow the user left was taken in";
    }
}

// A page that could not be had (no answer, the SDK's refusal, an error status): once its popup is
// answered, the keyboard is on Retry, not on the menu above it, and shows there with the kit's
// ring; Enter tries again.
TEST_F(HeadlessV2ScreenTest, OnceThePopupIsAnsweredTheKeyboardIsOnRetry)
{
    const struct
    {
        const char* what;
        std::function<void()> fail;
    } cases[] = {
        {"no answer",
         [this] {
             sdk_handler::HttpResponseModel down;
             down.status = sdk_handler::HttpResponseStatus::timeout;
             service->canned.push_back(down);
         }},
        {"the SDK refused", [this] { service->refusedRequests = 1; }},
        {"an error status",
         [this] {
             sdk_handler::HttpResponseModel failure;
             failure.code = 502;
             failure.headers = std::vector<sdk_handler::HttpResponseHeader>{};
             service->canned.push_back(failure);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.fail();
        auto screen = open(JsonFormScope::login, [](HeadlessV2Screen::Inputs& in) { in.showMenu = [] {}; });
        QPointer<QDialog> popup = screen->popup();
        ASSERT_TRUE(popup && popup->isVisible());
        QApplication::setActiveWindow(popup);
        ASSERT_TRUE(QTest::qWaitForWindowActive(popup));
        const auto popupButtons = popup->findChildren<QPushButton*>();
        ASSERT_EQ(popupButtons.size(), 1);
        QTest::mouseClick(popupButtons[0], Qt::LeftButton); // its OK
        QCoreApplication::processEvents();
        ASSERT_FALSE(popup && popup->isVisible());
        QApplication::setActiveWindow(screen.get()); // as a window manager would, or the popup's close
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        const auto buttons = visibleButtons(*screen);
        ASSERT_EQ(buttons.size(), 1u);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, buttons[0]) << "the keyboard is on "
                                     << (focus ? focus->accessibleName().toStdString() : std::string("nothing"));
        EXPECT_TRUE(test_support::showsKitRing(*screen, *buttons[0]));
        const auto sent = service->requests.size();
        buttons[0]->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(buttons[0], Qt::Key_Return);
        EXPECT_EQ(service->requests.size(), sent + 1) << "Enter tried again";
        EXPECT_EQ(screen->cubit().currentForm()->formId, "login-username");
    }
}

// A restart while a post is on its way ends what that post belonged to: its late answer
// neither replaces the page of the flow started afresh nor raises a popup over it.
TEST_F(HeadlessV2ScreenTest, TheAnswerToAPostOfARestartedFlowIsDropped)
{
    auto screen = open(JsonFormScope::login);
    QTest::keyClicks(firstEntry(*screen), "ann@example.com");
    visibleButtons(*screen).at(0)->click();
    ASSERT_EQ(screen->cubit().currentForm()->formId, "login-otp");
    service->answerClock = &clock;
    service->answerTime = std::chrono::seconds(5);
    QTest::keyClicks(firstEntry(*screen), stub::kOtpCode); // the code posts itself
    service->answerTime = std::chrono::seconds(1);
    QTest::keyClick(screen.get(), Qt::Key_Escape); // the sign-in starts afresh
    clock.advance(std::chrono::seconds(2));
    ASSERT_EQ(screen->cubit().currentForm()->formId, "login-username");
    clock.advance(std::chrono::seconds(5)); // the code's answer comes now
    EXPECT_EQ(screen->cubit().currentForm()->formId, "login-username") << "the old flow's answer took over";
    EXPECT_FALSE(screen->popup() && screen->popup()->isVisible());
    EXPECT_FALSE(screen->cubit().state().isLoading);
}

// A double click on a control that moves to a new page, delivered as the window system
// delivers it (press, release, press, double click, release, each to whatever is under the
// pointer by then, in a window with a page stack): the page answers the first click only. The rest of the double click
// neither takes the keyboard away from where a single click leaves it nor presses what the
// new page has at that spot; the code page's digits land in its cells.
TEST_F(HeadlessV2ScreenTest, ADoubleClickThatMovesToANewPageActsAsOneClick)
{
    struct Case
    {
        const char* what;
        JsonFormScope scope;
        std::function<void(HeadlessV2Screen&)> before; // brings the page with the control
        std::function<QWidget*(HeadlessV2Screen&)> control;
        const char* formAfter;
    };
    const auto email = [](HeadlessV2Screen& s) { QTest::keyClicks(firstEntry(s), "ann@example.com"); };
    const auto toCodePage = [email](HeadlessV2Screen& s) {
        email(s);
        visibleButtons(s).at(0)->click();
    };
    std::string pin = stub::kPin; // the change case changes it
    const auto pins = [&pin](HeadlessV2Screen& s) {
        const auto entries = visibleEntries(s);
        QTest::keyClicks(entries.at(0), QString::fromStdString(pin));
        QTest::keyClicks(entries.at(1), pin == "2468" ? "1357" : "2468");
    };
    const auto firstButton = [](HeadlessV2Screen& s) -> QWidget* { return visibleButtons(s).at(0); };
    const auto arrow = [](HeadlessV2Screen& s) -> QWidget* { return visibleTool(s, "Back"); };
    const Case cases[] = {
        {"Next on the e-mail page", JsonFormScope::login, email, firstButton, "login-otp"},
        {"Change on the PIN page", JsonFormScope::changePin, pins, firstButton, "registration-complete"},
        {"the code page's arrow", JsonFormScope::login, toCodePage, arrow, "login-username"},
    };
    const auto where = [](HeadlessV2Screen& s) -> std::string {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return "nowhere";
        if (!s.isAncestorOf(focus) && focus != &s)
            return "outside the screen";
        return std::string(focus->metaObject()->className()) + " '" + focus->accessibleName().toStdString() + "'"
               + (focus->isVisible() ? "" : " (hidden)");
    };
    // the application's press guard, on a time of the test's own: the pages settle when told
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string single;
        for (const bool twice : {false, true}) {
            // in a window with a page stack, as the application shows it
            QMainWindow host;
            auto* stack = new QStackedWidget(&host);
            host.setCentralWidget(stack);
            HeadlessV2Screen* screen = open(c.scope).release();
            stack->addWidget(screen);
            host.resize(480, 860);
            host.show();
            QApplication::setActiveWindow(&host);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
            c.before(*screen);
            now += std::chrono::seconds(1); // the user reads the page before pressing
            QWidget* control = c.control(*screen);
            ASSERT_TRUE(control);
            QWindow* window = host.windowHandle();
            const QPoint at = control->mapTo(&host, control->rect().center());
            const auto sent = service->requests.size();
            const auto ended = codes.size();
            if (twice)
                test_support::doubleClickAsTheWindowSystemDoes(window, at);
            else
                QTest::mouseClick(window, Qt::LeftButton, {}, at);
            ASSERT_EQ(screen->cubit().currentForm()->formId, c.formAfter);
            EXPECT_EQ(codes.size(), ended) << "the new page's button was pressed";
            if (twice) {
                EXPECT_EQ(where(*screen), single) << "a single click leaves the keyboard elsewhere";
                EXPECT_EQ(service->requests.size(), sent + 1) << "one click, one request";
            } else {
                single = where(*screen);
            }
            if (c.scope == JsonFormScope::changePin)
                pin = pin == "2468" ? "1357" : "2468"; // the change went through
            if (std::string(c.formAfter) == "login-otp") {
                ASSERT_TRUE(QApplication::focusWidget());
                QTest::keyClicks(QApplication::focusWidget(), stub::kOtpCode);
                EXPECT_EQ(screen->cubit().currentForm()->formId, "login-pin") << "the digits went nowhere";
            }
        }
    }
}

// A code that posts itself, whose post the SDK gave up on, is kept in its cells for the next
// press: typing its last digit again, or Enter, sends it again (the page has no button of its
// own for that), and the flow goes on.
TEST_F(HeadlessV2ScreenTest, ACodeWhosePostFailedIsSentAgainByTheNextPress)
{
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "the last digit typed again");
        auto screen = open(JsonFormScope::login);
        QTest::keyClicks(firstEntry(*screen), "ann@example.com");
        visibleButtons(*screen).at(0)->click();
        ASSERT_EQ(screen->cubit().currentForm()->formId, "login-otp");
        service->refusedRequests = 1;
        const auto before = service->requests.size();
        QLineEdit* cells = firstEntry(*screen);
        QTest::keyClicks(cells, stub::kOtpCode); // the code posts itself, and the SDK gives up
        ASSERT_EQ(service->requests.size(), before + 1);
        ASSERT_TRUE(screen->popup() && screen->popup()->isVisible());
        screen->popup()->close();
        ASSERT_EQ(screen->cubit().currentForm()->formId, "login-otp");
        ASSERT_EQ(firstEntry(*screen), cells) << "the code was not kept";
        cells->setFocus();
        if (byEnter) {
            QTest::keyClick(cells, Qt::Key_Return);
        } else {
            QTest::keyClick(cells, Qt::Key_Backspace);
            QTest::keyClicks(cells, QString::fromStdString(std::string(stub::kOtpCode)).right(1));
        }
        EXPECT_EQ(service->requests.size(), before + 2) << "the kept code could not be sent again";
        EXPECT_EQ(screen->cubit().currentForm()->formId, "login-pin");
    }
}

TEST_F(HeadlessV2ScreenTest, RemoveAccountAsksTheHostAtEveryPress)
{
    int removals = 0;
    serve(R"({"formId":"r","formInputs":[],"formDisplayButtons":[{"text":{"en":"Remove"},"action":"removeAccount"}]})");
    auto screen = open(JsonFormScope::login, [&](HeadlessV2Screen::Inputs& in) { in.onRemoveUser = [&] { ++removals; }; });
    const auto buttons = visibleButtons(*screen);
    ASSERT_EQ(buttons.size(), 1u);
    buttons[0]->click();
    EXPECT_EQ(removals, 1);
    buttons[0]->click(); // the first removal failed: the user asks again
    EXPECT_EQ(removals, 2);
}

// A blocked code entry counts down to the next try with the server's text, a blank and
// the time.
TEST_F(HeadlessV2ScreenTest, TheBlockedResendCountdownReadsTextBlankTime)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"("resendTimerText":{"en":"Retry in"})", "Retry in 0:30"},
        {R"("resendTimerText":{"en":"Resend code in "})", "Resend code in 0:30"},
        {R"("timer":5)", "Resend code in 0:30"},
    };
    for (const auto& [resend, line] : cases) {
        serve(std::string(R"({"formId":"o","formInputs":[{"key":"otp","type":"otp","attributes":{"otpRetryTime":30,)")
              + R"("resendCodeModel":{"resend":false,)" + resend + "}}}]}");
        auto screen = open(JsonFormScope::login);
        ASSERT_TRUE(screen->cubit().state().otpDisabled);
        QStringList shown;
        for (auto* label : screen->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(':'))
                shown << label->text();
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(line)}) << resend;
        clock.advance(std::chrono::seconds(1));
        shown.clear();
        for (auto* label : screen->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(':'))
                shown << label->text();
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(line).replace("0:30", "0:29")}) << resend;
    }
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

// The entry that had the keyboard goes with its form: a next form without entries (the
// "PIN changed" message) keeps the keyboard, so that Enter presses its button.
TEST_F(HeadlessV2ScreenTest, AFormWithoutEntriesAfterOneWithThemAnswersEnter)
{
    auto screen = open(JsonFormScope::changePin);
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    const auto entries = visibleEntries(*screen);
    ASSERT_EQ(entries.size(), 2);
    QTest::keyClicks(entries[0], stub::kPin);
    entries[1]->setFocus();
    QTest::keyClicks(entries[1], "2468");
    QTest::keyClick(entries[1], Qt::Key_Return);
    ASSERT_TRUE(screen->cubit().state().isFullScreenWithoutFields);
    QWidget* keyboard = QApplication::focusWidget();
    ASSERT_NE(keyboard, nullptr) << "the keyboard went nowhere";
    EXPECT_TRUE(keyboard == screen.get() || screen->isAncestorOf(keyboard));
    QTest::keyClick(keyboard, Qt::Key_Return);
    EXPECT_EQ(codes.size(), 1u); // Done ended the flow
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

TEST_F(HeadlessV2ScreenTest, TheCodePageFitsTheNarrowWindowWithoutASidewaysScrollBar)
{
    auto screen = open(JsonFormScope::login);
    screen->resize(340, 591); // the narrowest window of the window table
    QTest::keyClicks(firstEntry(*screen), "ann@example.com");
    visibleButtons(*screen).at(0)->click();
    ASSERT_EQ(screen->cubit().currentForm()->formId, "login-otp");
    QCoreApplication::processEvents();
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "the code's cells are cut on the right";
}

// The returning sign-in in the lowest window of the window table: the logo gives way, so that the
// PIN field is seen whole above the buttons without scrolling.
TEST_F(HeadlessV2ScreenTest, TheLogoGivesWaySoThePinIsSeenWholeInTheLowestWindow)
{
    serve(R"({"formId":"subsequent-pin","formDisplayHeader":true,"formDisplayTitle":{"en":"Welcome back"},)"
          R"("formDescription":{"en":"Enter your PIN."},"formInputs":[)"
          R"({"key":"user","type":"username","name":{"en":"User"},"value":"anna.muster@example.com"},)"
          R"({"key":"pin","type":"password","name":{"en":"PIN"}}],)"
          R"("formDisplayButtons":[{"text":{"en":"Sign in"},"action":"submit"},)"
          R"({"text":{"en":"Forgot PIN?"},"action":"forgotPin"}]})");
    auto screen = open(JsonFormScope::changePin);
    screen->resize(340, 591);
    screen->show();
    QCoreApplication::processEvents();
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    const auto entries = visibleEntries(*screen);
    ASSERT_FALSE(entries.isEmpty());
    QWidget* pin = entries.last();
    const int bottom = pin->mapTo(scroll->viewport(), QPoint(0, pin->height())).y();
    EXPECT_LE(bottom, scroll->viewport()->height()) << "the PIN field is cut by the buttons";
}

// "Welcome back": the keyboard starts in the PIN, not in the user picker above it; the menu
// is a control of the keyboard like the others, with its ring; the picker's list, opened by
// the keyboard or a click, closes with Escape (and only it: the window's Escape does not
// fire) and moves with the arrows; a click on the field closes it.
TEST_F(HeadlessV2ScreenTest, WelcomeBackStartsInThePinAndItsPickerAndMenuTakeTheKeyboard)
{
    serve(R"({"formId":"subsequent-pin","formDisplayHeader":true,"formDisplayTitle":{"en":"Welcome back"},)"
          R"("formDescription":{"en":"Enter your PIN."},"formInputs":[)"
          R"({"key":"user","type":"username","name":{"en":"User"},"value":"ann@example.com"},)"
          R"({"key":"pin","type":"password","name":{"en":"PIN"}}],)"
          R"("formDisplayButtons":[{"text":{"en":"Sign in"},"action":"submit"},)"
          R"({"text":{"en":"Forgot PIN?"},"action":"forgotPin"}]})");
    int menus = 0;
    auto screen = open(JsonFormScope::subsequentLogin, [&](HeadlessV2Screen::Inputs& in) {
        in.showMenu = [&] { ++menus; };
        in.users = {"ann@example.com", "bob@example.com"};
        in.userIdHeader = "ann@example.com";
    });
    int escapes = 0;
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), screen.get());
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, [&] { ++escapes; });
    QApplication::setActiveWindow(screen.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QCoreApplication::processEvents();
    ASSERT_EQ(screen->cubit().currentForm()->formId, "subsequent-pin");

    const auto entries = visibleEntries(*screen);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), entries.last()) << "the keyboard is in the PIN";

    QToolButton* menu = visibleTool(*screen, "Menu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(test_support::showsFocus(*screen, *menu)) << "the menu shows that it has the keyboard";
    menu->setFocus(Qt::TabFocusReason);
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(menus, 1);

    auto* picker = screen->findChild<pym_ui::PymUsernameDropdown*>();
    ASSERT_TRUE(picker);
    // opened by the keyboard or by a click, the list answers the same keys
    const std::function<void()> openers[] = {
        [picker] {
            picker->setFocus(Qt::TabFocusReason);
            QTest::keyClick(picker, Qt::Key_Down);
        },
        [picker] { QTest::mouseClick(picker, Qt::LeftButton); },
    };
    for (const auto& open : openers) {
        open();
        ASSERT_TRUE(picker->isOpen());
        QWidget* row = QApplication::focusWidget();
        ASSERT_TRUE(row && picker->list()->isAncestorOf(row)) << "the keyboard went into the list";
        QTest::keyClick(row, Qt::Key_Down);
        EXPECT_NE(QApplication::focusWidget(), row) << "Down moved the choice";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(picker->isOpen());
        EXPECT_EQ(QApplication::focusWidget(), picker);
    }
    // a click on the field closes the open list
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(picker->isOpen());
    QTest::mouseClick(picker, Qt::LeftButton);
    EXPECT_FALSE(picker->isOpen()) << "a click on the field closed the list";
    EXPECT_EQ(escapes, 0);

    // every stop of Tab shows the keyboard: the buttons and the menu with the kit's ring, and
    // no scroller around the form takes it to show nothing
    EXPECT_EQ(test_support::tabStopFaults(*screen, entries.last()).join(QStringLiteral("; ")).toStdString(), "");
}

} // namespace
} // namespace headless_v2

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
