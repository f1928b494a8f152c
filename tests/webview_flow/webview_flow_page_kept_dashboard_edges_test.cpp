// The dashboard's page that keeps its one document, pressed from every side: a form's window
// while something else happens in the same moment, the bank's own answers that lead back to the
// dashboard's address, and other sites' pages that lead there through a page of the bank's.

#include "webview_flow_page_rig.h"

#include "webview_flow/page/server_page_bar.h"

namespace webview_flow::test {
namespace {

// Runs `act` from the event loop's very next step, ahead of everything else queued there, once
// the engine asked `web` for a window: the window is asked for, and the flow has not shown it yet.
class WhenAWindowIsAsked final : public QObject
{
public:
    WhenAWindowIsAsked(FlowWebPage& web, std::function<void()> act)
        : m_act(std::move(act))
    {
        QObject::connect(&web, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest&) {
            ++asked;
            if (asked == 1)
                QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        });
    }
    int asked = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_act();
        return true;
    }

private:
    std::function<void()> m_act;
};

// Marks the dashboard's document on screen, to know it again, and puts a form in it that sends
// `amount` to `action` (with a GET, its field "to" too, where one is given).
void placeForm(WebviewFlowPage& page, const std::string& action, const char* method = "post", const std::string& to = "")
{
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(keptValue(page), "as it was");
    page.webPage().runJavaScript(
        QStringLiteral("var f = document.createElement('form'); f.action = %1; f.method = '%2';"
                       " f.innerHTML = '<input name=amount value=12>'; document.body.appendChild(f);"
                       " if (%3 !== '') { var t = document.createElement('input'); t.name = 'to'; t.value = %3;"
                       " f.appendChild(t); } true")
            .arg(QString::fromStdString(nlohmann::json(action).dump()), QLatin1String(method),
                 QString::fromStdString(nlohmann::json(to).dump())));
    ASSERT_EQ(valueOnScreen(page, QStringLiteral("String(document.forms.length)")), "1");
}

// The bank's own step that answers a page over the dashboard with the dashboard's address (its
// server's redirect after a form of the bank's): the dashboard that came is the dashboard from
// now on, and no way back leads to the one before it. Change PIN's form does so; a form of the
// dashboard's own, which goes to a window of its own, does too, as it did when it loaded in the
// dashboard's own page.
TEST(WebviewFlowPage, TheBanksOwnAnswerAtTheDashboardsAddressTakesTheDashboardsPlace)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        bool changePin; // else a form of the dashboard's
        const char* method = "post";
    } cases[] = {
        {"change PIN's form", true},
        {"the dashboard's form, posted", false},
        {"the dashboard's form, a GET", false, "get"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        const std::string next = withParameter("/hop", "code", "303").toStdString() + "&to="
                                 + QUrl::toPercentEncoding(QStringLiteral("/index.html?type=switched")).toStdString();
        if (c.changePin)
            rig.args.changePinUrl = withParameter(rig.sites.trustedUrl("/pin"), "to", next).toStdString() + "&t={access_token}";
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        if (c.changePin) {
            page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
            page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page, "/pin") && backShown(page); }, kWaitLimit))
                << shown(page);
            sendForm(page);
        } else {
            if (std::string_view(c.method) == "get") // a GET's fields make the address's query
                ASSERT_NO_FATAL_FAILURE(placeForm(page, "/bounce", "get", "/index.html?type=switched"));
            else
                ASSERT_NO_FATAL_FAILURE(placeForm(page, next));
            page.webPage().runJavaScript(QStringLiteral("document.forms[0].requestSubmit();"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.dashboardVisits == 2; }, kWaitLimit)) << shown(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().query().contains("switched"); }, kWaitLimit))
            << shown(page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        QTest::qWait(500);
        // the dashboard that came stands alone: nothing below it, and no way back to the one before
        EXPECT_EQ(pageBelow(page), nullptr) << shown(page);
        EXPECT_FALSE(backShown(page)) << shown(page);
        now += std::chrono::seconds(5);
        page.handleEscape();
        QTest::qWait(1000);
        EXPECT_TRUE(page.webPage().url().query().contains("switched")) << shown(page);
        EXPECT_EQ(rig.sites.dashboardVisits, 2);
    }
}

