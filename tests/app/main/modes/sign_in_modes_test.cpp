// The sign-in modes check, when they register, that every service their pages look up is in
// the locator: a missing one stops the start-up with its name, instead of leaving a page
// whose buttons quietly do nothing.

#include "app/core/services/storage_service.h"
#include "app/init/app_init_bloc.h"
#include "app/locator/service_locator.h"
#include "app/main/modes/home_pages.h"
#include "app/main/modes/pin_pages.h"
#include "app/main/modes/sign_in_modes.h"
#include "app/main/modes/webview_pages.h"
#include "app/main/router_login_prompt.h"
#include "app/route/route_args.h"
#include "app/startup/locator_setup.h"
#include "common/errors.h"
#include "support/asset_archive_fixture.h"
#include "support/start_up_run.h"
#include "support/widget_test.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <string_view>

using namespace app;

namespace {

// The configuration chooses the mode by the rule that chooses the authentication use cases.
TEST(SignInModesTest, TheBackEndAndTheTokenFlagChooseTheMode)
{
    struct Case
    {
        const char* backEnd;
        bool tokenBased;
        SignInMode mode;
    };
    const Case cases[] = {
        {"zelmor", false, SignInMode::pin},
        {"zelmor", true, SignInMode::token},
        {"quorrin", false, SignInMode::serverDriven},
        {"quorrin", true, SignInMode::serverDriven}, // the flag belongs to zelmor
    };
    for (const Case& c : cases) {
        ZrConfig zr;
        zr.ovtServerBackend = c.backEnd;
        zr.useTokenBasedLogin = c.tokenBased;
        EXPECT_EQ(signInMode(zr), c.mode) << c.backEnd << " " << c.tokenBased;
    }
    ZrConfig other;
    other.ovtServerBackend = "Zelmor"; // compared exactly
    EXPECT_THROW((void)signInMode(other), common::StateError);
}

// The PIN mode's start-up has run on the stand-in SDK, but no root and so no shell was made:
// the shell's holders are missing, and the other modes' use cases too. Each registration
// stops at once, naming what is missing, and registers no page.
TEST(SignInModesTest, AModeRegisteredWithoutAServiceItNeedsFailsNamingIt)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    qputenv("XDG_DATA_HOME", scratch.filePath("data").toUtf8());
    qputenv("TMPDIR", scratch.filePath("tmp").toUtf8());
    Navigator shared; // the locator's router refers to it: it goes last
    ServiceLocator locator;
    StartUpOptions options;
    options.assetRoot =
        test_support::demoAssetRoot("zelmor", BUILT_ARCHIVE_CONFIG, BUILT_ARCHIVE, scratch.path().toStdString());
    options.registerRouter = [&shared](ServiceLocator& l) {
        auto router = std::make_shared<AppRouter>(shared);
        l.registerSingleton<AppRouter>(router);
        l.registerSingleton<LoginPromptNavigator>(std::make_shared<RouterLoginPrompt>(*router));
    };
    // fails at once with the loader's message when the SDK library is missing
    ASSERT_EQ(test_support::startUpFailure(setUpLocator(locator, options)), "");

    struct Case
    {
        const char* mode;
        void (*registerPages)(const RootContext&);
        std::string_view route; // the mode's first page
        const char* error;
    };
    const Case cases[] = {
        {"PIN", &registerPinPages, routes::kActivation,
         "Bad state: The PIN mode cannot start: these services are not registered: time_out::TimeOutBloc, "
         "jov::JovBloc, app::UpdateBloc"},
        {"token", &registerWebviewPages, routes::kWebviewFlow,
         "Bad state: The token mode cannot start: these services are not registered: "
         "authentication::ActivateWithToken, authentication::LoginWithToken, time_out::TimeOutBloc, jov::JovBloc"},
        {"server-driven", &registerHomePages, routes::kHome,
         "Bad state: The server-driven mode cannot start: these services are not registered: "
         "authentication_domain::Login, authentication_domain::RemoveUser, authentication_domain::Logout, "
         "time_out::TimeOutBloc, jov::JovBloc"},
    };
    const auto appInit = locator.get<AppInitBloc>();
    PopupBloc popups;
    LoadingIndicatorBloc loading;
    for (const Case& c : cases) {
        Navigator navigator;
        AppRouter router(navigator);
        const RootContext context{locator, router, *appInit, popups, loading, *locator.get<StorageService>()};
        try {
            c.registerPages(context);
            ADD_FAILURE() << "the " << c.mode << " mode registered without the services it needs";
        } catch (const common::StateError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        EXPECT_FALSE(router.hasPage(c.route)) << c.mode;
    }
    appInit->close();
}

} // namespace
