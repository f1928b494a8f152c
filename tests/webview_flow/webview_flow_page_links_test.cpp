// A link of the dashboard's document: the page it leads to, and every end of it, against the
// dashboard kept below as it was, whose one-time address the bank is never asked for again.

#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

// An address on the loopback where no server listens.
std::string unreachableAddress()
{
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(listening);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/nothing";
}

// Answers a box of a page's script with OK.
void answerOk(QDialog& box)
{
    if (auto* buttons = box.findChild<QDialogButtonBox*>(); buttons != nullptr && buttons->button(QDialogButtonBox::Ok))
        buttons->button(QDialogButtonBox::Ok)->click();
}

// A link pressed twice in a row (a double click, the page's script clicking it twice): one page
// of the link's over the dashboard, whose way back shows the dashboard as it was.
TEST(WebviewFlowPage, ALinkOfTheDashboardPressedTwiceOpensOnePageOverIt)
{
    enum class Press { doubleClick, scriptTwice, scriptThenClick };
    const struct
    {
        const char* name;
        Press press;
    } cases[] = {
        {"a double click", Press::doubleClick},
        {"the page's script clicks it twice", Press::scriptTwice},
        {"the page's script clicks it, the user clicks it at once", Press::scriptThenClick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        ASSERT_NO_FATAL_FAILURE(placeLink(page, "/help"));
        now += std::chrono::seconds(5);
        switch (c.press) {
        case Press::doubleClick:
            ASSERT_TRUE(clickLink(rig, page, true));
            break;
        case Press::scriptTwice:
            page.webPage().runJavaScript(QStringLiteral("const l = document.getElementById('link'); l.click(); l.click();"));
            break;
        case Press::scriptThenClick:
            page.webPage().runJavaScript(QStringLiteral("document.getElementById('link').click();"));
            QTest::mouseClick(inThePage(page), Qt::LeftButton, {}, QPoint(400, 300));
            break;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/help" && backShown(page); }, 20000))
            << shown(page);
        QTest::qWait(1000);
        EXPECT_EQ(page.webPage().url().path(), "/help") << shown(page);
        EXPECT_EQ(failureShown(page), "");
        ASSERT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
        expectTheDashboardAsItWas(rig, page, dashboard);
    }
}

// A link whose click leaves the dashboard's script busy for a while (4 s): its page opens over the
// dashboard all the same, and the way back shows it as it was.
TEST(WebviewFlowPage, ALinkOfTheDashboardBusyAfterItsClickOpensOverIt)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    const QUrl dashboard = page.webPage().url();
    ASSERT_NO_FATAL_FAILURE(placeLink(
        page, "/help", "setTimeout(function () { var t = Date.now(); while (Date.now() - t < 4000) {} }, 0);"));
    now += std::chrono::seconds(5);
    ASSERT_TRUE(clickLink(rig, page));
    QTest::qWait(500);
    rig.clock.advance(kQuestionTime); // the time a question to the busy dashboard would have
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/help" && backShown(page); }, 30000))
        << shown(page);
    EXPECT_EQ(failureShown(page), "");
    ASSERT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
    expectTheDashboardAsItWas(rig, page, dashboard);
}

// A link and change PIN pressed at once, in either order: one of them opens over the dashboard
// (the later press), and the way back shows the dashboard as it was, never asking the bank again
// for its address.
TEST(WebviewFlowPage, ALinkAndChangePinPressedTogetherOpenOverTheDashboard)
{
    const struct
    {
        const char* name;
        const char* script;
        bool clickFirst; // the user's click on the link, then change PIN by script at once
    } cases[] = {
        {"the link, then change PIN", "document.getElementById('link').click(); appHandlers.callHandler('changePin');",
         false},
        {"change PIN, then the link", "appHandlers.callHandler('changePin'); document.getElementById('link').click();",
         false},
        {"the user's click on the link, then change PIN", "appHandlers.callHandler('changePin');", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        ASSERT_NO_FATAL_FAILURE(placeLink(page, "/help"));
        now += std::chrono::seconds(5);
        if (c.clickFirst)
            ASSERT_TRUE(clickLink(rig, page));
        page.webPage().runJavaScript(QString::fromLatin1(c.script));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QString path = page.webPage().url().path();
                return (path == "/help" || path == "/pin") && !page.webPage().isLoading() && backShown(page);
            },
            20000))
            << shown(page);
        QTest::qWait(1000);
        EXPECT_NE(pageBelow(page), nullptr) << "not over the dashboard: " << shown(page);
        EXPECT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
        expectTheDashboardAsItWas(rig, page, dashboard);
    }
}