// Another site's page (a link of the dashboard opened it over the dashboard) sends the window to a
// page of the bank's that forwards it at once to "?to=", the dashboard's address with another
// sign-in's one-time password: another site led there all the same, and the page that came stays
// a page over the dashboard, whose way back shows it as it was.
TEST(WebviewFlowPage, AnotherSitesPageThroughABankPageThatForwardsNeverTakesTheDashboardsPlace)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* bankPage; // of the bank's, that forwards to "?to="
    } cases[] = {
        {"the bank's page whose script forwards", "/go"},
        {"the bank's page whose form is posted and answered with a redirect", "/form"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        const std::string elses = rig.sites.trustedUrl("/index.html?type=oneshot&loginotp=someone-elses&userId=99");
        const std::string forwarding = withParameter(rig.sites.trustedUrl(c.bankPage), "to", elses).toStdString();
        ASSERT_NO_FATAL_FAILURE(placeLink(page, withParameter(rig.sites.foreignUrl("/go"), "to", forwarding).toStdString()));
        now += std::chrono::seconds(5);
        ASSERT_TRUE(clickLink(rig, page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.dashboardVisits == 2; }, kWaitLimit)) << shown(page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        QTest::qWait(500);
        EXPECT_NE(pageBelow(page), nullptr) << shown(page);
        EXPECT_TRUE(backShown(page)) << shown(page);
        ASSERT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
        EXPECT_EQ(keptValue(page), "as it was");
        EXPECT_EQ(pageBelow(page), nullptr);
        EXPECT_EQ(rig.sites.dashboardVisits, 2);
    }
}

// Something else happens in the very moment the dashboard's form asked for its window, before the
// flow shows it: the form's answer, where the bank got the form, is what the user sees (never a
// form the bank took without a word), and the dashboard's forms send again once it shows again.
TEST(WebviewFlowPage, WhatHappensAsAFormsWindowIsAskedForNeverLosesTheFormsAnswer)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* script; // with the form "f" sent
    } cases[] = {
        {"a link of the dashboard's followed right after", "f.requestSubmit(); location.href = '/help';"},
        {"a link of the dashboard's followed right before", "location.href = '/help'; f.requestSubmit();"},
        {"its script's window and the form", "window.open('/help'); f.requestSubmit();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        ASSERT_NO_FATAL_FAILURE(placeForm(page, "/result"));
        page.webPage().runJavaScript(QStringLiteral("var f = document.forms[0]; ") + QString::fromLatin1(c.script));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page) && !page.webPage().isLoading(); }, kWaitLimit))
            << shown(page);
        QTest::qWait(2000);
        if (rig.sites.resultPosts > 0)
            EXPECT_EQ(page.webPage().url().path(), "/result") << shown(page) << " the bank got the form";
        EXPECT_LE(rig.sites.resultPosts, 1);
        ASSERT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
        expectTheDashboardAsItWas(rig, page, dashboard);
        // and the form sends again
        const int posts = rig.sites.resultPosts;
        page.webPage().runJavaScript(QStringLiteral("document.forms[0].requestSubmit();"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded(page, "/result") && backShown(page); }, kWaitLimit))
            << shown(page);
        EXPECT_EQ(rig.sites.resultPosts, posts + 1);
    }
}

