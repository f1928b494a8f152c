/*
 * Checks the constant route table and the router that puts its entries on a Navigator's stack as
 * pages. A builder is registered for a route first; a push then runs it with the given arguments,
 * and the result is read back from the navigator's route names and depth. The table is tested
 * without a router. Each router test makes its own Navigator and then an AppRouter on it, so no
 * registration carries over between tests.
 */
#include "app/route/app_router.h"
#include "common/errors.h"
#include "support/widget_test.h"

#include <QLabel>

using namespace app;

namespace {

struct ActivationArgs
{
    bool isAddUserFlow = false;
    bool showUpdateNecessaryWarning = false;
};

} // namespace

TEST(AppRouterTest, TheTableHoldsFifteenRoutesWithTheirPathsAndTransitions)
{
    // Adding or removing a route means changing this number too.
    EXPECT_EQ(routes::kTable.size(), 15u);
    EXPECT_EQ(routes::kTable.front().path, "/") << "the splash page is the first page of a run";
    EXPECT_EQ(routes::find("LoginRoute")->transition, Transition::none);
    EXPECT_EQ(routes::find("ChangePinRoute")->transition, Transition::slideLeft);
    EXPECT_EQ(routes::find("SettingsRoute")->transition, Transition::slideUp);
    EXPECT_EQ(routes::find("WebviewFlowRoute")->path, "/webview-flow-page");
    // An unknown name gives a null pointer here, whereas registerPage throws for the same name.
    EXPECT_EQ(routes::find("NoSuchRoute"), nullptr);
    // the names the page-stack tests compare are exactly the route names
    for (const char* name : {"LoginRoute", "SetNewPinRoute", "DashboardRoute", "HomeRoute", "WebviewFlowRoute",
                             "TarselRoute"})
        EXPECT_NE(routes::find(name), nullptr) << name;
}

TEST(AppRouterTest, ARouteBuildsItsPageFromItsArgumentsOrTheirDefaults)
{
    Navigator navigator;
    navigator.setAnimationsEnabled(false);
    AppRouter router(navigator);
    std::vector<ActivationArgs> built;
    router.registerPage<ActivationArgs>(routes::kActivation, [&](const ActivationArgs& args) {
        built.push_back(args);
        return new QLabel;
    });

    router.push(routes::kActivation); // the record omitted
    // Pushing the route already on top adds a second entry, so the stack ends with ActivationRoute
    // twice.
    router.push(routes::kActivation, ActivationArgs{true, true});

    ASSERT_EQ(built.size(), 2u);
    EXPECT_FALSE(built[0].isAddUserFlow);
    EXPECT_FALSE(built[0].showUpdateNecessaryWarning);
    EXPECT_TRUE(built[1].isAddUserFlow);
    EXPECT_EQ(navigator.routeNames(), QStringList({"ActivationRoute", "ActivationRoute"}));
    EXPECT_TRUE(router.isOnStack(routes::kActivation));
}

TEST(AppRouterTest, UnknownOrUnregisteredRoutesFailBeforeAnythingChanges)
{
    Navigator navigator;
    AppRouter router(navigator);

    EXPECT_THROW(router.registerPage("NoSuchRoute", [](const std::any&) { return new QWidget; }),
                 common::ArgumentError);
    // Login is in the table but has no builder here, hence StateError and not the ArgumentError of
    // an unknown name.
    EXPECT_THROW(router.push(routes::kLogin), common::StateError);
    EXPECT_EQ(navigator.depth(), 0);
}

TEST(AppRouterTest, TheBrandedFlowsPageKeepsEscapeForItself)
{
    Navigator navigator;
    AppRouter router(navigator);
    router.registerPage(routes::kTarsel, [](const std::any&) { return new QWidget; });
    router.registerPage(routes::kSettings, [](const std::any&) { return new QWidget; });

    // The flag is read from the Route the router makes; nothing is pushed.
    EXPECT_FALSE(router.route(routes::kTarsel).closesOnEscape);
    EXPECT_TRUE(router.route(routes::kSettings).closesOnEscape);
}