// Every end of the page a link of the dashboard leads to (its answer an error, no server, no
// answer at all, Retry, its renderer gone, an answer with no page) leads back to the dashboard as
// it was, by the way back offered.
TEST(WebviewFlowPage, EveryEndOfALinksPageOverTheDashboardLeadsBackToItAsItWas)
{
    enum class Then { nothing, escapeUnderCover, timeOut, retry, rendererKilled };
    const struct
    {
        const char* name;
        std::string link; // "" the unreachable site's
        Then then;
        const char* message; // our message before the way back; "" none
    } cases[] = {
        {"the server's error", "/status?code=500", Then::nothing, "http 500"},
        {"no server", "", Then::nothing, "unreachable"},
        {"no answer, stopped", "/held", Then::escapeUnderCover, ""},
        {"no answer, its time-out", "/held", Then::timeOut, "noAnswer 0"},
        {"the server's error, Retry", "/status?code=500", Then::retry, "http 500"},
        {"its renderer gone", "/help", Then::rendererKilled, "pageStopped 0"},
        {"no content", "/nocontent", Then::nothing, ""},
        {"a file to download", "/download", Then::nothing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        ASSERT_NO_FATAL_FAILURE(placeLink(page, c.link.empty() ? unreachableAddress() : c.link));
        rig.sites.held = true;
        now += std::chrono::seconds(5);
        ASSERT_TRUE(clickLink(rig, page));
        switch (c.then) {
        case Then::nothing:
        case Then::retry:
            break;
        case Then::escapeUnderCover:
            ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
            now += std::chrono::seconds(5);
            page.handleEscape();
            break;
        case Then::timeOut:
            ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
            rig.clock.advance(PageLoad::kNoAnswerTimeout);
            break;
        case Then::rendererKilled:
            ASSERT_TRUE(loaded(page, "/help"));
            ASSERT_NE(pageBelow(page), nullptr);
            ASSERT_NO_FATAL_FAILURE(killRenderer(page));
            break;
        }
        if (*c.message != '\0') {
            EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).startsWith(QLatin1String(c.message)); }, 20000))
                << shown(page);
            EXPECT_NE(pageBelow(page), nullptr);
        } else {
            QTest::qWait(3000);
        }
        if (c.then == Then::retry) {
            const int visits = rig.sites.statusVisits;
            now += std::chrono::seconds(5);
            tap(shownButton(page, "Retry"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.statusVisits > visits && failureShown(page) == "http 500"; },
                                        20000))
                << shown(page);
        }
        rig.sites.held = false;
        EXPECT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
        expectTheDashboardAsItWas(rig, page, dashboard);
    }
}

// Where a link of the dashboard leads elsewhere than a page: to the dashboard's own address (its
// one-time password spent), to the bank's redirect address; and a page over the dashboard whose
// own link leads to the dashboard's address. The bank is never asked for that address again, and
// the way back shows the dashboard as it was.
TEST(WebviewFlowPage, ALinkToTheDashboardsOwnAddressOrTheRedirectNeverAsksTheBankAgain)
{
    enum class To { dashboard, redirect, furtherToDashboard };
    for (const To to : {To::dashboard, To::redirect, To::furtherToDashboard}) {
        SCOPED_TRACE(int(to));
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        const std::string own = dashboard.toString().toStdString();
        const std::string link = to == To::dashboard ? own
            : to == To::redirect                     ? rig.redirectUri + "?state=x"
                                                     : withParameter("/link", "to", own).toStdString();
        ASSERT_NO_FATAL_FAILURE(placeLink(page, link));
        now += std::chrono::seconds(5);
        ASSERT_TRUE(clickLink(rig, page));
        if (to == To::furtherToDashboard) {
            ASSERT_TRUE(loaded(page, "/link"));
            page.webPage().runJavaScript(QStringLiteral("document.querySelector('a').click();"));
        }
        QTest::qWait(3000);
        std::printf("after the link: %s\n", shown(page).c_str());
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        EXPECT_EQ(rig.sites.redirectRequests, 0);
        EXPECT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
        expectTheDashboardAsItWas(rig, page, dashboard);
    }
}