// The flow page closed, the dashboard's renderer ended, Log out, or the way back pressed, in the
// step between the form's window asked for and shown: nothing is touched that went, and the
// dashboard is left in no state that sends nothing.
TEST(WebviewFlowPage, AFormsWindowPendingWhenThePageClosesOrItsRendererEnds)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    enum class Then
    {
        closed,
        rendererKilled,
        loggedOut,
        wayBack
    };
    const struct
    {
        const char* name;
        Then then;
    } cases[] = {
        {"the flow page closed", Then::closed},
        {"the dashboard's renderer killed", Then::rendererKilled},
        {"Log out", Then::loggedOut},
        {"the way back", Then::wayBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        QPointer<WebviewFlowPage> page = new WebviewFlowPage(rig.args);
        const auto gone = qScopeGuard([&] { delete page.data(); });
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, *page));
        const QUrl dashboard = page->webPage().url();
        ASSERT_NO_FATAL_FAILURE(placeForm(*page, "/result"));
        const qint64 renderer = page->webPage().renderProcessPid();
        WhenAWindowIsAsked when(page->webPage(), [&] {
            switch (c.then) {
            case Then::closed:
                delete page.data();
                return;
            case Then::rendererKilled:
                ::kill(static_cast<pid_t>(renderer), SIGKILL);
                return;
            case Then::loggedOut:
                rig.args.authBloc->logout();
                return;
            case Then::wayBack:
                now += std::chrono::seconds(5);
                page->handleEscape();
                return;
            }
        });
        page->webPage().runJavaScript(QStringLiteral("document.forms[0].requestSubmit();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return when.asked > 0; }, kWaitLimit));
        QTest::qWait(3000);
        if (c.then == Then::closed) {
            EXPECT_TRUE(page.isNull());
            continue;
        }
        ASSERT_FALSE(page.isNull());
        if (c.then == Then::rendererKilled) {
            // the dashboard that went: our message says so, whatever came over it
            (void)backToTheDashboard(*page, dashboard, now);
            EXPECT_NE(failureShown(*page), "") << shown(*page);
            continue;
        }
        if (rig.sites.resultPosts > 0)
            EXPECT_EQ(page->webPage().url().path(), "/result") << shown(*page) << " the bank got the form";
        ASSERT_TRUE(backToTheDashboard(*page, dashboard, now)) << shown(*page);
        expectTheDashboardAsItWas(rig, *page, dashboard);
        const int posts = rig.sites.resultPosts;
        page->webPage().runJavaScript(QStringLiteral("document.forms[0].requestSubmit();"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded(*page, "/result") && backShown(*page); }, kWaitLimit))
            << shown(*page);
        EXPECT_EQ(rig.sites.resultPosts, posts + 1);
    }
}

// The bank refuses change PIN's form, sent to the dashboard's address, with a page of its own
// there (an HTTP error with its page): a refusal is no dashboard, and the dashboard below stays,
// as it was, for the ways back and Retry.
TEST(WebviewFlowPage, TheBanksRefusalAtTheDashboardsAddressNeverTakesTheDashboardsPlace)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const char* way : {"Escape", "Retry"}) {
        SCOPED_TRACE(way);
        FlowRig rig;
        rig.args.changePinUrl = withParameter(rig.sites.trustedUrl("/pin"), "to", "/index.html").toStdString() + "&t={access_token}";
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(keptValue(page), "as it was");
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page, "/pin") && backShown(page); }, kWaitLimit)) << shown(page);
        sendForm(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "refused by the bank"; }, kWaitLimit))
            << shown(page);
        ASSERT_TRUE(loaded(page, "/index.html"));
        QTest::qWait(500);
        EXPECT_EQ(rig.sites.posts, 1);
        EXPECT_NE(pageBelow(page), nullptr) << shown(page);
        EXPECT_TRUE(backShown(page)) << shown(page);
        now += std::chrono::seconds(5);
        if (std::string_view(way) == "Retry") {
            // Retry brings back the empty change-PIN form, over the same dashboard
            ASSERT_NE(shownButton(page, "Retry"), nullptr);
            tap(shownButton(page, "Retry"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page, "/pin") && backShown(page); }, kWaitLimit))
                << shown(page);
            EXPECT_NE(pageBelow(page), nullptr) << shown(page);
            now += std::chrono::seconds(5);
        }
        page.handleEscape();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard && !backShown(page); }, 10000))
            << shown(page);
        EXPECT_EQ(keptValue(page), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        EXPECT_EQ(rig.sites.posts, 1);
    }
}

// A press of the dashboard's that the bank answers with no page of its own (no content, a file
// to download): the dashboard stays on screen as it was, as it did when its forms loaded in its
// own page, and as change PIN and a link answered so do; never an empty page over it.
TEST(WebviewFlowPage, ADashboardsPressAnsweredWithNoPageLeavesTheDashboardOnScreen)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* script; // run in the dashboard's document
    } cases[] = {
        {"a link to no content", "location.href = '/nocontent';"},
        {"a form posted, no content",
         "var f = document.createElement('form'); f.action = '/nocontent'; f.method = 'post';"
         " document.body.appendChild(f); f.requestSubmit();"},
        {"a form's GET of a file",
         "var f = document.createElement('form'); f.action = '/download'; f.method = 'get';"
         " document.body.appendChild(f); f.requestSubmit();"},
        {"its script's submit(), no content",
         "var f = document.createElement('form'); f.action = '/nocontent'; f.method = 'post';"
         " document.body.appendChild(f); f.submit();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(keptValue(page), "as it was");
        page.webPage().runJavaScript(QString::fromLatin1(c.script));
        QTest::qWait(3000);
        EXPECT_EQ(page.webPage().url(), dashboard) << shown(page);
        EXPECT_FALSE(backShown(page)) << shown(page);
        EXPECT_EQ(keptValue(page), "as it was");
        EXPECT_EQ(pageBelow(page), nullptr);
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(coverShown(page));
    }
}

