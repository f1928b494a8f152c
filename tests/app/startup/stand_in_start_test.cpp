// The application's start on the stand-in SDK library: the encrypted archive of a demo
// configuration is opened, every service registered, the SDK started through the app-init
// state holder, and the state follows the simulated server: activation required on a fresh
// device, login required once a user is activated. START_BACK_END chooses the demo
// configuration (zelmor by default); each back end runs in its own process.

#include "app/init/app_init_bloc.h"
#include "app/startup/locator_setup.h"
#include "asset_bundler/archive_key.h"
#include "authentication/use_cases.h"
#include "support/start_up_run.h"
#include "support/asset_archive_fixture.h"
#include "support/stand_in_scratch.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fstream>

using namespace app;

namespace {

std::string backEnd()
{
    const char* chosen = std::getenv("START_BACK_END");
    return chosen && *chosen ? chosen : "zelmor";
}

std::filesystem::path assetRoot(const QTemporaryDir& scratch)
{
    return test_support::demoAssetRoot(backEnd(), BUILT_ARCHIVE_CONFIG, BUILT_ARCHIVE, scratch.path().toStdString());
}

// Waits, with the event loop running, until the holder leaves the running start.
bool settled(const AppInitBloc& holder)
{
    return QTest::qWaitFor([&] { return !std::holds_alternative<AppSdkInitializing>(holder.state()); }, test_support::kWaitLimit);
}

TEST(StandInStartTest, StartsTheDemoConfigurationUpToActivationAndLogin)
{
    int argc = 1;
    char name[] = "app_start_stand_in_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const test_support::StandInScratch scratch; // a fresh device for this run
    ASSERT_TRUE(scratch.isValid());

    ServiceLocator locator;
    StartUpOptions options;
    options.assetRoot = assetRoot(scratch.dir());
    // fails at once with the loader's message when the SDK library is missing
    const std::string startFailure = test_support::startUpFailure(setUpLocator(locator, options));
    ASSERT_EQ(startFailure, "");
    EXPECT_EQ(locator.isRegistered<authentication::LoginWithPin>(), backEnd() == "zelmor");

    const auto appInit = locator.get<AppInitBloc>();
    appInit->add(InitAppSdk{});
    ASSERT_TRUE(settled(*appInit));
    ASSERT_TRUE(std::holds_alternative<ActivationRequired>(appInit->state())) << appInit->state().index();
    EXPECT_FALSE(std::get<ActivationRequired>(appInit->state()).isNewUser);

    // activate a demo contract through the SDK, then restart: the user is listed
    auto& sdk = *locator.get<sdk_handler::SdkHandlerRepo>();
    const auto activated = QCoro::waitFor(sdk.activateWithPinFlow("123456", true, "Start2go!", "demobank", "10001"));
    ASSERT_TRUE(activated);

    appInit->add(RestartAppSdk{});
    ASSERT_TRUE(settled(*appInit));
    ASSERT_TRUE(std::holds_alternative<LoginRequired>(appInit->state())) << appInit->state().index();
    const auto& login = std::get<LoginRequired>(appInit->state());
    ASSERT_EQ(login.users.size(), 1u);
    EXPECT_EQ(login.selectedUser->userId, "10001");
    EXPECT_EQ(login.selectedUser->tenantId, "demobank");
}

} // namespace
