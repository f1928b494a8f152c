// Every page by keyboard alone: Tab visits the controls from top to bottom, each shows that
// it has the keyboard, and Enter presses the page's main button.

#include "app/features/activation/activation_page.h"
#include "app/features/dashboard/dashboard_page.h"
#include "app/features/edit_user/edit_user_page.h"
#include "app/features/home/custom_controls.h"
#include "app/features/home/dashboard_page.h"
#include "app/features/loading_indicator/loading_indicator_service.h"
#include "app/features/login/login_page.h"
#include "app/features/popup/address_popup.h"
#include "app/features/popup/popup_service.h"
#include "app/features/set_new_pin/set_new_pin_page.h"
#include "app/features/settings/settings_page.h"
#include "app/features/welcome/welcome_page.h"
#include "app/generated/qt/qs.h"
#include "pin_fixture.h"
#include "bloc/manual_clock.h"
#include "menu/menu_bottom_sheet.h"
#include "pym_ui/browser_opener.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_username_dropdown.h"
#include "pym_ui/pym_input_fields.h"
#include "pym_ui/pym_layout.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_pin_code_field.h"
#include "pym_ui/pym_secure_text_field.h"
#include "pym_ui/pym_text.h"
#include "support/keyboard_walk.h"

#include <QFrame>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include <memory>