// The dashboard, marked, runs `script`, which opens the page `path` over it; that page's own
// `wayBack` (its script's) shows the same dashboard again, asked for once.
void expectTheWayBackByItselfShowsTheDashboard(const char* script, const char* path, const char* wayBack)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    const QUrl dashboard = page.webPage().url();
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(keptValue(page), "as it was");
    page.webPage().runJavaScript(QString::fromLatin1(script));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page, path) && backShown(page); }, kWaitLimit)) << shown(page);
    QTest::qWait(500);
    page.webPage().runJavaScript(QString::fromLatin1(wayBack));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard && !backShown(page); }, 10000))
        << shown(page);
    EXPECT_EQ(keptValue(page), "as it was");
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
}

// The page's own way back (its script's history.back(), as a "Back" of the bank's page does) from
// the first page over the dashboard that a link of the dashboard's opened: the dashboard, as it was.
TEST(WebviewFlowPage, ThePageOverTheDashboardsOwnWayBackLeadsToTheDashboard)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* script; // run in the dashboard's document
        const char* path;   // of the page over it
    } cases[] = {
        {"a link's page", "location.href = '/help';", "/help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(expectTheWayBackByItselfShowsTheDashboard(c.script, c.path, "history.back();"));
    }
}

// The same from the page of a window of the dashboard's (its form's answer, its script's window),
// which begins with the window's own navigation, carrying the form's body, and so has no entry
// before it for its way back to step to.
TEST(WebviewFlowPage, ThePageOfAWindowOfTheDashboardsOwnWayBackLeadsToTheDashboard)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const char* const form = "var f = document.createElement('form'); f.action = '/result'; f.method = 'post';"
                             " document.body.appendChild(f); f.requestSubmit();";
    const struct
    {
        const char* name;
        const char* script; // run in the dashboard's document
        const char* path;   // of the page over it
        const char* wayBack;
    } cases[] = {
        {"a form's answer", form, "/result", "history.back();"},
        {"a form's answer, two steps back", form, "/result", "history.go(-2);"},
        {"its script's window", "window.open('/help');", "/help", "history.back();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(expectTheWayBackByItselfShowsTheDashboard(c.script, c.path, c.wayBack));
    }
}

// A window's page of the dashboard's that went on to another site (a link in it): that site's page
// steps back to the window's page before it, as the engine takes the step; only the step back past
// the window's first page leads to the dashboard (our way back leads there from any of them). The
// page of another site knows only its own site's entries of the window, so that for it the window
// seems to begin with it.
TEST(WebviewFlowPage, AWindowsPageThatWentOnToAnotherSiteStepsBackWithinTheWindow)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const char* wayBack : {"history.back();", "history.go(-1);"}) {
        SCOPED_TRACE(wayBack);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(keptValue(page), "as it was");
        page.webPage().runJavaScript(QStringLiteral("window.open('/help');"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page, "/help") && backShown(page); }, kWaitLimit)) << shown(page);
        QTest::qWait(500);
        const QString other = QString::fromStdString(rig.sites.foreignUrl("/link?to=/x"));
        page.webPage().runJavaScript(QStringLiteral("location.href = '%1';").arg(other));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "link" && !page.webPage().isLoading(); },
                                    kWaitLimit))
            << shown(page);
        QTest::qWait(500);
        page.webPage().runJavaScript(QString::fromLatin1(wayBack));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "/help" && !page.webPage().isLoading(); }, 10000))
            << shown(page);
        QTest::qWait(500);
        EXPECT_TRUE(backShown(page)) << shown(page);
        EXPECT_NE(page.webPage().url(), dashboard);
        now += std::chrono::seconds(5);
        page.handleEscape();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard && !backShown(page); }, 10000))
            << shown(page);
        EXPECT_EQ(keptValue(page), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The dashboard's script opens a box right after its form went (a note that it is sent, a
// question): the box is answered, the form's answer opens over the dashboard once, and the way
// back shows the dashboard as it was.
TEST(WebviewFlowPage, ADashboardsBoxRightAfterItsFormLeavesOnePageOverIt)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const char* box : {"alert('sent');", "window.answer = confirm('Sent. Anything else?');"}) {
        SCOPED_TRACE(box);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        ASSERT_NO_FATAL_FAILURE(placeForm(page, "/result"));
        ScriptBoxes boxes(page, {[](QDialog& dialog) { dialog.accept(); }});
        page.webPage().runJavaScript(QStringLiteral("setTimeout(function () { document.forms[0].requestSubmit(); %1 }, 0);")
                                         .arg(QLatin1String(box)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit)) << shown(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page, "/result") && backShown(page); }, kWaitLimit))
            << shown(page);
        QTest::qWait(1000);
        EXPECT_EQ(rig.sites.resultPosts, 1);
        EXPECT_EQ(failureShown(page), "");
        ASSERT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
        expectTheDashboardAsItWas(rig, page, dashboard);
    }
}

