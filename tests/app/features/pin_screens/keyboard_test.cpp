// Every page by keyboard alone: Tab visits the controls from top to bottom, each shows that
// it has the keyboard, and Enter presses the page's main button.

#include "app/features/activation/activation_page.h"
#include "app/features/dashboard/dashboard_page.h"
#include "app/features/login/login_page.h"
#include "app/features/set_new_pin/set_new_pin_page.h"
#include "app/features/settings/settings_page.h"
#include "app/features/welcome/welcome_page.h"
#include "pin_fixture.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_input_fields.h"
#include "pym_ui/pym_layout.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_pin_code_field.h"
#include "pym_ui/pym_secure_text_field.h"
#include "pym_ui/pym_text.h"
#include "support/keyboard_walk.h"

#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

struct PageUnderTest
{
    std::unique_ptr<QWidget> page;
    QWidget* first = nullptr;      // the first Tab stop from the top
    QWidget* enterFrom = nullptr;  // a control that leaves Enter to the page; none: no main button
    int* mainPresses = nullptr;    // counts what the main button does
    std::function<void()> fill;    // what the main button needs before it can be pressed
};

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
};

TEST_F(KeyboardTest, TabGoesTopToBottomEachStopShowsItAndEnterPressesTheMainButton)
{
    const Case cases[] = {
        {"welcome", 2,
         [](int& presses) {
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
             auto* page = new welcome::WelcomePage(config);
             QObject::connect(page, &welcome::WelcomePage::getStartedTapped, [&presses] { ++presses; });
             QLabel* text = nullptr;
             for (auto* label : page->findChildren<QLabel*>())
                 if (label->focusPolicy() != Qt::NoFocus)
                     text = label;
             return PageUnderTest{std::unique_ptr<QWidget>(page), text, page, &presses};
         }},
        {"activation", 6,
         [](int& presses) {
             auto* page = new activation::ActivationPage(screen_frame::ScreenLook{}, activation::ActivationPageOptions{});
             QObject::connect(page, &activation::ActivationPage::continueRequested, [&presses] { ++presses; });
             page->brandedFlowLink()->setVisible(true);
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
             return PageUnderTest{std::unique_ptr<QWidget>(page), page->header()->rightIcon(),
                                  page->pinField()->field(), &presses, fill};
         }},
        {"set new PIN", 4,
         [this](int& presses) {
             set_new_pin::SetNewPinServices s;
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
                 QTest::keyClicks(page->newPinField()->field(), QStringLiteral("Corvane-2026"));
                 QTest::keyClicks(page->confirmField()->field(), QStringLiteral("Corvane-2026"));
             };
             return PageUnderTest{std::unique_ptr<QWidget>(page), page->header()->rightIcon(),
                                  page->confirmField()->field(), &presses, fill};
         }},
        {"dashboard", 6,
         [this](int& presses) {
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
             auto fill = [page] { page->codeField()->setText(QStringLiteral("123456")); };
             return PageUnderTest{std::unique_ptr<QWidget>(page), page->header()->rightIcon(),
                                  page->codeField()->lineEdit(), &presses, fill};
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
        int presses = 0;
        PageUnderTest under = c.build(presses);
        QWidget& page = *under.page;
        test_support::showActive(page);

        if (under.fill)
            under.fill();
        const QList<QWidget*> stops = test_support::tabWalk(page, under.first);
        QStringList names;
        for (QWidget* stop : stops)
            names << stop->accessibleName();
        EXPECT_EQ(stops.size(), c.stops) << names.join(" | ").toStdString();
        for (qsizetype i = 1; i < stops.size(); ++i)
            EXPECT_TRUE(test_support::readsBefore(page, *stops[i - 1], *stops[i]))
                << names[i - 1].toStdString() << " comes before " << names[i].toStdString() << ": "
                << names.join(" | ").toStdString();
        for (QWidget* stop : stops)
            EXPECT_TRUE(test_support::showsFocus(page, *stop)) << stop->accessibleName().toStdString();

        if (!under.enterFrom)
            continue;
        under.enterFrom->setFocus(Qt::TabFocusReason);
        const int before = presses;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &page, Qt::Key_Return);
        EXPECT_EQ(presses, before + 1) << "Enter pressed the main button";
    }
}

} // namespace
