// The root and its shell on the stand-in SDK: the first screen follows the simulated server
// in both back ends (SHELL_BACK_END chooses the demo configuration; one process each), and
// the inactivity time-out on a manual clock signs out and restarts the SDK.

#include "app/features/popup/popup_service.h"
#include "app/generated/qt/qs.h"
#include "app/init/app_init_bloc.h"
#include "app/locator/service_locator.h"
#include "app/main/app_root.h"
#include "app/main/app_shell.h"
#include "app/utils/locale_services.h"
#include "app/main/router_login_prompt.h"
#include "app/route/route_args.h"
#include "app/startup/locator_setup.h"
#include "asset_bundler/archive_key.h"
#include "bloc/manual_clock.h"
#include "network_connectivity_handler/network_disconnected_view.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/scale.h"
#include "sdk_handler/domain/sdk_handler_repo.h"
#include "support/start_up_run.h"
#include "support/asset_archive_fixture.h"
#include "support/stand_in_scratch.h"
#include "time_out/time_out_bloc.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fstream>

using namespace app;

namespace {

std::string backEnd()
{
    const char* chosen = std::getenv("SHELL_BACK_END");
    return chosen && *chosen ? chosen : "zelmor";
}

std::filesystem::path assetRoot(const QTemporaryDir& scratch)
{
    return test_support::demoAssetRoot(backEnd(), BUILT_ARCHIVE_CONFIG, BUILT_ARCHIVE, scratch.path().toStdString());
}

QWidget* stubPage(const QString& name)
{
    return new QLabel(name);
}

TEST(ShellStandInTest, FirstScreenFollowsTheServerAndTheTimeOutSignsOut)
{
    int argc = 1;
    char name[] = "app_shell_stand_in_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    const test_support::StandInScratch scratch; // a fresh device for this run
    ASSERT_TRUE(scratch.isValid());
    const bool serverDriven = backEnd() == "quorrin";

    ServiceLocator locator;
    auto* navigator = new Navigator;
    StartUpOptions options;
    options.assetRoot = assetRoot(scratch.dir());
    options.registerRouter = [navigator](ServiceLocator& l) {
        auto router = std::make_shared<AppRouter>(*navigator);
        l.registerSingleton<AppRouter>(router);
        l.registerSingleton<LoginPromptNavigator>(std::make_shared<RouterLoginPrompt>(*router));
    };
    // fails at once with the loader's message when the SDK library is missing
    const std::string startFailure = test_support::startUpFailure(setUpLocator(locator, options));
    ASSERT_EQ(startFailure, "");

    bloc::ManualClock clock; // outlives the shell's timers
    AppRoot root(locator, QString::fromStdString(options.assetRoot.string()), &clock);
    EXPECT_TRUE(locator.get<LocaleServices>()->currentLocale().has_value()) << "the root resolved the interface locale";
    EXPECT_EQ(root.window()->windowTitle(), QS::current().titlebar_displayName() + QLatin1Char(' '));
    {
        // a new window height re-scales the controls on screen, not only the next page
        struct Probe : QWidget, pym_ui::Scalable
        {
            double scale = 0;
            void applyScale(double s) override { scale = s; }
        };
        auto* probe = new Probe;
        probe->setParent(&root);
        const auto resizeTo = [&](int height) {
            const QSize old = root.size();
            root.setFixedSize(432, height); // as the window-size service sets it
            QResizeEvent resized(root.size(), old);
            QApplication::sendEvent(&root, &resized);
        };
        resizeTo(750);
        const double before = probe->scale;
        resizeTo(1000);
        EXPECT_GT(probe->scale, before);
        delete probe;
    }
    AppShell* shell = &root.shell();
    // the signed-in and login pages belong to other screens; stand-ins show where the rules lead
    for (auto route : {routes::kLogin, routes::kDashboard, routes::kHome, routes::kActivation})
        root.router().registerPage(route, [route](const std::any&) -> QWidget* {
            return stubPage(routes::name(route));
        });
    const auto onlyPage = [&](std::string_view route) {
        return QTest::qWaitFor(
            [&] {
                const QStringList names = root.router().navigator().routeNames();
                return names == QStringList{routes::name(route)};
            },
            test_support::kWaitLimit);
    };

    // a fresh device: welcome (PIN mode) or the server-driven home
    root.appInit().add(InitAppSdk{});
    ASSERT_TRUE(onlyPage(serverDriven ? routes::kHome : routes::kWelcome))
        << root.router().navigator().routeNames().join(',').toStdString();

    // one activated user: the login page with that user, or again the home
    auto& sdk = *locator.get<sdk_handler::SdkHandlerRepo>();
    ASSERT_TRUE(QCoro::waitFor(sdk.activateWithPinFlow("123456", true, "Start2go!", "demobank", "10001")));
    root.appInit().add(RestartAppSdk{});
    ASSERT_TRUE(onlyPage(serverDriven ? routes::kHome : routes::kLogin))
        << root.router().navigator().routeNames().join(',').toStdString();
    EXPECT_EQ(shell->isUserLoggedIn(), !serverDriven);
    EXPECT_FALSE(shell->isDashboardOpen());

    // signed in: input restarts the time-out, 600 s without it sign out and restart the SDK
    root.router().replaceAll(routes::kDashboard, DashboardRouteArgs{});
    EXPECT_TRUE(shell->isDashboardOpen());
    shell->timeOut().add(time_out::StartTimer{});
    clock.advance(std::chrono::seconds(599));
    QTest::mouseClick(root.router().navigator().currentPage(), Qt::LeftButton);
    clock.advance(std::chrono::seconds(599));
    EXPECT_TRUE(shell->timeOut().isActive()) << "the press restarted the time-out";
    EXPECT_TRUE(root.router().isOnStack(routes::kDashboard));
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(std::holds_alternative<ShowLoadingIndicator>(root.loading().state()));
    EXPECT_EQ(std::get<ShowLoadingIndicator>(root.loading().state()).title,
              QS::current().settingsScreen_settingsLogout());
    // the page the restart leads to says why the user was signed out; its OK closes the notice
    const QString signedIn = routes::name(serverDriven ? routes::kHome : routes::kLogin);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return root.router().navigator().routeNames() == QStringList{signedIn, QStringLiteral("SingleButtonPopup")};
        },
        test_support::kWaitLimit))
        << root.router().navigator().routeNames().join(',').toStdString();
    {
        const auto* notice = std::get_if<ShowSingleButtonPopup>(&root.popups().state().kind);
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->title, QS::current().timeOut_signedOutTitle());
        EXPECT_EQ(notice->description, QS::current().timeOut_signedOutMessage());
    }
    QTest::keyClick(root.router().navigator().topWidget(), Qt::Key_Return);
    ASSERT_TRUE(onlyPage(serverDriven ? routes::kHome : routes::kLogin))
        << root.router().navigator().routeNames().join(',').toStdString();

    // a lost connection during the login dialogue: one popup, however many events arrive;
    // its action restarts the SDK (the server-driven home has no login dialogue: no popup)
    QString socket;
    for (QDirIterator it(scratch.path(), {QStringLiteral("control.sock")}, QDir::System | QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        socket = it.next();
    ASSERT_FALSE(socket.isEmpty());
    int popups = 0;
    bloc::listen(root.popups(), &root, [&](const PopupState&) { ++popups; });
    const auto loseConnection = [&] {
        return QProcess::execute(QStringLiteral(QV_STAND_IN_CTL), {QStringLiteral("--socket"), socket,
                                                                   QStringLiteral("connection"), QStringLiteral("state=2")});
    };
    for (int i = 0; i < (serverDriven ? 0 : 2); ++i)
        ASSERT_EQ(loseConnection(), 0);
    if (serverDriven) {
        EXPECT_FALSE(shell->isUserLoggedIn()) << "no login dialogue, so no popup";
    } else {
        // the events arrive through the SDK's own thread
        ASSERT_TRUE(QTest::qWaitFor([&] { return popups >= 1; }, test_support::kWaitLimit));
        QCoreApplication::processEvents();
        EXPECT_EQ(popups, 1);
        const auto* popup = std::get_if<ShowSingleButtonPopup>(&root.popups().state().kind);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->title, QS::current().activationMessages_labelError());
        EXPECT_EQ(popup->description, QS::current().no_internet_message());
        popup->action();
        ASSERT_TRUE(onlyPage(routes::kLogin));

        // a popup that leaves by a stack replacement (a late answer opening another page)
        // rather than by its button: the next lost connection still shows one
        ASSERT_EQ(loseConnection(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return root.router().isOnStack(PopupService::kSingleRoute); }, test_support::kWaitLimit));
        EXPECT_EQ(popups, 2);
        root.router().replaceAll(routes::kLogin);
        ASSERT_TRUE(onlyPage(routes::kLogin));
        ASSERT_EQ(loseConnection(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return popups == 3; }, test_support::kWaitLimit)) << "the popup came back";
    }

    // on the PIN dashboard a lost connection puts the no-connection view in place of the
    // pages. The view goes with the dashboard, whatever takes the dashboard away (here the
    // login page replaces it, as a sign-out does), and it offers its own way on: the sign-out,
    // which leads to the login page. Neither waits for the connection to come back.
    if (!serverDriven) {
        const auto view = [&] { return root.findChild<network_connectivity_handler::NetworkDisconnectedView*>(); };
        root.router().replaceAll(routes::kDashboard, DashboardRouteArgs{});
        ASSERT_EQ(loseConnection(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->isVisible(); }, test_support::kWaitLimit));
        root.router().replaceAll(routes::kLogin);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view(); }, test_support::kWaitLimit)) << "the view stays over the login page";

        root.router().replaceAll(routes::kDashboard, DashboardRouteArgs{});
        ASSERT_EQ(loseConnection(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->isVisible(); }, test_support::kWaitLimit));
        auto* signOut = view()->findChild<pym_ui::PymPrimaryButton*>();
        ASSERT_NE(signOut, nullptr) << "the view has no way on";
        EXPECT_EQ(signOut->text(), QS::current().settingsScreen_settingsLogout());
        EXPECT_FALSE(root.router().navigator().isEnabled()) << "the covered pages take the keyboard";
        QTest::mouseClick(signOut, Qt::LeftButton);
        ASSERT_TRUE(onlyPage(routes::kLogin)) << root.router().navigator().routeNames().join(',').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view(); }, test_support::kWaitLimit));
        EXPECT_TRUE(root.router().navigator().isEnabled());
    }

    // The no-connection view in place of the signed-in dashboard: when the connection comes
    // back it goes, and the dashboard's controls lie under the pointer again, as new to the
    // user as a new page. A click meant for the view a moment before presses none of them; one
    // once the page has settled does.
    {
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        const auto settle = [&] { now += std::chrono::milliseconds(QApplication::doubleClickInterval() + 1); };
        int sent = 0;
        root.router().registerPage(routes::kDashboard, [&sent](const std::any&) -> QWidget* {
            auto* page = new QWidget;
            auto* send = new QPushButton(QStringLiteral("Send"), page);
            send->setGeometry(40, 300, 200, 60);
            QObject::connect(send, &QPushButton::clicked, [&sent] { ++sent; });
            return page;
        });
        root.router().replaceAll(routes::kDashboard, DashboardRouteArgs{});
        root.window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.window()));
        auto* send = root.router().navigator().currentPage()->findChild<QPushButton*>();
        ASSERT_NE(send, nullptr);
        QWindow* window = root.window()->windowHandle();
        const QPoint at = send->mapTo(root.window(), send->rect().center());
        const auto setConnection = [&](const char* state) {
            return QProcess::execute(QStringLiteral(QV_STAND_IN_CTL), {QStringLiteral("--socket"), socket,
                                                                       QStringLiteral("connection"),
                                                                       QStringLiteral("state=%1").arg(state)});
        };
        const auto viewShown = [&] {
            const auto* view = root.findChild<network_connectivity_handler::NetworkDisconnectedView*>();
            return view && view->isVisible();
        };
        ASSERT_EQ(setConnection("2"), 0);
        ASSERT_TRUE(QTest::qWaitFor(viewShown, test_support::kWaitLimit));
        settle();
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        EXPECT_EQ(sent, 0) << "the dashboard took a press through the no-connection view";
        ASSERT_EQ(setConnection("0"), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !viewShown(); }, test_support::kWaitLimit));
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 100;
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        EXPECT_EQ(sent, 0) << "a press meant for the no-connection view pressed the dashboard's control";
        settle();
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        EXPECT_EQ(sent, 1) << "a press once the dashboard had settled did nothing";
    }

    // the page the login dialogue is on decides the lost-connection title
    EXPECT_EQ(AppShell::noNetworkErrorTitle(routes::name(routes::kSetNewPin)),
              QS::current().activationMessages_titleActivationFailed());
    EXPECT_EQ(AppShell::noNetworkErrorTitle(routes::name(routes::kLogin)), QS::current().activationMessages_labelError());
}

} // namespace