// A form of the dashboard's whose sending failed in its page over the dashboard (the bank's error
// without a page, the bank out of reach): Retry, pressed twice, never sends the form again, and
// leaves the user with our message or the dashboard as it was, never under a cover for good.
TEST(WebviewFlowPage, RetryOverADashboardsFormThatFailedNeverSendsItAgain)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const bool unreachable : {false, true}) {
        SCOPED_TRACE(unreachable ? "the bank out of reach" : "the bank's error without a page");
        FlowRig rig;
        SilentSite silent;
        silent.closing = SilentSite::Closing::reset;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        ASSERT_NO_FATAL_FAILURE(placeForm(page, unreachable ? silent.url("/result") : "/result?code=500"));
        const auto posts = [&] { return unreachable ? silent.posts.load() : rig.sites.resultPosts.load(); };
        page.webPage().runJavaScript(QStringLiteral("document.forms[0].requestSubmit();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty() && shownButton(page, "Retry"); }, kWaitLimit))
            << shown(page);
        EXPECT_EQ(posts(), 1);
        for (int press = 0; press < 2; ++press) {
            now += std::chrono::seconds(5);
            if (QAbstractButton* retry = shownButton(page, "Retry"))
                tap(retry);
            QTest::qWait(2000);
        }
        EXPECT_EQ(posts(), 1) << shown(page);
        EXPECT_FALSE(coverShown(page)) << shown(page);
        EXPECT_TRUE(page.webPage().url() == dashboard || !failureShown(page).isEmpty()) << shown(page);
        ASSERT_TRUE(backToTheDashboard(page, dashboard, now)) << shown(page);
        expectTheDashboardAsItWas(rig, page, dashboard);
    }
}

// A form of the dashboard's whose sending failed in its window over the dashboard, with our message
// (the bank's error without a page, the bank out of reach, no answer in time): Retry brings back
// the page that held the form, the dashboard as it was, as it does over the bank's refusal; it
// never asks the form's address again, with a GET or otherwise.
TEST(WebviewFlowPage, RetryOverADashboardsFormThatFailedShowsTheDashboard)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    enum class End
    {
        error,
        unreachable,
        late
    };
    const struct
    {
        const char* name;
        End end;
    } cases[] = {
        {"the bank's error without a page", End::error},
        {"the bank out of reach", End::unreachable},
        {"no answer in time", End::late},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        SilentSite silent;
        silent.closing = SilentSite::Closing::reset;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        const std::string action = c.end == End::error         ? "/result?code=500"
                                   : c.end == End::unreachable ? silent.url("/result")
                                                               : "/heldpost?to=/result";
        ASSERT_NO_FATAL_FAILURE(placeForm(page, action));
        rig.sites.postHeld = c.end == End::late;
        page.webPage().runJavaScript(QStringLiteral("document.forms[0].requestSubmit();"));
        if (c.end == End::late) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == 1; }, kWaitLimit));
            QTest::qWait(500);
            rig.clock.advance(PageLoad::kNoAnswerTimeout + std::chrono::seconds(1));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty() && shownButton(page, "Retry"); }, kWaitLimit))
            << shown(page);
        rig.sites.postHeld = false;
        now += std::chrono::seconds(5);
        tap(shownButton(page, "Retry"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard && !backShown(page); }, 10000))
            << shown(page);
        QTest::qWait(1000);
        EXPECT_EQ(failureShown(page), "") << shown(page);
        EXPECT_EQ(keptValue(page), "as it was");
        EXPECT_EQ(pageBelow(page), nullptr);
        // the form's address was asked once, by its sending
        EXPECT_EQ(rig.sites.resultGets, 0);
        EXPECT_EQ(rig.sites.resultPosts, c.end == End::error ? 1 : 0);
        EXPECT_EQ(silent.requests, c.end == End::unreachable ? 1 : 0);
        EXPECT_EQ(rig.sites.heldPosts, c.end == End::late ? 1 : 0);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The dashboard's first load, in its page of its own, ends otherwise than with the dashboard: its
