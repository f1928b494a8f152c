// The flow's pages and who may take whose place: the dashboard's page keeps its document from
// the moment it came, whatever starts a navigation, and only the bank's or the application's own
// step puts another dashboard in its place.

#include <gtest/gtest.h>

#include <QObject>

#include "webview_flow/page/flow_pages.h"

namespace webview_flow {
namespace {

using Role = FlowPages::Role;
using Verdict = FlowPages::Verdict;
using Type = QWebEnginePage::NavigationType;

TEST(FlowPages, TheDashboardsPageNeverLeavesItsDocumentOnceItCame)
{
    const struct
    {
        Role role;
        bool kept;
        Type type;
        const char* scheme;
        Verdict verdict;
    } cases[] = {
        // the sign-in page and the pages over the dashboard lead on in place
        {Role::signIn, false, Type::NavigationTypeLinkClicked, "https", Verdict::goes},
        {Role::signIn, false, Type::NavigationTypeFormSubmitted, "https", Verdict::goes},
        {Role::over, false, Type::NavigationTypeBackForward, "https", Verdict::goes},
        {Role::over, false, Type::NavigationTypeRedirect, "http", Verdict::goes},
        // the dashboard's first load, the bank's redirects on its way included
        {Role::dashboard, false, Type::NavigationTypeTyped, "https", Verdict::goes},
        {Role::dashboard, false, Type::NavigationTypeRedirect, "https", Verdict::goes},
        // its document came: every page of the web it leads to opens over it
        {Role::dashboard, true, Type::NavigationTypeLinkClicked, "https", Verdict::opensOver},
        {Role::dashboard, true, Type::NavigationTypeRedirect, "https", Verdict::opensOver}, // meta refresh, replace()
        {Role::dashboard, true, Type::NavigationTypeOther, "http", Verdict::opensOver},
        {Role::dashboard, true, Type::NavigationTypeTyped, "https", Verdict::opensOver},
        {Role::dashboard, true, Type::NavigationTypeReload, "https", Verdict::opensOver}, // refused there
        // nothing of its own history, no form sent without our script's word on its method, no
        // address that is no page of the web
        {Role::dashboard, true, Type::NavigationTypeBackForward, "https", Verdict::refused},
        {Role::dashboard, true, Type::NavigationTypeFormSubmitted, "https", Verdict::refused},
        {Role::dashboard, true, Type::NavigationTypeLinkClicked, "data", Verdict::refused},
        {Role::dashboard, true, Type::NavigationTypeLinkClicked, "file", Verdict::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.role) << " kept " << c.kept << " type " << int(c.type) << " "
                                        << c.scheme);
        EXPECT_EQ(FlowPages::navigation(c.role, c.kept, c.type, QString::fromLatin1(c.scheme)), c.verdict);
    }
}

TEST(FlowPages, OnlyTheBankOrTheApplicationPutsAnotherDashboardInItsPlace)
{
    EXPECT_TRUE(FlowPages::mayTakeDashboardsPlace(FlowPages::Starter::application));
    EXPECT_TRUE(FlowPages::mayTakeDashboardsPlace(FlowPages::Starter::bank));
    EXPECT_FALSE(FlowPages::mayTakeDashboardsPlace(FlowPages::Starter::otherSite));
}

TEST(FlowPages, RolesFollowThePagesFromTheSignInToAPageThatTookTheDashboardsPlace)
{
    QObject signIn;
    QObject dashboard;
    QObject over;
    FlowPages pages;
    pages.setSignIn(&signIn);
    EXPECT_EQ(pages.roleOf(&signIn), Role::signIn);
    EXPECT_EQ(pages.roleOf(nullptr), Role::none);

    // the dashboard's first load asked: its page keeps nothing yet
    pages.setDashboard(&dashboard);
    EXPECT_EQ(pages.roleOf(&dashboard), Role::dashboard);
    EXPECT_FALSE(pages.keepsDocument(&dashboard));
    EXPECT_EQ(pages.navigationOf(&dashboard, Type::NavigationTypeRedirect, "https"), Verdict::goes);
    pages.forget(&signIn);
    EXPECT_EQ(pages.roleOf(&signIn), Role::none);

    pages.dashboardCame();
    EXPECT_TRUE(pages.keepsDocument(&dashboard));
    EXPECT_EQ(pages.navigationOf(&dashboard, Type::NavigationTypeRedirect, "https"), Verdict::opensOver);

    pages.setOver(&over);
    EXPECT_EQ(pages.roleOf(&over), Role::over);
    EXPECT_FALSE(pages.keepsDocument(&over));

    // the page over it took its place (the bank's own step): the one below goes
    pages.forget(&dashboard);
    pages.setDashboard(&over, true);
    EXPECT_EQ(pages.roleOf(&dashboard), Role::none);
    EXPECT_EQ(pages.roleOf(&over), Role::dashboard);
    EXPECT_TRUE(pages.keepsDocument(&over));
    pages.forget(&over);
    EXPECT_FALSE(pages.keepsDocument(&over));
}

} // namespace
} // namespace webview_flow
