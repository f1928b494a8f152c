#include <gtest/gtest.h>

#include "bloc/manual_clock.h"
#include "support/core_application.h"
#include "webview_flow/dashboard_bloc.h"

#include "flow_fakes.h"

namespace webview_flow {
namespace {

using test::FakeAuthService;
using test::FakeController;

class DashboardBlocTest : public ::testing::Test
{
protected:
    DashboardBlocTest()
    {
        test_support::coreApplication();
        bloc.setController(controller);
        QObject::connect(&bloc, &bloc::BlocBase::stateChanged, [this] { states.push_back(bloc.state()); });
    }

    std::shared_ptr<FakeAuthService> authService = std::make_shared<FakeAuthService>();
    std::shared_ptr<FakeController> controller = std::make_shared<FakeController>();
    DashboardBloc bloc{"https://bank.example.com/index.html?type=oneshot&loginotp={otp}&u={userId}&again={otp}",
                       "https://bank.example.com/pin?token={access_token}", authService};
    std::vector<DashboardState> states;
};

TEST_F(DashboardBlocTest, OpensTheDashboardWithEncodedValuesAndWaitsForItsMarker)
{
    // the marker before the dashboard is opened changes nothing
    bloc.add(DashboardPageLoadedEvent{"https://bank.example.com/index.html?type=oneshot&loginotp=1"});
    EXPECT_EQ(bloc.state().kind, DashboardStateKind::notInitialized);

    bloc.add(InitializeDashboardEvent{"a b&c", "10004"});
    EXPECT_EQ(bloc.state().kind, DashboardStateKind::initializing);
    ASSERT_EQ(controller->loaded.size(), 1u);
    EXPECT_EQ(controller->loaded[0],
              "https://bank.example.com/index.html?type=oneshot&loginotp=a%20b%26c&u=10004&again=a%20b%26c");

    bloc.add(DashboardPageLoadedEvent{"https://bank.example.com/other.html"});
    EXPECT_EQ(bloc.state().kind, DashboardStateKind::initializing);
    bloc.add(DashboardPageLoadedEvent{controller->loaded[0]});
    EXPECT_EQ(bloc.state().kind, DashboardStateKind::initialized);
    bloc.add(DashboardPageLoadedEvent{controller->loaded[0]});
    EXPECT_EQ(states.size(), 2u);
}

TEST_F(DashboardBlocTest, BiometricSwitchStoresThePreferenceAndShowsOnePopupPerCall)
{
    authService->supported = true; // a device with biometric sign-in
    bloc.add(InitializeDashboardEvent{"otp", "10004"});
    for (const bool enabled : {true, true, false}) {
        controller->call("biometrics", nlohmann::json::array({{{"enabled", enabled}}}),
                         "https://bank.example.com/index.html");
        EXPECT_EQ(authService->stored.at("10004").isBiometricEnabled, enabled);
        EXPECT_EQ(bloc.state().kind, DashboardStateKind::showSinglePopup);
        EXPECT_EQ(bloc.state().title, "Biometric Status");
        EXPECT_EQ(bloc.state().description, enabled ? "Biometric has been enabled" : "Biometric has been disabled");
    }
    EXPECT_EQ(states.size(), 4u); // initializing + three popups, the repeated one included

    controller->call("biometrics", nlohmann::json::array({{{"enabled", "yes"}}}), "https://bank.example.com/");
    controller->call("biometrics", nlohmann::json::array(), "https://bank.example.com/");
    EXPECT_EQ(states.size(), 4u);
    // a page of another origin cannot switch it
    EXPECT_FALSE(controller->call("biometrics", nlohmann::json::array({{{"enabled", true}}}), "https://evil.test/"));
    EXPECT_FALSE(authService->stored.at("10004").isBiometricEnabled);
}

TEST_F(DashboardBlocTest, WithoutBiometricsSwitchingThemOnSaysTheyAreNotAvailable)
{
    authService->supported = false; // as on Linux
    bloc.add(InitializeDashboardEvent{"otp", "10004"});
    controller->call("biometrics", nlohmann::json::array({{{"enabled", true}}}), "https://bank.example.com/index.html");
    EXPECT_EQ(bloc.state().kind, DashboardStateKind::biometricsUnavailable);
    EXPECT_TRUE(bloc.state().isInitialized());
    EXPECT_EQ(authService->stored.count("10004"), 0u) << "nothing claims biometrics are on";

    // switching them off needs no biometrics
    controller->call("biometrics", nlohmann::json::array({{{"enabled", false}}}), "https://bank.example.com/index.html");
    EXPECT_EQ(bloc.state().description, "Biometric has been disabled");
    EXPECT_FALSE(authService->stored.at("10004").isBiometricEnabled);
}

TEST_F(DashboardBlocTest, ChangePinLoadsTheTemplateWithTheRequestToken)
{
    bloc.add(InitializeDashboardEvent{"otp", "10004"});
    controller->call("changePin", nlohmann::json::array(), "https://bank.example.com/");
    authService->requestToken = "tok/+=";
    controller->call("changePin", nlohmann::json::array(), "https://bank.example.com/");
    ASSERT_EQ(controller->loaded.size(), 3u);
    EXPECT_EQ(controller->loaded[1], "https://bank.example.com/pin?token=");
    EXPECT_EQ(controller->loaded[2], "https://bank.example.com/pin?token=tok%2F%2B%3D");
}

// The SDK that raises instead of giving a request token leaves the press answered as without
// one: the change-PIN page opens and says itself what it can do without it.
TEST_F(DashboardBlocTest, ChangePinWhoseRequestTokenRaisesStillOpensThePage)
{
    bloc.add(InitializeDashboardEvent{"otp", "10004"});
    authService->throwOnRequestToken = true;
    controller->call("changePin", nlohmann::json::array(), "https://bank.example.com/");
    ASSERT_EQ(controller->loaded.size(), 2u);
    EXPECT_EQ(controller->loaded[1], "https://bank.example.com/pin?token=");
}

// What the page tells between the change PIN's press and its token decides whether the token
// loads the change-PIN page: only a page that came after the press (or is on its way when the
// token comes) and a way back mean the user left the page it was pressed on. A load that ends
// without a page of its own leaves that page on screen, and the end of the page's own load
// that was on its way at the press is no leaving either.
TEST_F(DashboardBlocTest, ChangePinLoadsItsPageOnlyWhileThePageItWasPressedOnIsOnScreen)
{
    const struct
    {
        const char* what;
        bool loadingAtPress; // the page's own load was on its way at the press
        std::vector<DashboardEvent> meanwhile;
        bool loads;
    } cases[] = {
        {"nothing", false, {}, true},
        {"the end of the page's own load", true, {DashboardPageLoadedEvent{"https://bank.example.com/"}}, true},
        {"a load that ended without a page", false, {PageComingEvent{}, PageStayedEvent{}}, true},
        {"a page that came", false, {PageComingEvent{}, DashboardPageLoadedEvent{"https://bank.example.com/x"}}, false},
        {"a page on its way", false, {PageComingEvent{}}, false},
        {"a way back", false, {PageLeftEvent{}}, false},
    };
    bloc::ManualClock clock;
    authService->requestTokenClock = &clock;
    authService->requestTokenTime = std::chrono::seconds(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DashboardBloc dashboard{"https://bank.example.com/", "https://bank.example.com/pin?token={access_token}",
                                authService};
        auto page = std::make_shared<FakeController>();
        dashboard.setController(page);
        dashboard.add(InitializeDashboardEvent{"otp", "10004"});
        dashboard.add(PageComingEvent{}); // the dashboard's own load
        if (!c.loadingAtPress)
            dashboard.add(DashboardPageLoadedEvent{"https://bank.example.com/"});
        page->call("changePin", nlohmann::json::array(), "https://bank.example.com/");
        for (const auto& event : c.meanwhile)
            dashboard.add(event);
        clock.advance(std::chrono::seconds(1)); // the token comes
        EXPECT_EQ(page->loaded.size(), c.loads ? 2u : 1u);
    }
}

} // namespace
} // namespace webview_flow