namespace {

// What a table row hands to the test. The struct owns the page; the other widget pointers point
// into that page and are good only as long as it lives. A field left at its default makes the test
// skip the step that needs it.
struct PageUnderTest
{
    std::unique_ptr<QWidget> page;
    QWidget* first = nullptr;      // the first Tab stop from the top
    QWidget* enterFrom = nullptr;  // a control that leaves Enter to the page; none: no main button
    int* mainPresses = nullptr;    // counts what the main button does
    std::function<void()> fill;    // what the main button needs before it can be pressed
};

// The build function takes the counter by reference and its callbacks keep that reference, so the
// counter has to outlive the page that was built.
struct Case
{
    const char* name;
    int stops; // how many controls Tab visits
    std::function<PageUnderTest(int& presses)> build;
};

class KeyboardTest : public ::testing::Test
{
protected:
    pin_test::ShellRecorder shell; // loads the texts
    // Time moves only when a test advances it, so nothing timed on the server-driven dashboard
    // runs by itself during a walk.
    bloc::ManualClock clock;
};

// The server-driven dashboard; its logout (there is no use case here: it restarts) counts
// in `logouts`.
home::DashboardPage* serverDashboard(bloc::ManualClock& clock, int& logouts)
{
    home::DashboardPage::Inputs in;
    in.fullName = QStringLiteral("Anna Muster");
    in.deviceName = QStringLiteral("desk");
    in.restart = [&logouts] { ++logouts; };
    return new home::DashboardPage(std::move(in), clock);
}

// Builds a login page with two users, so the picker has a second entry to move to. Every login
// attempt fails, which keeps the page in place. The caller takes ownership of the returned page.
login::LoginPage* loginPageWithTwoUsers(pin_test::ShellRecorder& shell)
{
    login::LoginServices s;
    s.login = [](authentication::LoginWithPinParams) -> QCoro::Task<authentication::LoginResult> {
        co_return authentication::LoginResult(authentication::LoginFailure{});
    };
    // These callbacks do nothing but still have to be set, because calling an empty std::function
    // throws std::bad_function_call.
    s.cancelEvent = [] {};
    s.loginPageOnStack = [] { return true; };
    s.openDashboard = [](const sdk_handler::UserIdModel&) {};
    s.openWelcome = [] {};
    s.restartSdk = [] {};
    s.showUpdate = [](bool, const sdk_handler::UserIdModel&, std::function<void(bool)>) {};
    s.versionText = [] { return QStringLiteral("1.0"); };
    s.appName = [] { return QStringLiteral("Corvane"); };
    s.popups = &shell.popups;
    s.loading = &shell.loading;
    std::vector<app::UserDetailsPtr> users{
        std::make_shared<const app::UserDetails>(app::UserDetails{"10001", "demobank", "a@example.org"}),
        std::make_shared<const app::UserDetails>(app::UserDetails{"10002", "demobank", "b@example.org"})};
    return new login::LoginPage(screen_frame::ScreenLook{}, login::LoginPageOptions{},
                                std::make_unique<login::LoginBloc>(std::move(s), std::move(users)));
}

// A window of the route stack with a first page below the page under test, so that an
// Escape that reached the stack would close the page.
struct Stack
{
    explicit Stack(std::function<QWidget*()> build)
    {
        // Without animations a push or pop has no transition that a test would have to wait for.
        navigator.setAnimationsEnabled(false);
        navigator.resize(432, 750);
        test_support::showActive(navigator);
        app::Route first;
        first.name = QStringLiteral("First");
        first.build = [] { return new QWidget; };
        navigator.push(first);
        app::Route page;
        page.name = QStringLiteral("Page");
        page.build = std::move(build);
        navigator.push(page);
        // the offscreen platform may report no active window once the pages' own windows
        // (made before they had a parent) are gone: the window is active again, as on a desktop
        QApplication::processEvents();
        test_support::showActive(navigator);
    }
    app::Navigator navigator;
};

// Asks afresh on each call, since the focus moves between steps. It returns null when no control
// has the keyboard, so callers that send keys name a fallback widget.
QWidget* focused()
{
    return QApplication::focusWidget();
}

TEST_F(KeyboardTest, TabGoesTopToBottomEachStopShowsItAndEnterPressesTheMainButton)
{
    // Each row builds its page with fake services and says how many stops Tab must find. Rows that
    // also name a control for Enter are tested for the main button; the others end after the focus
    // checks.
    const Case cases[] = {
        {"welcome", 2,
         [](int& presses) {
             welcome::WelcomePageConfig config;
             config.welcome = QStringLiteral("Welcome");
             // The terms alternate between plain text and links: entries 0, 2 and 4 are plain, 1
             // and 3 are the links. Both links sit in a single label.
             config.terms[0] = QStringLiteral("By tapping Accept you confirm the ");
             config.terms[1] = QStringLiteral("privacy policy");
             config.terms[2] = QStringLiteral(" and the ");
             config.terms[3] = QStringLiteral("terms of use");
             config.terms[4] = QStringLiteral(" in force");
             config.getStarted = QStringLiteral("Accept");
             config.primary = QColor(0x14, 0x4B, 0x3C);
             config.activeButton = config.primary;
             config.activeButtonText = Qt::white;
             auto* page = new welcome::WelcomePage(config);
             QObject::connect(page, &welcome::WelcomePage::getStartedTapped, [&presses] { ++presses; });
             // The label with the links is found by its focus policy, because the plain labels
             // take no focus.
             QLabel* text = nullptr;
             for (auto* label : page->findChildren<QLabel*>())
                 if (label->focusPolicy() != Qt::NoFocus)
                     text = label;
             // Enter is tried from the page itself here and not from the label, where Enter would
             // open the selected link.
             return PageUnderTest{std::unique_ptr<QWidget>(page), text, page, &presses};
         }},
        {"activation", 6,
         [](int& presses) {
             auto* page = new activation::ActivationPage(screen_frame::ScreenLook{}, activation::ActivationPageOptions{});
             QObject::connect(page, &activation::ActivationPage::continueRequested, [&presses] { ++presses; });
             // The link is made visible so that it takes part in the walk, because Tab passes over
             // hidden widgets.
             page->brandedFlowLink()->setVisible(true);
             // The pointer captured here stays good because the returned struct keeps the page
             // alive until after the fill has run.
             auto fill = [page] {
                 QTest::keyClicks(page->usernameInput(), QStringLiteral("10001"));
                 QTest::keyClicks(page->codeInput()->lineEdit(), QStringLiteral("123456"));
             };
             return PageUnderTest{std::unique_ptr<QWidget>(page), page->usernameInput(),
                                  page->codeInput()->lineEdit(), &presses, fill};
         }},
        {"login", 5,
         [this](int& presses) {
             login::LoginServices s;
             // The call is counted before the failure is returned, so reaching the service is what
             // counts as a press and a successful login is not needed.
             s.login = [&presses](authentication::LoginWithPinParams) -> QCoro::Task<authentication::LoginResult> {
                 ++presses;
                 co_return authentication::LoginResult(authentication::LoginFailure{});
             };
             s.cancelEvent = [] {};
             s.loginPageOnStack = [] { return true; };
             s.openDashboard = [](const sdk_handler::UserIdModel&) {};
             s.openWelcome = [] {};
             s.restartSdk = [] {};
             s.showUpdate = [](bool, const sdk_handler::UserIdModel&, std::function<void(bool)>) {};
             s.versionText = [] { return QStringLiteral("1.0"); };
             s.appName = [] { return QStringLiteral("Corvane"); };
             s.popups = &shell.popups;
             s.loading = &shell.loading;
             auto user = std::make_shared<const app::UserDetails>(app::UserDetails{"10001", "demobank", "a@example.org"});
             auto* page = new login::LoginPage(screen_frame::ScreenLook{}, login::LoginPageOptions{},
                                               std::make_unique<login::LoginBloc>(std::move(s), std::vector{user}));
             auto fill = [page] { QTest::keyClicks(page->pinField()->field(), QStringLiteral("13572468")); };
             // The walk starts at the header's icon, which is above the PIN field, while Enter is
             // tried from the field.
             return PageUnderTest{std::unique_ptr<QWidget>(page), page->header()->rightIcon(),
                                  page->pinField()->field(), &presses, fill};
         }},
        {"set new PIN", 4,
         [this](int& presses) {
             set_new_pin::SetNewPinServices s;
             // Counts how often the activation is asked for. The empty answer is enough, since the
             // test looks at the call and not at what follows it.
             s.activateFirst = [&presses](authentication::ActivateWithPinFlowCodeParams)
                 -> QCoro::Task<std::optional<authentication::StatusType>> {
                 ++presses;
                 co_return std::nullopt;
             };
             s.cancelEvent = [] {};
             s.dismissOverlay = [] {};
             s.restartInactivityTimer = [] {};
             s.showSuccess = [](const sdk_handler::UserIdModel&) {};
             s.showUpdate = [](bool, const sdk_handler::UserIdModel&, std::function<void(bool)>) {};
             s.goBack = [](bool) {};
             s.tenant = "demobank";
             s.versionText = [] { return QStringLiteral("1.0"); };
             s.appName = [] { return QStringLiteral("Corvane"); };
             s.popups = &shell.popups;
             s.loading = &shell.loading;
             auto* page = new set_new_pin::SetNewPinPage(
                 screen_frame::ScreenLook{}, set_new_pin::SetNewPinPageOptions{},
                 std::make_unique<set_new_pin::SetNewPinBloc>(std::move(s), false, QStringLiteral("10001"),
                                                              QStringLiteral("123456")));
             auto fill = [page] {
                 // Both fields get the same text, so a mismatch cannot hold back the activation
                 // call that the test counts.
                 QTest::keyClicks(page->newPinField()->field(), QStringLiteral("Corvane-2026"));
                 QTest::keyClicks(page->confirmField()->field(), QStringLiteral("Corvane-2026"));
             };
             return PageUnderTest{std::unique_ptr<QWidget>(page), page->header()->rightIcon(),
                                  page->confirmField()->field(), &presses, fill};
         }},
        {"dashboard", 6,
         [this](int& presses) {
             // The logout service stays unset, because this test passes over the logout icon with
             // Tab but presses Enter from the code field.
             dashboard::DashboardServices s;
             s.sendLoginTransaction = [&presses](std::string) -> QCoro::Task<bool> {
                 ++presses;
                 co_return false;
             };
             s.cancelEvent = [] {};
             s.openStatus = [](const QString&, dashboard::DashboardBloc*) {};
             s.openLogin = [](std::vector<app::UserDetailsPtr>) {};
             s.openActivation = [] {};
             s.popups = &shell.popups;
             s.loading = &shell.loading;
             auto* page = new dashboard::DashboardPage(
                 screen_frame::ScreenLook{}, dashboard::DashboardPageOptions{},
                 std::make_unique<dashboard::DashboardBloc>(std::move(s), QStringLiteral("10001")));
             // The code is set directly and has six characters; with five the send button would
             // stay disabled and Tab would pass over it.
             auto fill = [page] { page->codeField()->setText(QStringLiteral("123456")); };
             return PageUnderTest{std::unique_ptr<QWidget>(page), page->header()->rightIcon(),
                                  page->codeField()->lineEdit(), &presses, fill};
         }},
        {"server dashboard", 2,
         [this](int& presses) {
             auto* page = serverDashboard(clock, presses); // the header's icons only: no main button
             // Only the page and its first stop are given, so the test skips the filling and the
             // Enter step. value(0) gives null for an empty list, where an index would be out of
             // range.
             return PageUnderTest{std::unique_ptr<QWidget>(page),
                                  page->findChildren<pym_ui::PymIconButton*>().value(0)};
         }},
        {"menu sheet", 5,
         [](int&) {
             menu::MenuBottomSheet::Inputs in;
             in.isLoggedIn = true;
             in.helpUrl = QStringLiteral("https://bank.example/help");
             auto* sheet = new menu::MenuBottomSheet(std::move(in));
             sheet->setVersion(QStringLiteral("1.0.0"), QStringLiteral("1"));
             return PageUnderTest{std::unique_ptr<QWidget>(sheet),
                                  sheet->findChildren<pym_ui::PymIconButton*>().value(0)};
         }},
        {"settings", 4,
         [](int&) {
             settings::SettingsRouteArgs args;
             args.isUserLoggedIn = true;
             auto* page = new settings::SettingsPage(screen_frame::ScreenLook{}, args, new QLabel(QStringLiteral("1.0.1")));
             return PageUnderTest{std::unique_ptr<QWidget>(page), page->header()->rightIcon()};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the page, so it is destroyed after it: the page's callbacks hold a
        // reference to this counter.
        int presses = 0;
        PageUnderTest under = c.build(presses);
        QWidget& page = *under.page;
        // The page's window has to be active before its controls can receive the keyboard focus.
        test_support::showActive(page);

        // Filling comes before the walk because Tab passes over a disabled button. Without it the
        // main button would be missing from the count of stops.
        if (under.fill)
            under.fill();
        const QList<QWidget*> stops = test_support::tabWalk(page, under.first);
        // The names serve the failure messages alone, so that a wrong count or order shows which
        // controls were visited.
        QStringList names;
        for (QWidget* stop : stops)
            names << stop->accessibleName();
        EXPECT_EQ(stops.size(), c.stops) << names.join(" | ").toStdString();
        // Comparing each stop with the one before it is enough to prove the order of the whole
        // list.
        for (qsizetype i = 1; i < stops.size(); ++i)
            EXPECT_TRUE(test_support::readsBefore(page, *stops[i - 1], *stops[i]))
                << names[i - 1].toStdString() << " comes before " << names[i].toStdString() << ": "
                << names.join(" | ").toStdString();
        // the walk reads in a circle; the window's first Tab (no control has the keyboard
        // yet) starts it where the page starts, not in the middle
        QApplication::focusWidget()->clearFocus();
        // The key goes to the page itself because no control has the focus at this point.
        QTest::keyClick(&page, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // value(0) turns an empty walk into a failed comparison instead of an access outside the
        // list.
        EXPECT_EQ(QApplication::focusWidget(), stops.value(0))
            << "the first Tab went to " << QApplication::focusWidget()->accessibleName().toStdString();
        for (QWidget* stop : stops)
            EXPECT_TRUE(test_support::showsFocus(page, *stop)) << stop->accessibleName().toStdString();

        if (!under.enterFrom)
            continue;
        under.enterFrom->setFocus(Qt::TabFocusReason);
        // The check is for a rise of one, so a press that happened earlier in the walk could not
        // pass for this one.
        const int before = presses;
        // If nothing has the focus after the call above, the key goes to the page, since sending a
        // key needs a widget.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &page, Qt::Key_Return);
        EXPECT_EQ(presses, before + 1) << "Enter pressed the main button";
    }
}


// The user picker of the PIN login page, however it was opened (Enter or Down on the field,
// or a click): its list takes the keyboard on the selected user, Up and Down move, Escape
// closes the list alone (the page stays), Enter picks. A click on the field while the list
// is open closes it, and it stays closed.
TEST_F(KeyboardTest, TheUserPickerOpenedByMouseOrKeyboardAnswersTheListKeysAndAClickClosesIt)
{
    // The three ways of opening differ only in this step; all that follows must hold for each of
    // them. The keyboard ways focus the picker first, while the click has to manage without that.
    const std::pair<const char*, std::function<void(pym_ui::PymUsernameDropdown&)>> openers[] = {
        {"Enter",
         [](pym_ui::PymUsernameDropdown& picker) {
             picker.setFocus(Qt::TabFocusReason);
             QTest::keyClick(&picker, Qt::Key_Return);
         }},
        {"Down",
         [](pym_ui::PymUsernameDropdown& picker) {
             picker.setFocus(Qt::TabFocusReason);
             QTest::keyClick(&picker, Qt::Key_Down);
         }},
        {"click", [](pym_ui::PymUsernameDropdown& picker) { QTest::mouseClick(&picker, Qt::LeftButton); }},
    };
    for (const auto& [how, open] : openers) {
        SCOPED_TRACE(how);
        // A QPointer turns null when its widget is deleted, so a page or picker closed by mistake
        // shows up as a failed check and not as a read of freed memory.
        QPointer<login::LoginPage> page;
        // The page goes into a real route stack, because an Escape that got past the list would
        // close the route, and a page on its own could not show that.
        Stack stack([&] { return page = loginPageWithTwoUsers(shell); });
        ASSERT_TRUE(page && page->dropdown());
        QPointer<pym_ui::PymUsernameDropdown> picker = page->dropdown();
        const QString first = picker->selected();
        QSignalSpy picked(picker, &pym_ui::PymUsernameDropdown::userSelected);

        open(*picker);
        // The list may open and take the focus through posted events, so these are handled before
        // the checks.
        QApplication::processEvents();
        ASSERT_TRUE(picker->isOpen());
        ASSERT_TRUE(focused() && picker->list()->isAncestorOf(focused())) << "the keyboard went into the list";
        EXPECT_EQ(focused()->accessibleName(), first) << "on the selected user";
        // Kept to prove that Down leaves this entry and that Up returns to the same widget, not
        // just to one with the same name.
        QWidget* onFirst = focused();
        QTest::keyClick(focused(), Qt::Key_Down);
        EXPECT_NE(focused(), onFirst) << "Down moved";
        QTest::keyClick(focused(), Qt::Key_Up);
        EXPECT_EQ(focused(), onFirst) << "Up moved back";
        QTest::keyClick(focused(), Qt::Key_Escape);
        QApplication::processEvents();
        ASSERT_TRUE(picker) << "Escape closed the page";
        EXPECT_EQ(stack.navigator.currentRouteName(), QStringLiteral("Page")) << "Escape closed the page";
        EXPECT_FALSE(picker->isOpen());
        EXPECT_EQ(focused(), picker) << "the keyboard is back on the picker";

        open(*picker);
        QApplication::processEvents();
        ASSERT_TRUE(picker->isOpen());
        // Press and release are sent apart, with events handled in between. If the press closed
        // the list and the release then opened it again, the check below would find it open.
        QTest::mousePress(picker, Qt::LeftButton);
        QApplication::processEvents();
        QTest::mouseRelease(picker, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(picker->isOpen()) << "a click on the field closed the list";
        // Neither Escape nor the closing click may count as a choice, so the signal has not been
        // sent up to here.
        EXPECT_EQ(picked.size(), 0);

        open(*picker);
        QApplication::processEvents();
        ASSERT_TRUE(picker->isOpen() && focused());
        QTest::keyClick(focused(), Qt::Key_Down);
        // The name is read before Enter, because the list and its entries may be gone afterwards.
        // It is then compared with the name that the signal carries.
        const QString chosen = focused()->accessibleName();
        EXPECT_NE(chosen, first);
        QTest::keyClick(focused(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(picked.size(), 1) << "Enter picked";
        EXPECT_EQ(picked.at(0).at(0).toString(), chosen);
    }
}

// The alerts of the server-driven dashboard: Enter presses the button with the keyboard (the
// only one of "Success!"; a question's way out), Escape closes without an action.
TEST_F(KeyboardTest, TheServerDashboardsAlertsAnswerEnterAndEscape)
{
    // The host is the dialogs' parent. It lives to the end of the test, so both the first alert
    // and the later questions have a window to belong to.
    QWidget host;
    test_support::showActive(host);
    int oks = 0;
    QPointer<home::AlertDialog> success = new home::AlertDialog(
        QStringLiteral("Success!"), QStringLiteral("You pin has been changed successfully."),
        {{QStringLiteral("OK"), [&oks] { ++oks; }}}, &host);
    success->present();
    QApplication::processEvents();
    QTest::keyClick(focused() ? focused() : success.data(), Qt::Key_Return);
    QApplication::processEvents();
    // Closing may hide the dialog or delete it. The null check comes first, so either outcome is
    // accepted without touching a deleted object.
    EXPECT_TRUE(!success || !success->isVisible()) << "Enter closed it";
    EXPECT_EQ(oks, 1);

    int removals = 0;
    // A new question is built for each key. Escape closes it without an action, and Enter lands on
    // Cancel, whose handler is null, so the removal counter must stay at zero both times. A
    // keyboard that started on Remove would raise it to one in the second pass.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        QPointer<home::AlertDialog> question = new home::AlertDialog(
            QStringLiteral("Remove Account?"), QStringLiteral("Are you sure you want to remove this account?"),
            {{QStringLiteral("Remove"), [&removals] { ++removals; }}, {QStringLiteral("Cancel"), nullptr}}, &host);
        question->present();
        QApplication::processEvents();
        QTest::keyClick(focused() ? focused() : question.data(), key);
        QApplication::processEvents();
        EXPECT_TRUE(!question || !question->isVisible()) << key;
        EXPECT_EQ(removals, 0) << key;
    }
}

// The address that no browser opened: once its popup closes, the keyboard is back on the
// very link that asked for it.
TEST_F(KeyboardTest, AfterTheAddressPopupTheKeyboardIsBackOnItsLink)
{
    // This opener reports failure for every address, which sends the page down its fallback path,
    // where the address is shown for copying. The opener is a shared setting, so the test resets
    // it at the end.
    pym_ui::setDesktopOpener([](const QUrl&, std::function<void()>) { return false; });
    QPointer<welcome::WelcomePage> page;
    // Filled in after the stack has built the page, because the label does not exist before that.
    QLabel* text = nullptr;
    Stack stack([&] {
        welcome::WelcomePageConfig config;
        config.welcome = QStringLiteral("Welcome");
        config.terms[0] = QStringLiteral("By tapping Accept you confirm the ");
        config.terms[1] = QStringLiteral("privacy policy");
        config.terms[2] = QStringLiteral(" and the ");
        config.terms[3] = QStringLiteral("terms of use");
        config.terms[4] = QStringLiteral(" in force");
        config.getStarted = QStringLiteral("Accept");
        config.primary = QColor(0x14, 0x4B, 0x3C);
        config.activeButton = config.primary;
        config.activeButtonText = Qt::white;
        page = new welcome::WelcomePage(config);
        QObject::connect(page, &welcome::WelcomePage::termsTapped, [this] {
            (void)pym_ui::openInBrowser(QUrl(QStringLiteral("https://bank.example/terms")), [this] {
                app::showAddressToCopy(shell.popups, QStringLiteral("https://bank.example/terms"));
            });
        });
        return page;
    });
    // The page posts its popup to the shell's channel, and this service turns it into a route on
    // the stack's navigator. It is declared after the stack, so it is destroyed first, while the
    // navigator still exists.
    app::PopupService popups(stack.navigator, QColor(0x14, 0x4B, 0x3C));
    popups.listenTo(shell.popups, &stack.navigator);
    for (auto* label : page->findChildren<QLabel*>())
        if (label->focusPolicy() != Qt::NoFocus)
            text = label;
    ASSERT_TRUE(text);
    text->setFocus(Qt::TabFocusReason); // the first link, then Tab to the second
    // Which link is selected depends on how the label took the focus, so Tab is pressed only if
    // the second link is not selected yet. The check below then fixes the starting point.
    if (text->selectedText() != QStringLiteral("terms of use"))
        QTest::keyClick(text, Qt::Key_Tab);
    ASSERT_EQ(text->selectedText(), QStringLiteral("terms of use"));

    QTest::keyClick(text, Qt::Key_Return);
    QApplication::processEvents();
    // Without an open popup, the Escape below would go to the page itself and the test would prove
    // nothing.
    ASSERT_EQ(stack.navigator.currentRouteName(), QString::fromLatin1(app::PopupService::kDoubleRoute));
    test_support::showActive(stack.navigator); // as in Stack: the platform's activation, not ours
    QTest::keyClick(focused() ? focused() : &stack.navigator, Qt::Key_Escape); // its "Close"
    QApplication::processEvents();
    // processEvents() does not carry out deferred deletions when no event loop is running. They
    // are sent by hand, so the popup is really gone before the focus is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(stack.navigator.currentRouteName(), QStringLiteral("Page"));
    EXPECT_EQ(focused(), text);
    // The label holds two links, so having the focus back on the label is not enough: the selected
    // link must be the same one too.
    EXPECT_EQ(text->selectedText(), QStringLiteral("terms of use"));
    pym_ui::setDesktopOpener({});
}

// After a transaction's result closes over the server-driven dashboard, the next Enter
// does not log out: the keyboard is on the page, not on its first control.
TEST_F(KeyboardTest, AfterATransactionResultEnterOnTheServerDashboardDoesNotLogOut)
{
    int logouts = 0;
    QPointer<home::DashboardPage> page;
    Stack stack([&] { return page = serverDashboard(clock, logouts); });
    // A newly shown page must pass the same test: Enter pressed at once may not reach the logout
    // icon, the page's first control.
    QTest::keyClick(focused() ? focused() : &stack.navigator, Qt::Key_Return);
    EXPECT_EQ(logouts, 0) << "when the page was first shown";
    // The result can cover the page as a bottom sheet or as a dialog, and giving back the keyboard
    // has to work for both kinds.
    for (const app::EntryKind kind : {app::EntryKind::bottomSheet, app::EntryKind::dialog}) {
        // as in the home page, whose sign-in body with the keyboard gave way to the dashboard:
        // nothing has the keyboard when the transaction comes
        if (focused())
            focused()->clearFocus();
        app::Route result;
        result.name = QStringLiteral("TransactionSheet");
        result.kind = kind;
        result.build = [] {
            auto* panel = new QWidget;
            (new QVBoxLayout(panel))->addWidget(new pym_ui::PymPrimaryButton(QStringLiteral("Done")));
            return panel;
        };
        stack.navigator.push(result);
        QApplication::processEvents();
        // Done, pressed with Enter, goes back to the dashboard
        stack.navigator.popUntilNamed({QStringLiteral("Page")});
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // This is the Enter that a user might press once too often. The fallback sends it to the
        // navigator when nothing has the keyboard, so the key is delivered in either case.
        QTest::keyClick(focused() ? focused() : &stack.navigator, Qt::Key_Return);
        EXPECT_EQ(logouts, 0) << "the keyboard was on " << (focused() ? focused()->accessibleName().toStdString() : "");
    }
}

// The question before a contract goes has the keyboard while it is open (the window stays
// the active one), and however it closes (its buttons by mouse or Enter, Escape) the keyboard
// is back on the row's remove icon that asked it, or, when that row went, on the row now in
// its place (the one above when it was the last); and Tab goes on from there inside the page.
TEST_F(KeyboardTest, AfterTheDeleteQuestionTheKeyboardIsOnTheListBeneath)
{
    const auto user = [](const char* id) {
        return std::make_shared<const app::UserDetails>(app::UserDetails{id, "demobank", ""});
    };
    login::LoginServices loginServices;
    loginServices.cancelEvent = [] {};
    // Four users give enough rows for two removals and still leave a list to walk at the end. The
    // login bloc is declared before the stack and so outlives the page that works with it.
    login::LoginBloc loginBloc(std::move(loginServices), {user("10001"), user("10002"), user("10003"), user("10004")});
    edit_user::RemoveServices removal;
    // Every removal succeeds, so confirming the question really takes a row away.
    removal.removeUser = [](authentication::UserIdentifier) -> QCoro::Task<bool> { co_return true; };
    removal.cancelEvent = [] {};
    removal.popups = &shell.popups;
    removal.loading = &shell.loading;
    screen_frame::ScreenLook look;
    look.picture = [](const char*) { // every icon a square, so that it has a place to click
        return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><rect width='24' height='24'/></svg>");
    };
    QPointer<edit_user::EditUserPage> page;
    Stack stack([&] {
        return page = new edit_user::EditUserPage(look, std::make_unique<edit_user::EditUserBloc>(removal, loginBloc),
                                                  loginBloc);
    });
    app::PopupService popups(stack.navigator, QColor(0x14, 0x4B, 0x3C));
    popups.listenTo(shell.popups, &stack.navigator);
    // A removal also reports to the loading channel, so this service is connected to the same
    // navigator and the focus is tested with the overlay taking part.
    app::LoadingIndicatorService loading(stack.navigator, QColor(0x14, 0x4B, 0x3C), {});
    loading.listenTo(shell.loading, &stack.navigator);
    // Keys are sent to the window and not to a chosen widget, so Qt delivers them to whichever
    // control really has the focus. A wrong focus then leads to a wrong result instead of being
    // hidden.
    QWindow* window = stack.navigator.windowHandle();
    // The first round handles what is pending, the middle step carries out deferred deletions, and
    // the last round handles whatever those deletions posted in turn.
    const auto settle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    // Looks up the icon afresh on each call, because the list is built again after a removal and
    // an older pointer may then lead to a deleted icon.
    const auto removeIcon = [&](int row) { return page->rows().at(row)->findChild<pym_ui::PymIconButton*>(); };
    const QString question = QString::fromLatin1(app::PopupService::kDoubleRoute);

    enum class Closing { cancelClicked, cancelByEnter, escape, removeClicked, removeByEnter };
    struct Case
    {
        const char* name;
        Closing closing;
        int row;       // whose remove icon asks
        int focusedAt; // the row whose icon has the keyboard afterwards
    };
    // The rows share one page, so their order matters. The first three leave all four users in
    // place. "Remove clicked" takes row 1 of four and leaves three, with the next user now at
    // index 1. "Remove by Enter" takes row 2, by then the last one, and leaves two, so the
    // keyboard has to go to index 1 above it.
    const Case cases[] = {
        {"Cancel clicked", Closing::cancelClicked, 1, 1},
        {"Cancel by Enter", Closing::cancelByEnter, 2, 2},
        {"Escape", Closing::escape, 0, 0},
        {"Remove clicked", Closing::removeClicked, 1, 1},  // the next row moved up
        {"Remove by Enter", Closing::removeByEnter, 2, 1}, // the last row: the one above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rowsBefore = static_cast<int>(page->rows().size());
        pym_ui::PymIconButton* asking = removeIcon(c.row);
        ASSERT_TRUE(asking);
        // The two mouse cases click the icon without focusing it first; all others, Escape
        // included, ask by keyboard. Both ways must bring the keyboard back to the same place.
        if (c.closing == Closing::cancelClicked || c.closing == Closing::removeClicked)
            QTest::mouseClick(asking, Qt::LeftButton);
        else {
            asking->setFocus(Qt::TabFocusReason);
            QTest::keyClick(window, Qt::Key_Space);
        }
        settle();
        ASSERT_EQ(stack.navigator.currentRouteName(), question);
        QWidget* popup = stack.navigator.topWidget();
        EXPECT_TRUE(focused() && popup->isAncestorOf(focused())) << "the question has the keyboard while it is open";
        // The buttons are found by their visible labels, so these come from the same texts that
        // the popup uses.
        const QString cancel = app::QS::current().loginScreen_cancelLabel();
        const QString remove = app::QS::current().deleteUser_labelRemove();
        switch (c.closing) {
        case Closing::cancelClicked:
            QTest::mouseClick(test_support::findNamed<QAbstractButton>(*popup, cancel), Qt::LeftButton);
            break;
        case Closing::removeClicked:
            QTest::mouseClick(test_support::findNamed<QAbstractButton>(*popup, remove), Qt::LeftButton);
            break;
        case Closing::cancelByEnter:
        case Closing::removeByEnter:
            // The wanted button is focused explicitly, so the case does not depend on which button
            // has the keyboard when the question opens.
            test_support::findNamed<QAbstractButton>(*popup, c.closing == Closing::cancelByEnter ? cancel : remove)
                ->setFocus(Qt::TabFocusReason);
            QTest::keyClick(window, Qt::Key_Return);
            break;
        case Closing::escape:
            QTest::keyClick(window, Qt::Key_Escape);
            break;
        }
        settle();
        ASSERT_EQ(stack.navigator.currentRouteName(), QStringLiteral("Page"));
        const bool removed = c.closing == Closing::removeClicked || c.closing == Closing::removeByEnter;
        // The count guards the focus check below: if a cancelled question removed a row, or a
        // confirmed one did not, the expected index would mean another user.
        ASSERT_EQ(static_cast<int>(page->rows().size()), removed ? rowsBefore - 1 : rowsBefore);
        EXPECT_EQ(focused(), removeIcon(c.focusedAt))
            << "the keyboard is on " << (focused() ? focused()->metaObject()->className() : "nothing");
        ASSERT_TRUE(focused());
        EXPECT_TRUE(focused()->isVisible());
        // Kept so that the next check can tell a Tab that moved from one that did nothing.
        QWidget* before = focused();
        QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_TRUE(focused());
        EXPECT_NE(focused(), before);
        EXPECT_TRUE(page->isAncestorOf(focused())) << "Tab goes on inside the page";
    }

    // Tab reads the page from the top, also after the list was built again: the header's close,
    // each row's remove icon, then Done
    QWidget* close = test_support::findNamed<pym_ui::PymIconButton>(*page, QStringLiteral("close"));
    ASSERT_TRUE(close);
    // Two of the four rows are left by now, so the expected list has four entries: close, two
    // remove icons and Done.
    QList<QWidget*> expected{close};
    for (int row = 0; row < page->rows().size(); ++row)
        expected << removeIcon(row);
    expected << test_support::findNamed<QAbstractButton>(*page, app::QS::current().multipleAccountScreen_btnText());
    close->setFocus(Qt::TabFocusReason);
    QList<QWidget*> walked{focused()};
    // Starts at 1 because the first entry, the close icon, was focused directly. Four entries
    // therefore take three presses of Tab.
    for (int step = 1; step < expected.size(); ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        walked << focused();
    }
    // Comparing the widgets themselves, in order, catches a skipped control as well as a repeated
    // one or one out of place.
    EXPECT_EQ(walked, expected);
}

} // namespace
