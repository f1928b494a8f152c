// The dashboard's page keeps its one document until Log out: whatever leads away from it (its
// script, a meta refresh, a form, a reload, a press it follows while our message stands) opens in
// a page of its own over it, every way back shows the same document again, and the bank is asked
// for its one-time address once. Its first load goes in a page of its own, so the sign-in page it
// leaves is asked nothing.

#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

// Marks the dashboard's document on screen, to know it again.
void markTheDashboard(WebviewFlowPage& page)
{
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(keptValue(page), "as it was");
}

TEST(WebviewFlowPage, TheDashboardsPageKeepsItsDocumentWhateverLeadsAway)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* script; // run in the dashboard's document
        const char* path;   // of the page over it; none: our message over it
        const char* message = "";
        int posts = 0; // of the form's answer
    } cases[] = {
        {"a meta refresh at once",
         "var m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=/help';"
         " document.head.appendChild(m);",
         "/help"},
        {"a meta refresh a second later",
         "var m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '1;url=/help';"
         " document.head.appendChild(m);",
         "/help"},
        {"location.replace() after a moment", "setTimeout(function () { location.replace('/help'); }, 300);", "/help"},
        {"location.href", "location.href = '/help';", "/help"},
        {"a form's GET",
         "var f = document.createElement('form'); f.action = '/help'; f.method = 'get';"
         " document.body.appendChild(f); f.requestSubmit();",
         "/help"},
        {"a form's POST",
         "var f = document.createElement('form'); f.action = '/result'; f.method = 'post';"
         " f.innerHTML = '<input name=amount value=12>'; document.body.appendChild(f); f.requestSubmit();",
         "/result", "", 1},
        {"the dashboard's own reload", "location.reload();", nullptr, "oneTimeUsed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        ASSERT_NO_FATAL_FAILURE(markTheDashboard(page));
        const QUrl dashboard = page.webPage().url();
        page.webPage().runJavaScript(QString::fromLatin1(c.script));
        if (c.path != nullptr) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page, c.path) && backShown(page); }, kWaitLimit))
                << shown(page);
            EXPECT_EQ(failureShown(page), "");
            // the page over it answers as every page of the flow does
            EXPECT_EQ(valueOnScreen(page, QStringLiteral("typeof window.appHandlers")), "object");
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).contains(c.message); }, kWaitLimit))
                << shown(page);
        }
        EXPECT_NE(pageBelow(page), nullptr);
        EXPECT_EQ(rig.sites.resultPosts, c.posts);
        ASSERT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
        expectTheDashboardAsItWas(rig, page, dashboard);
        // its own step back in its history leads nowhere: it has none
        page.webPage().runJavaScript(QStringLiteral("history.back();"));
        QTest::qWait(1000);
        expectTheDashboardAsItWas(rig, page, dashboard);
    }
}

// The bank's link keeps the dashboard busy before the dashboard follows it, and the user presses a
// key meanwhile: our message says the page is not responding, and the link's page still opens
// over the dashboard, whose way back shows it as it was.
TEST(WebviewFlowPage, APressTheBusyDashboardFollowsWhileOurMessageStandsOpensOverIt)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    const QUrl dashboard = page.webPage().url();
    ASSERT_NO_FATAL_FAILURE(placeLink(page, "/help", "var t = Date.now(); while (Date.now() - t < 6000) {}"));
    now += std::chrono::seconds(5);
    ASSERT_TRUE(clickLink(rig, page));
    now += std::chrono::seconds(5);
    QTest::keyClick(inThePage(page), Qt::Key_A);
    rig.clock.advance(PageLoad::kUnresponsiveTimeout + std::chrono::seconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).contains("notResponding"); }, kWaitLimit))
        << shown(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/help" && backShown(page); }, 30000))
        << shown(page);
    EXPECT_EQ(failureShown(page), "");
    ASSERT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
    expectTheDashboardAsItWas(rig, page, dashboard);
}