// renderer killed, the bank's 503 (with or without its page), the flow page closed while the bank
// holds the answer. Nothing of the sign-in page is touched, no cover stays, and the user has Log
// out; the one-time address went out once.
TEST(WebviewFlowPage, TheDashboardsFirstLoadThatEndsOtherwiseLeavesAWayOut)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    enum class End
    {
        rendererKilled,
        down,
        downWithPage,
        closed
    };
    const struct
    {
        const char* name;
        End end;
    } cases[] = {
        {"its renderer killed", End::rendererKilled},
        {"the bank's 503", End::down},
        {"the bank's 503 with its page", End::downWithPage},
        {"the flow page closed", End::closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.sites.dashboardHeld = c.end == End::rendererKilled || c.end == End::closed;
        rig.sites.dashboardDown = c.end == End::down || c.end == End::downWithPage;
        rig.sites.dashboardDownWithPage = c.end == End::downWithPage;
        QPointer<WebviewFlowPage> page = new WebviewFlowPage(rig.args);
        const auto gone = qScopeGuard([&] {
            rig.sites.dashboardHeld = false;
            delete page.data();
        });
        ASSERT_TRUE(shownActive(*page));
        ASSERT_TRUE(loaded(*page, "/login"));
        const std::string token = testTokenFor("demobank", "10004");
        page->webPage().load(QUrl(QString::fromStdString(rig.redirectUri + "#access_token=" + token + "&code=c9")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.dashboardVisits == 1; }, kWaitLimit));
        if (c.end == End::closed) {
            delete page.data();
            rig.sites.dashboardHeld = false;
            QTest::qWait(2000);
            continue;
        }
        if (c.end == End::rendererKilled) {
            QTest::qWait(300);
            ASSERT_NO_FATAL_FAILURE(killRenderer(*page));
            rig.sites.dashboardHeld = false;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->webPage().isLoading() && !coverShown(*page); }, kWaitLimit))
            << shown(*page);
        QTest::qWait(1000);
        EXPECT_FALSE(coverShown(*page)) << shown(*page);
        EXPECT_FALSE(page->isLoaderShown()) << shown(*page);
        EXPECT_TRUE(shownButton(*page, "Log out") != nullptr || (page->findChild<ServerPageBar*>() != nullptr && page->findChild<ServerPageBar*>()->isVisible())) << shown(*page);
        now += std::chrono::seconds(5);
        page->handleEscape();
        QTest::qWait(1000);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        // nothing of the flow but the dashboard's page
        EXPECT_EQ(page->findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly).size(), 1);
    }
}