// The dashboard's own renderer goes while a link's page is over it: the way back says so with
// Log out, and never asks the bank for its address.
TEST(WebviewFlowPage, TheDashboardsRendererGoneBelowALinksPage)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    ASSERT_NO_FATAL_FAILURE(placeLink(page, "/help"));
    now += std::chrono::seconds(5);
    ASSERT_TRUE(clickLink(rig, page));
    ASSERT_TRUE(loaded(page, "/help"));
    FlowWebPage* kept = pageBelow(page);
    ASSERT_NE(kept, nullptr);
    const qint64 renderer = kept->renderProcessPid();
    ASSERT_GT(renderer, 0);
    ASSERT_NE(renderer, page.webPage().renderProcessPid());
    QSignalSpy gone(kept, &QWebEnginePage::renderProcessTerminated);
    ::kill(static_cast<pid_t>(renderer), SIGKILL);
    ASSERT_TRUE(gone.wait(kWaitLimit));
    now += std::chrono::seconds(5);
    page.handleEscape();
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).startsWith("pageStopped 0"); }, 20000)) << shown(page);
    EXPECT_NE(shownButton(page, "Log out"), nullptr);
    EXPECT_EQ(shownButton(page, "Retry"), nullptr);
    QTest::qWait(1000);
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
}

// Log out pressed on a link's page over the dashboard (the bank's own Log out, by its script).
TEST(WebviewFlowPage, LogOutFromALinksPageOverTheDashboard)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    ASSERT_NO_FATAL_FAILURE(placeLink(page, "/help"));
    now += std::chrono::seconds(5);
    ASSERT_TRUE(clickLink(rig, page));
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_NE(pageBelow(page), nullptr);
    const int logouts = rig.logouts;
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('logout');"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.logouts > logouts; }, 20000));
    QTest::qWait(1000);
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
}

// The dashboard's script opens a box while a link's page is over it: the box shows over the page
// on screen, and once answered the way back shows the dashboard as it was.
TEST(WebviewFlowPage, ABoxOfTheDashboardBelowALinksPage)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    const QUrl dashboard = page.webPage().url();
    ASSERT_NO_FATAL_FAILURE(placeLink(
        page, "/help", "setTimeout(function () { window.answer = String(confirm('transfer?')); }, 1500);"));
    ScriptBoxes boxes(page, {answerOk});
    now += std::chrono::seconds(5);
    ASSERT_TRUE(clickLink(rig, page));
    ASSERT_TRUE(loaded(page, "/help"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1u; }, 20000));
    QTest::qWait(500);
    EXPECT_EQ(page.webPage().url().path(), "/help");
    ASSERT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
    expectTheDashboardAsItWas(rig, page, dashboard);
}

// The page closes while a link's page is being made over the dashboard, while its load runs, and
// while it is on screen: nothing freed is touched.
TEST(WebviewFlowPage, PageClosedWithALinksPageOverTheDashboard)
{
    enum class When { atTheClick, loading, shown };
    for (const When when : {When::atTheClick, When::loading, When::shown}) {
        SCOPED_TRACE(int(when));
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        auto* page = new WebviewFlowPage(rig.args);
        const QPointer<WebviewFlowPage> alive(page);
        const auto cleanUp = qScopeGuard([&] { delete alive.data(); });
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, *page));
        ASSERT_NO_FATAL_FAILURE(placeLink(*page, when == When::loading ? "/held" : "/help"));
        rig.sites.held = true;
        now += std::chrono::seconds(5);
        if (when == When::atTheClick) {
            // the page goes as the click's navigation is refused, before the page over it is made
            QObject::connect(&page->webPage(), &FlowWebPage::leaveRefused, page, [alive] {
                QTimer::singleShot(1, [alive] { delete alive.data(); });
            });
            page->webPage().runJavaScript(QStringLiteral("document.getElementById('link').click();"));
        } else {
            ASSERT_TRUE(clickLink(rig, *page));
            if (when == When::loading)
                ASSERT_TRUE(waitingFor(*page, rig.sites.heldVisits, 1));
            else
                ASSERT_TRUE(loaded(*page, "/help"));
            delete page;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit));
        QTest::qWait(1000);
        rig.sites.held = false;
    }
}

} // namespace
} // namespace webview_flow::test