// Another site's page, which a link of the dashboard opened over it, sends its window to the
// dashboard's address (its script, or its server's redirect), and the bank answers it: that page
// stays a page over the dashboard, which is not thrown away, and the way back shows it as it was.
TEST(WebviewFlowPage, AnotherSitesPageSentToTheDashboardsAddressNeverTakesItsPlace)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const char* way : {"/go", "/bounce"}) {
        SCOPED_TRACE(way);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        const std::string bare = rig.sites.trustedUrl("/index.html");
        ASSERT_NO_FATAL_FAILURE(placeLink(page, withParameter(rig.sites.foreignUrl(way), "to", bare).toStdString()));
        now += std::chrono::seconds(5);
        ASSERT_TRUE(clickLink(rig, page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.dashboardVisits == 2; }, kWaitLimit)) << shown(page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        QTest::qWait(500);
        EXPECT_NE(pageBelow(page), nullptr) << shown(page);
        EXPECT_TRUE(backShown(page)) << shown(page);
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard; }, kWaitLimit)) << shown(page);
        EXPECT_EQ(keptValue(page), "as it was");
        EXPECT_EQ(pageBelow(page), nullptr);
        EXPECT_EQ(rig.sites.dashboardVisits, 2);
    }
}

// A sign-in page that never lets go as it is left (its pagehide never ends): the dashboard loads in
// a page of its own all the same, and the sign-in page goes without being asked anything.
TEST(WebviewFlowPage, TheDashboardComesWhereTheSignInPageHangsAsItIsLeft)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    page.webPage().runJavaScript(QStringLiteral("window.addEventListener('pagehide', function () { while (true) {} });"));
    QTest::qWait(200);
    ASSERT_NO_FATAL_FAILURE(signInThroughTheRedirect(rig, page));
    ASSERT_TRUE(loaded(page, "/index.html")) << shown(page);
    EXPECT_EQ(failureShown(page), "");
    EXPECT_FALSE(coverShown(page));
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    // the sign-in page went: the dashboard's is the only page of the flow
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly).size() == 1; },
                                kWaitLimit));
    // nothing of the sign-in lies behind it
    EXPECT_EQ(page.webPage().history()->count(), 1);
}

// A form of the dashboard sent again after the way back (its own sending, and its script's
// submit()), sent twice in a row, and two windows its script opens at once: each press opens one
// page over the dashboard, posted once, and every way back shows the dashboard as it was.
TEST(WebviewFlowPage, EachSendingOfADashboardsFormOpensOnePageOverIt)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    ASSERT_NO_FATAL_FAILURE(markTheDashboard(page));
    const QUrl dashboard = page.webPage().url();
    page.webPage().runJavaScript(QStringLiteral(
        "var f = document.createElement('form'); f.action = '/result'; f.method = 'post';"
        " f.innerHTML = '<input name=amount value=12>'; document.body.appendChild(f);"));
    const struct
    {
        const char* sending;
        bool posted; // else a GET
    } sendings[] = {
        {"f.requestSubmit();", true},
        {"f.submit();", true},
        {"f.requestSubmit(); f.requestSubmit();", true},
        {"f.submit(); f.submit();", true},
        {"window.open('/result?n=1'); window.open('/result?n=2');", false},
        {"f.requestSubmit();", true},
    };
    int posts = 0;
    int gets = 0;
    for (const auto& c : sendings) {
        SCOPED_TRACE(c.sending);
        page.webPage().runJavaScript(QString::fromLatin1(c.sending));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page, "/result") && backShown(page); }, kWaitLimit))
            << shown(page);
        QTest::qWait(500);
        EXPECT_EQ(rig.sites.resultPosts, c.posted ? ++posts : posts);
        EXPECT_EQ(rig.sites.resultGets, c.posted ? gets : ++gets);
        EXPECT_EQ(page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly).size(), 2);
        ASSERT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
        expectTheDashboardAsItWas(rig, page, dashboard);
    }
}

} // namespace
} // namespace webview_flow::test