// Stop (its cover's button, or Escape) pressed once while the answer to a press of the dashboard's
// is coming (a link's page, a form's answer the bank holds): the user is on the dashboard as it
// was, with nothing to read, as with change PIN, and as when the form loaded in the dashboard's own
// page and its stop left the dashboard on screen.
TEST(WebviewFlowPage, OneStopOfWhatADashboardsPressLoadsLeavesTheDashboardAsItWas)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* script; // run in the dashboard's document
        bool form;
    } cases[] = {
        {"a link's page", "location.href = '/held';", false},
        {"a form's answer", "document.forms[0].requestSubmit();", true},
    };
    for (const bool escape : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (escape ? ", Escape" : ", the cover's Stop"));
            FlowRig rig;
            WebviewFlowPage page(rig.args);
            ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
            const QUrl dashboard = page.webPage().url();
            ASSERT_NO_FATAL_FAILURE(placeForm(page, "/heldpost?to=/result"));
            rig.sites.held = true;
            rig.sites.postHeld = true;
            page.webPage().runJavaScript(QString::fromLatin1(c.script));
            ASSERT_TRUE(QTest::qWaitFor([&] { return (c.form ? rig.sites.heldPosts : rig.sites.heldVisits) == 1; },
                                        kWaitLimit));
            ASSERT_TRUE(QTest::qWaitFor([&] { return coverShown(page); }, kWaitLimit)) << shown(page);
            now += std::chrono::seconds(5);
            if (escape)
                page.handleEscape();
            else
                tap(shownButton(page, "Stop"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
            QTest::qWait(1000);
            rig.sites.held = false;
            rig.sites.postHeld = false;
            EXPECT_EQ(failureShown(page), "") << shown(page);
            EXPECT_EQ(page.webPage().url(), dashboard) << shown(page);
            EXPECT_FALSE(backShown(page)) << shown(page);
            EXPECT_EQ(keptValue(page), "as it was");
            EXPECT_EQ(rig.sites.dashboardVisits, 1);
        }
    }
}

// A move within the dashboard's own document (a link to a part of it, its script's new fragment or
// pushState): no page leaves it, and it stays on screen as it is, with nothing over it.
TEST(WebviewFlowPage, AMoveWithinTheDashboardsDocumentKeepsItOnScreen)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* script; // run in the dashboard's document
    } cases[] = {
        {"a link to a part of it",
         "var a = document.createElement('a'); a.href = '#details'; document.body.appendChild(a); a.click();"},
        {"its script's fragment", "location.hash = 'details';"},
        {"its script's pushState", "history.pushState({}, '', location.href + '&tab=2');"},
        {"its script's pushState, then back", "history.pushState({}, '', location.href + '&tab=2'); history.back();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(keptValue(page), "as it was");
        page.webPage().runJavaScript(QString::fromLatin1(c.script));
        QTest::qWait(3000);
        EXPECT_EQ(page.webPage().url().path(), "/index.html") << shown(page);
        EXPECT_FALSE(backShown(page)) << shown(page);
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(keptValue(page), "as it was");
        EXPECT_EQ(pageBelow(page), nullptr);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The bank refuses a form of the dashboard's with a page of its own (an HTTP error with its page),
// at the form's address or, kept a POST by its redirect, at another: Retry, pressed twice, never
// sends the form again, and shows the dashboard the form was sent from, as it was, as Retry does
// over the bank's refusal at the dashboard's own address.
TEST(WebviewFlowPage, RetryOverTheBanksRefusalOfADashboardsFormShowsTheDashboard)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* action;
    } cases[] = {
        {"at the dashboard's own address", "/index.html"},
        {"at the form's address", "/pin"},
        {"at another, by a redirect that keeps the POST", "/hop?code=307&to=%2Fpin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.sites.postStatus = 403;
        rig.sites.postAnswersPage = true;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        ASSERT_NO_FATAL_FAILURE(placeForm(page, c.action));
        page.webPage().runJavaScript(QStringLiteral("document.forms[0].requestSubmit();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page) && !page.webPage().isLoading()
                                                 && page.webPage().url() != dashboard; }, kWaitLimit))
            << shown(page);
        QTest::qWait(500);
        const int posts = rig.sites.posts;
        ASSERT_NE(shownButton(page, "Retry"), nullptr) << shown(page);
        for (int press = 0; press < 2; ++press) {
            now += std::chrono::seconds(5);
            if (QAbstractButton* retry = shownButton(page, "Retry"))
                tap(retry);
            QTest::qWait(2000);
        }
        EXPECT_EQ(rig.sites.posts, posts) << shown(page);
        EXPECT_FALSE(coverShown(page)) << shown(page);
        EXPECT_EQ(page.webPage().url(), dashboard) << shown(page);
        EXPECT_EQ(keptValue(page), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The page over the dashboard that a form or the script of the dashboard's opened is a window of
// the dashboard's own: its script may close it (a "Close" of the bank's result page), which leads
// back to the dashboard as it was, as the page's other ways back do.
TEST(WebviewFlowPage, AWindowOfTheDashboardsThatItsScriptClosesShowsTheDashboard)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* script; // run in the dashboard's document
        const char* path;   // of the page over it
    } cases[] = {
        {"a form's answer",
         "var f = document.createElement('form'); f.action = '/result'; f.method = 'post';"
         " document.body.appendChild(f); f.requestSubmit();",
         "/result"},
        {"its script's window", "window.open('/help');", "/help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(expectTheWayBackByItselfShowsTheDashboard(c.script, c.path, "window.close();"));
    }
}

// Another site's server, which a link of the dashboard led to, sends the window on to the
// dashboard's address, and the bank answers it with its error page (down for a moment). Whoever
// loads that page again, Retry or the page's own reload, asks again for what another site led to:
// the bank's dashboard that comes then stays a page over the dashboard, which is kept as it was.
TEST(WebviewFlowPage, AnotherSitesLeadToTheDashboardsAddressHoldsAcrossItsReload)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const char* way : {"Retry", "its own reload"}) {
        SCOPED_TRACE(way);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        const std::string bare = rig.sites.trustedUrl("/index.html");
        ASSERT_NO_FATAL_FAILURE(placeLink(page, withParameter(rig.sites.foreignUrl("/bounce"), "to", bare).toStdString()));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(keptValue(page), "as it was");
        rig.sites.dashboardDown = true;
        rig.sites.dashboardDownWithPage = true;
        now += std::chrono::seconds(5);
        ASSERT_TRUE(clickLink(rig, page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "maintenance" && !page.webPage().isLoading(); },
                                    kWaitLimit))
            << shown(page);
        QTest::qWait(500);
        EXPECT_EQ(rig.sites.dashboardVisits, 2);
        ASSERT_NE(pageBelow(page), nullptr) << shown(page);
        rig.sites.dashboardDown = false;
        now += std::chrono::seconds(5);
        if (std::string_view(way) == "Retry") {
            ASSERT_NE(shownButton(page, "Retry"), nullptr) << shown(page);
            tap(shownButton(page, "Retry"));
        } else {
            page.webPage().runJavaScript(QStringLiteral("location.reload();"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "dashboard" && !page.webPage().isLoading(); },
                                    kWaitLimit))
            << shown(page);
        QTest::qWait(500);
        EXPECT_EQ(rig.sites.dashboardVisits, 3);
        EXPECT_NE(pageBelow(page), nullptr) << shown(page);
        EXPECT_TRUE(backShown(page)) << shown(page);
        now += std::chrono::seconds(5);
        page.handleEscape();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard && !backShown(page); }, 10000))
            << shown(page);
        EXPECT_EQ(keptValue(page), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 3);
    }
}

