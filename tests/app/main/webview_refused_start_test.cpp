// The token mode with a configuration the sign-in cannot start with (a redirect address the web
// view cannot open), through the root on the stand-in SDK: the welcome page's "Get started" tells
// the user that the sign-in cannot start, in the interface language, and the log names the
// address; the welcome page stays for another try. A process of its own: the configuration is
// loaded once per process.

#include "app/features/popup/popup_bloc.h"
#include "app/features/welcome/welcome_page.h"
#include "app/generated/qt/qs.h"
#include "app/init/app_init_bloc.h"
#include "app/locator/service_locator.h"
#include "app/main/app_root.h"
#include "app/main/modes/webview_pages.h"
#include "app/main/router_login_prompt.h"
#include "app/startup/locator_setup.h"
#include "bloc/manual_clock.h"
#include "support/asset_archive_fixture.h"
#include "support/stand_in_scratch.h"
#include "support/start_up_run.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <string>

using namespace app;

namespace {

QStringList g_warnings;

void keepWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
}

TEST(WebviewFlowRefusedStartTest, GetStartedSaysTheSignInCannotStart)
{
    int argc = 1;
    char name[] = "webview_refused_start_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    const test_support::StandInScratch scratch; // a fresh device: the welcome page
    ASSERT_TRUE(scratch.isValid());

    const std::string redirect = "https://127.0.0.1:47443/R%00x";
    ServiceLocator locator;
    auto* navigator = new Navigator;
    StartUpOptions options;
    options.assetRoot = test_support::changedDemoAssetRoot(
        "token", scratch.path().toStdString(), [&](const std::filesystem::path& file, std::string& text) {
            const std::string demo = "https://127.0.0.1:47443/OpenIdRedirectUri";
            if (file.filename() == "zr_config.json")
                text.replace(text.find(demo), demo.size(), redirect);
        });
    options.registerRouter = [navigator](ServiceLocator& l) {
        auto router = std::make_shared<AppRouter>(*navigator);
        l.registerSingleton<AppRouter>(router);
        l.registerSingleton<LoginPromptNavigator>(std::make_shared<RouterLoginPrompt>(*router));
    };
    // fails at once with the loader's message when the SDK library is missing
    ASSERT_EQ(test_support::startUpFailure(setUpLocator(locator, options)), "");
    ASSERT_TRUE(isTokenMode(locator));

    bloc::ManualClock clock;
    AppRoot root(locator, QString::fromStdString(options.assetRoot.string()), &clock);
    root.resize(420, 760);
    root.show();
    AppRouter& router = root.router();
    root.appInit().add(InitAppSdk{});
    const QString welcome = routes::name(routes::kWelcome);
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.navigator().routeNames() == QStringList{welcome}; }, test_support::kWaitLimit));

    const QtMessageHandler before = qInstallMessageHandler(keepWarnings);
    emit qobject_cast<welcome::WelcomePage*>(router.navigator().currentPage())->getStartedTapped();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return router.navigator().routeNames() == QStringList{welcome, QStringLiteral("SingleButtonPopup")}; },
        test_support::kWaitLimit))
        << router.navigator().routeNames().join(',').toStdString();
    qInstallMessageHandler(before);
    const auto* popup = std::get_if<ShowSingleButtonPopup>(&root.popups().state().kind);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->title, QS::current().signInNotStarted_title());
    EXPECT_EQ(popup->description, QS::current().signInNotStarted_message());
    // the log says why, naming the address as the file writes it
    ASSERT_EQ(g_warnings.size(), 1) << g_warnings.join('\n').toStdString();
    EXPECT_TRUE(g_warnings[0].contains(QString::fromStdString("\"" + redirect + "\""))) << g_warnings[0].toStdString();

    // its button leaves the welcome page, whose "Get started" tells it again
    QTest::keyClick(router.navigator().topWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return router.navigator().routeNames() == QStringList{welcome}; }, test_support::kWaitLimit))
        << router.navigator().routeNames().join(',').toStdString();
}

} // namespace