// A page of a window of the dashboard's (its form's answer, its script's window) whose script never
// ends: the user leaves it, and the dashboard below answers as it did. Not so yet: the engine
// opens such a window in the renderer of the document that opened it, the dashboard's, so that
// its endless script holds the dashboard's document too (and ending that renderer would end the
// dashboard). Only a window opened without an opener gets a renderer of its own, and this engine
// cannot send a form into one (its forms know no "rel"); its script's windows keep their opener.
TEST(WebviewFlowPage, DISABLED_AWindowOfTheDashboardsThatHangsLeavesTheDashboardAnswering)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* script; // run in the dashboard's document
        const char* path;   // of the page over it
    } cases[] = {
        {"a form's answer",
         "var f = document.createElement('form'); f.action = '/result'; f.method = 'post';"
         " document.body.appendChild(f); f.requestSubmit();",
         "/result"},
        {"its script's window", "window.open('/help');", "/help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(keptValue(page), "as it was");
        page.webPage().runJavaScript(QString::fromLatin1(c.script));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded(page, c.path) && backShown(page); }, kWaitLimit)) << shown(page);
        QTest::qWait(500);
        ASSERT_NO_FATAL_FAILURE(hangSoon(page, rig.sites));
        now += std::chrono::seconds(5);
        QTest::keyClick(inThePage(page), Qt::Key_A);
        rig.clock.advance(PageLoad::kUnresponsiveTimeout + std::chrono::seconds(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).contains("notResponding"); }, kWaitLimit))
            << shown(page);
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard && !backShown(page); }, 10000))
            << shown(page);
        EXPECT_EQ(keptValue(page, 5000), "as it was") << shown(page);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

} // namespace
} // namespace webview_flow::test
