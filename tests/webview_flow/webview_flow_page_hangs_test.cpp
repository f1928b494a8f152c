// Pages that hang: loads that get no answer and their time-outs, documents that stop answering,
// renderers that stall or go, and Stop over all of them.

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

// A form posted to a server that takes it and never answers: the page waits the time a bank
// login waits, no longer, and then says there was no answer, with Retry and the way back.
// The server may have taken the form: Retry and the way back each bring the form back,
// empty, with a GET, for the user to send again or not; neither sends it again.
TEST(WebviewFlowPage, AFormPostThatGetsNoAnswerEndsInOurMessageAfterTheTimeOut)
{
    const struct
    {
        const char* name;
        bool signedIn; // the dashboard's change-PIN form, else the sign-in form
    } cases[] = {{"the sign-in form", false}, {"the change-PIN form", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HangingSite hanging;
        ASSERT_GT(hanging.port, 0);
        FlowRig rig;
        const std::string to = "to=" + hanging.url("/signin");
        const QString form = c.signedIn ? "/pin" : "/signin";
        rig.args.authUrl = rig.sites.trustedUrl("/signin?" + (c.signedIn ? "" : to));
        rig.args.changePinUrl = rig.sites.trustedUrl("/pin?t={access_token}&" + (c.signedIn ? to : ""));
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/signin"));
        if (c.signedIn) {
            signInThroughTheRedirect(rig, page);
            page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
            ASSERT_TRUE(loaded(page, form));
        }
        const QString wayBack = c.signedIn ? "To the dashboard" : "To sign-in";
        for (const QString& way : {QStringLiteral("Retry"), wayBack}) {
            SCOPED_TRACE(way.toStdString());
            const int sent = hanging.posts + 1;
            ASSERT_EQ(fieldValue(page), "");
            sendForm(page);
            ASSERT_TRUE(waitingFor(page, hanging.posts, sent));
            // short of the time-out the page still waits
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout - std::chrono::seconds(1));
            QTest::qWait(200);
            EXPECT_TRUE(page.webPage().isLoading());
            EXPECT_EQ(failureShown(page), "");
            rig.clock.advance(std::chrono::seconds(1));
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
            EXPECT_FALSE(page.webPage().isLoading());
            EXPECT_FALSE(page.isLoaderShown());
            ASSERT_NE(shownButton(page, "Retry"), nullptr);
            ASSERT_NE(shownButton(page, wayBack), nullptr);
            tap(shownButton(page, way));
            const QString to = way == "Retry" ? form : c.signedIn ? QStringLiteral("/index.html") : form;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return failureShown(page).isEmpty() && !page.webPage().isLoading()
                           && page.webPage().url().path() == to;
                },
                kWaitLimit));
            if (to != form) {
                page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
                ASSERT_TRUE(loaded(page, form));
            }
            EXPECT_EQ(hanging.posts, sent);
        }
    }
}

// A page that gets no answer gives way to our message after the same time: the sign-in page
// at the start (Retry only: nothing lies behind it), and a page opened from the dashboard,
// whose way back leaves the dashboard as it still is on screen, without loading it again.
// Retry asks for the page again.
TEST(WebviewFlowPage, APageThatGetsNoAnswerEndsInOurMessageAfterTheTimeOut)
{
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    {
        FlowRig rig;
        rig.args.authUrl = hanging.url("/login");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(waitingFor(page, hanging.gets, 1));
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
        EXPECT_EQ(shownButton(page, "To sign-in"), nullptr);
        EXPECT_EQ(shownButton(page, "Log out"), nullptr);
        EXPECT_FALSE(backShown(page));
        tap(shownButton(page, "Retry"));
        ASSERT_TRUE(waitingFor(page, hanging.gets, 2));
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
    }

    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    const int visits = rig.sites.dashboardVisits;
    page.webPage().load(QUrl(QString::fromStdString(hanging.url("/help"))));
    ASSERT_TRUE(waitingFor(page, hanging.gets, 3));
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
    EXPECT_TRUE(backShown(page));
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(waitingFor(page, hanging.gets, 4));
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
    tap(shownButton(page, "To the dashboard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    EXPECT_FALSE(page.webPage().isLoading());
    EXPECT_EQ(page.webPage().shownUrl().path(), "/index.html");
    EXPECT_EQ(page.webPage().title(), "dashboard");
    EXPECT_FALSE(backShown(page));
    EXPECT_EQ(rig.sites.dashboardVisits, visits);
}

// The sign-in page's document kept busy for `milliseconds` by its own script, as a heavy page is:
// the engine ends the form's load as the server's redirect comes, and the document's word on it
// comes once the script is done.
void keepDocumentBusy(WebviewFlowPage& page, int milliseconds)
{
    page.webPage().runJavaScript(
        QStringLiteral("setTimeout(function () { var t = Date.now(); while (Date.now() - t < %1) {} }, 0);")
            .arg(milliseconds));
    QTest::qWait(300);
}

// The sign-in page's document kept busy until the test lets it go, however long the test's steps
// take meanwhile on a busy machine: its script waits for a request of its own to "/held", which
// the server answers once `rig.sites.held` is false again.
void holdDocument(WebviewFlowPage& page, FlowRig& rig)
{
    rig.sites.held = true;
    const int visits = rig.sites.heldVisits;
    page.webPage().runJavaScript(QStringLiteral("setTimeout(function () { var x = new XMLHttpRequest();"
                                                " x.open('GET', '/held', false); x.send(); }, 0);"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldVisits == visits + 1; }, kWaitLimit));
}

// The sign-in form sent, the server's redirect to the redirect address come, and the sign-in
// page's document, busy (by `makeBusy`), yet to say whether that redirect answered its form.
void untilTheDocumentsWord(WebviewFlowPage& page, FlowRig& rig, const std::function<void()>& makeBusy,
                           const char* meanwhile = "")
{
    rig.sites.postHeld = true;
    const int posts = rig.sites.heldPosts;
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == posts + 1; }, kWaitLimit));
    page.webPage().runJavaScript(QString::fromLatin1(meanwhile));
    makeBusy();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.sites.postHeld = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit)); // the server's answer came
}

// The same, the document busy for `busyMilliseconds` by its own script.
void untilTheDocumentsWord(WebviewFlowPage& page, FlowRig& rig, int busyMilliseconds, const char* meanwhile = "")
{
    untilTheDocumentsWord(page, rig, [&] { keepDocumentBusy(page, busyMilliseconds); }, meanwhile);
}

// The same, the document held busy (holdDocument) until the test sets `rig.sites.held` false.
void untilTheDocumentsWordHeld(WebviewFlowPage& page, FlowRig& rig)
{
    untilTheDocumentsWord(page, rig, [&] { holdDocument(page, rig); });
}

// The server's redirect that answers the sign-in form is reported once the page's document says
// it still stands where the form left it, which a busy document says late, after the engine
// ended the form's load. The cover of the form's sending stays meanwhile: nothing under it can
// be pressed (a second press would send the form again, a second sign-in). The page does not
// move under the cover either, where it takes its form's address in place while the form is
// out (its back bar comes once the wait is over).
TEST(WebviewFlowPage, TheSignInWaitsUnderItsCoverForTheDocumentsWordOnTheServersRedirect)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        const char* meanwhile; // the page's script while the form is out
    } cases[] = {
        {"a busy document", ""},
        {"the form's address taken in place", "history.pushState(null, '', document.forms[0].action);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.args.authUrl = heldSignIn(rig);
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/signin"));
        QSignalSpy reported(&page.webPage(), &FlowWebPage::iamRedirect);
        auto* view = page.findChild<QWebEngineView*>();
        const int top = view->mapTo(&page, QPoint()).y();
        ASSERT_FALSE(backShown(page));

        rig.sites.postHeld = true;
        sendForm(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == 1; }, kWaitLimit));
        page.webPage().runJavaScript(QString::fromLatin1(c.meanwhile));
        holdDocument(page, rig);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_EQ(view->mapTo(&page, QPoint()).y(), top);
        rig.sites.postHeld = false;
        QTest::qWait(500); // the server's redirect came (the document, held, cannot give its word meanwhile)
        ASSERT_TRUE(reported.isEmpty());
        EXPECT_TRUE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_EQ(view->mapTo(&page, QPoint()).y(), top);
        // a press where the form's button lies, and Enter
        now += std::chrono::seconds(1);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(30, page.height() - 30));
        if (QWidget* focused = QApplication::focusWidget())
            QTest::keyClick(focused, Qt::Key_Return);
        rig.sites.held = false; // the document is done, and gives its word
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, kWaitLimit));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
        QTest::qWait(1000); // a second sending would be answered by now
        EXPECT_EQ(rig.sites.heldPosts, 1);
        EXPECT_EQ(reported.size(), 1);
        EXPECT_EQ(failureShown(page), "");
    }
}

// Wherever the page's renderer goes, or its document stops answering, the page says that the
// page stopped working, with Retry, which loads the sign-in page afresh, and the way back where
// there is one; the message takes the keyboard. A redirect the server sent before the renderer
// went is never reported on the word of no document, nor once the page gave its document up.
TEST(WebviewFlowPage, ARendererThatGoesOrStallsLeavesOurMessageAndAWayOn)
{
    enum class Moment
    {
        pageLoaded,
        formOut,
        beforeTheDocumentsWord,
        documentStalled,
        underTheCover,
        overOurMessage,
        overUnreachable,
    };
    const struct
    {
        const char* name;
        Moment moment;
        bool wayBack; // besides Retry
    } cases[] = {
        {"the sign-in page loaded", Moment::pageLoaded, false},
        {"its form out", Moment::formOut, true},
        {"the server's redirect come, before the document's word", Moment::beforeTheDocumentsWord, true},
        {"the document stalled after the server's redirect", Moment::documentStalled, true},
        {"a page's load under the cover", Moment::underTheCover, true},
        {"our message over the page", Moment::overOurMessage, true},
        {"our message for a server that cannot be reached", Moment::overUnreachable, true},
    };
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    QSignalSpy reported(&page.webPage(), &FlowWebPage::iamRedirect);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loaded(page, "/signin"));
        ASSERT_EQ(failureShown(page), "");
        switch (c.moment) {
        case Moment::pageLoaded:
            killRenderer(page);
            break;
        case Moment::formOut:
            rig.sites.postHeld = true;
            sendForm(page);
            ASSERT_TRUE(waitingFor(page, rig.sites.heldPosts, rig.sites.heldPosts + 1));
            killRenderer(page);
            break;
        case Moment::beforeTheDocumentsWord:
            untilTheDocumentsWord(page, rig, 20000);
            killRenderer(page);
            break;
        case Moment::documentStalled:
            untilTheDocumentsWordHeld(page, rig); // its word comes once `held` is let go below
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout - std::chrono::seconds(1));
            QTest::qWait(200);
            EXPECT_EQ(failureShown(page), "");
            rig.clock.advance(std::chrono::seconds(1));
            break;
        case Moment::underTheCover:
            rig.sites.held = true;
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held"))));
            ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, rig.sites.heldVisits + 1));
            ASSERT_TRUE(coverShown(page));
            killRenderer(page);
            break;
        case Moment::overOurMessage:
            // a page that got no answer: the message offers the sign-in page still behind it
            rig.sites.held = true;
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held"))));
            ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, rig.sites.heldVisits + 1));
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
            // the document answers, however long that takes: the server is late
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
            rig.clock.advance(kQuestionTime); // the question's time, over, ends nothing
            ASSERT_EQ(failureShown(page), "noAnswer 0");
            killRenderer(page);
            break;
        case Moment::overUnreachable:
            page.webPage().load(QUrl(QStringLiteral("http://127.0.0.1:%1/help").arg(test::closedPort())));
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
            killRenderer(page);
            break;
        }
        // a message that stands for a failed load keeps what it says when the page behind it goes
        const QString said = c.moment == Moment::overOurMessage    ? QStringLiteral("noAnswer 0")
                             : c.moment == Moment::overUnreachable ? QStringLiteral("unreachable 0")
                                                                   : QStringLiteral("pageStopped 0");
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == said; }, kWaitLimit));
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(page.isLoaderShown());
        QAbstractButton* retry = shownButton(page, "Retry");
        ASSERT_NE(retry, nullptr);
        EXPECT_TRUE(retry->hasFocus());
        QAbstractButton* back = shownButton(page, "To sign-in");
        EXPECT_EQ(back != nullptr, c.wayBack);
        // what the server or the document says late ends nothing
        rig.sites.held = false;
        rig.sites.postHeld = false;
        QTest::qWait(c.moment == Moment::documentStalled ? kQuietWindow : 300); // the document's word comes once let go
        EXPECT_TRUE(reported.isEmpty());
        EXPECT_EQ(failureShown(page), said);
        // Retry, or the way back where there is one (never the page the renderer left behind)
        tap(back != nullptr && c.moment != Moment::formOut ? back : retry);
        ASSERT_TRUE(loaded(page, "/signin"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
        EXPECT_EQ(fieldValue(page), "");
    }
    // the page works as before: the sign-in form is sent and the server's redirect reported
    const int posts = rig.sites.heldPosts;
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, kWaitLimit));
    EXPECT_EQ(rig.sites.heldPosts, posts + 1);
}

// Signed in, the page's renderer goes as the dashboard's first load is under the white cover, on
// the dashboard loaded, and on the change-PIN page: our message each time. The dashboard's address
// holds the one-time password of the sign-in, which went out with its request: it is never asked
// for again, so the message offers no Retry, only Log out (a new sign-in), and says so. From the
// change-PIN page the way back leads to the dashboard (Escape twice, once).
TEST(WebviewFlowPage, ARendererThatGoesOnTheDashboardLeavesOurMessageAndAWayOn)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const auto neverAskedAgain = [&](WebviewFlowPage& page, FlowRig& rig, const std::atomic<int>& visits) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0\n\nsign in again"; }, kWaitLimit));
        EXPECT_FALSE(page.isLoaderShown());
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_EQ(shownButton(page, "Retry"), nullptr);
        QAbstractButton* logout = shownButton(page, "Log out");
        ASSERT_NE(logout, nullptr);
        EXPECT_TRUE(logout->hasFocus());
        const int before = visits;
        now += std::chrono::seconds(5);
        page.handleEscape();
        QTest::qWait(1000);
        EXPECT_EQ(visits, before);
        const int logouts = rig.logouts;
        tap(logout);
        EXPECT_EQ(rig.logouts, logouts + 1);
    };
    {
        SCOPED_TRACE("the dashboard's first load, under its white cover");
        FlowRig rig;
        rig.args.dashboardUrl = rig.sites.trustedUrl("/held#index.html?type=oneshot&loginotp={otp}&userId={userId}");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        QSignalSpy reported(&page.webPage(), &FlowWebPage::iamRedirect);
        rig.sites.held = true;
        const std::string redirect = rig.redirectUri + "#access_token=" + testTokenFor("demobank", "10004") + "&code=c9";
        page.webPage().load(QUrl(QString::fromStdString(redirect)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, kWaitLimit));
        ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.isLoaderShown(); }, kWaitLimit));
        killRenderer(page);
        rig.sites.held = false;
        neverAskedAgain(page, rig, rig.sites.heldVisits);
        EXPECT_EQ(rig.sites.heldVisits, 1);
    }
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    ASSERT_EQ(rig.sites.dashboardVisits, 1);
    {
        SCOPED_TRACE("the dashboard loaded");
        killRenderer(page);
        neverAskedAgain(page, rig, rig.sites.dashboardVisits);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
    // the change-PIN page: Escape twice leads back to the dashboard once
    SCOPED_TRACE("the change-PIN page");
    FlowRig second;
    WebviewFlowPage pin(second.args);
    ASSERT_TRUE(shownActive(pin));
    ASSERT_TRUE(loaded(pin, "/login"));
    signInThroughTheRedirect(second, pin);
    ASSERT_TRUE(loaded(pin, "/index.html"));
    now += std::chrono::seconds(5);
    pin.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(pin, "/pin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(pin); }, kWaitLimit));
    killRenderer(pin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(pin) == "pageStopped 0"; }, kWaitLimit));
    EXPECT_TRUE(backShown(pin));
    EXPECT_NE(shownButton(pin, "Retry"), nullptr);
    now += std::chrono::seconds(5);
    pin.handleEscape();
    pin.handleEscape();
    ASSERT_TRUE(loaded(pin, "/index.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(pin).isEmpty(); }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backShown(pin); }, kWaitLimit));
    EXPECT_FALSE(coverShown(pin));
}

// Sends the form on screen with its submit event, as the user's press does (submit() skips it).
void requestSubmit(WebviewFlowPage& page)
{
    page.webPage().runJavaScript(
        QStringLiteral("document.getElementById('field').value = '1234'; document.forms[0].requestSubmit();"));
}

// A page whose own script never ends (or ends only long after) holds its renderer, and with it
// every page of its site that would come after it. Retry and every way back lead on all the same
// within a few seconds: the document is asked first, and where it does not answer its renderer
// is ended and the page loaded afresh. The load it held is never the server's fault.
TEST(WebviewFlowPage, APageWhoseScriptNeverEndsCanAlwaysBeLeft)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    enum class Press
    {
        retry,
        wayBack,
        escape,
        backBar
    };
    const struct
    {
        const char* name;
        const char* script; // started by the sign-in form's submit handler, or by the page loaded
        bool formOut;       // the sign-in form went, and the server's redirect came; else a page off home hangs
        Press press;
    } cases[] = {
        {"an endless script once the form went, Retry", "for (;;) {}", true, Press::retry},
        {"an endless script once the form went, the way back", "for (;;) {}", true, Press::wayBack},
        {"a script that ends 20 s later, once the form went, Escape",
         "var t = Date.now(); while (Date.now() - t < 20000) {}", true, Press::escape},
        {"an endless script of a page off home, its back bar", "for (;;) {}", false, Press::backBar},
        {"an endless script of a page off home, Escape", "for (;;) {}", false, Press::escape},
    };
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    QSignalSpy reported(&page.webPage(), &FlowWebPage::iamRedirect);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loaded(page, "/signin"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
        if (c.formOut) {
            page.webPage().runJavaScript(QStringLiteral("document.forms[0].addEventListener('submit', function () {"
                                                        " setTimeout(function () { %1 }, 500); });")
                                             .arg(QString::fromStdString(sayingItRuns(c.script))));
            const int posts = rig.sites.heldPosts;
            const int ran = rig.sites.scriptsRan;
            rig.sites.postHeld = true;
            requestSubmit(page);
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == posts + 1; }, kWaitLimit));
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan == ran + 1; }, kWaitLimit)); // the page's script runs
            rig.sites.postHeld = false;
            QTest::qWait(1000); // the server's redirect came; the document gives no word on it
            EXPECT_TRUE(coverShown(page));
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
            QTest::qWait(300);
            rig.clock.advance(kQuestionTime);
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
        } else {
            const int ran = rig.sites.scriptsRan;
            page.webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", sayingItRuns(c.script)}, {"ms", "300"}}));
            ASSERT_TRUE(loaded(page, "/box"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan == ran + 1; }, kWaitLimit)); // its script runs
        }
        now += std::chrono::seconds(5);
        switch (c.press) {
        case Press::retry:
            tap(shownButton(page, "Retry"));
            break;
        case Press::wayBack:
            tap(shownButton(page, "To sign-in"));
            break;
        case Press::escape:
            page.handleEscape();
            break;
        case Press::backBar:
            QTest::mouseClick(backControl(page), Qt::LeftButton);
            break;
        }
        QTest::qWait(300);
        rig.clock.advance(kQuestionTime); // the document did not answer its question
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page.webPage().url().path() == "/signin" && !page.webPage().isLoading(); }, kWaitLimit));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
        EXPECT_EQ(fieldValue(page), "");
    }
    EXPECT_TRUE(reported.isEmpty());
    // the page works as before: the sign-in form is sent and the server's redirect reported
    sendForm(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported.size() == 1; }, kWaitLimit));
}

// Escape over our message for a page whose document went silent: the sign-in page comes afresh,
// with nothing over it (the press guard's clock `now` moved on, so it is a press of its own).
void escapeToTheSignInPage(WebviewFlowPage& page, FlowRig& rig, std::chrono::milliseconds& now)
{
    now += std::chrono::seconds(5);
    page.handleEscape();
    QTest::qWait(300);
    rig.clock.advance(kQuestionTime);
    EXPECT_TRUE(loaded(page, "/login"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
}

// A load that the page's own renderer holds, its script never ending after the page sent itself
// on, gets no word from the server: after the page's time without an answer the document is
// asked, and where it does not answer either the message says that the page stopped working,
// never that the server did not answer; Retry leads on. One whose server is silent, the document
// answering, is the server's.
TEST(WebviewFlowPage, ALoadHeldByThePagesOwnScriptIsNeverTheServersFault)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const struct
    {
        const char* name;
        std::string script;
        const char* said;
        bool documentAnswers; // the page's question, asked once the load's time is over
    } cases[] = {
        {"the page's script never ends after it sent the window on",
         "location.href = '/help'; for (;;) {}", "pageStopped 0", false},
        {"the server never answers", "location.href = " + nlohmann::json(rig.sites.trustedUrl("/held")).dump() + ";",
         "noAnswer 0", true},
    };
    // the paths of the loads the engine says have started
    QStringList started;
    recordStarts(page, started);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.sites.held = true;
        started.clear();
        page.webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", c.script}, {"ms", "300"}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return coverShown(page); }, kWaitLimit));
        // the page's script sent the window on (and, where it never ends, runs on)
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() > 1 && started.back() != "/box"; }, kWaitLimit));
        QTest::qWait(300);
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        if (c.documentAnswers) // its answer comes before the question's time is over, however slowly
            EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == c.said; }, kWaitLimit));
        else
            QTest::qWait(300);
        rig.clock.advance(kQuestionTime);
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == c.said; }, kWaitLimit));
        rig.sites.held = false;
        escapeToTheSignInPage(page, rig, now);
    }
}

// A load that the page's own renderer holds, its script never ending after it sent the page on,
// stopped by Escape: the engine may go on saying that it loads, and the page, at rest again, stands
// over a document that no longer answers. The stop is a press of the user like any other: the
// document is asked, and where it does not answer our message says that the page stopped working;
// its way back leads on.
TEST(WebviewFlowPage, AStopOverAPageThatStoppedAnsweringEndsInOurMessage)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QStringList started;
    recordStarts(page, started);
    page.webPage().load(
        boxPage(rig.sites.trustedUrl("/box"), {{"js", sayingItRuns("location.href = '/help'; for (;;) {}")}, {"ms", "300"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan == 1; }, kWaitLimit)); // its script runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() > 1 && started.back() == "/help"; }, kWaitLimit));
    ASSERT_TRUE(coverShown(page));
    now += std::chrono::seconds(5);
    page.handleEscape(); // Stop: the cover goes at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
    EXPECT_FALSE(page.pageLoad().waiting());
    QTest::qWait(300);
    rig.clock.advance(kQuestionTime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "notResponding 0"; }, kWaitLimit));
    EXPECT_NE(shownButton(page, "Retry"), nullptr);
    escapeToTheSignInPage(page, rig, now);
}

// A question to the document left pending when the renderer went (its answer and its time-out)
// belongs to nothing that comes after: Retry's load, in a new renderer, has its whole time.
TEST(WebviewFlowPage, AQuestionLeftByARendererThatWentEndsNoLaterLoad)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    rig.sites.held = true;
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", "location.href = '/held'; for (;;) {}"}, {"ms", "300"}}));
    ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
    QTest::qWait(500);
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout); // the document is asked; it does not answer
    QTest::qWait(300);
    ASSERT_TRUE(coverShown(page));
    killRenderer(page); // by others, while the question is pending
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldVisits >= 2 && page.webPage().isLoading(); }, kWaitLimit));
    ASSERT_TRUE(coverShown(page));
    rig.clock.advance(kQuestionTime); // Retry's load is 5 s old: it goes on under its cover
    QTest::qWait(500);
    EXPECT_TRUE(coverShown(page));
    EXPECT_TRUE(page.webPage().isLoading());
}

// Our message for a load asked for that never started (its renderer, ended, never went) stands for
// that load: Retry asks it again, also after a Retry stopped by Escape.
TEST(WebviewFlowPage, RetryOverALoadThatNeverStartedAsksForThatLoad)
{
    for (const bool stoppedOnce : {false, true}) {
        SCOPED_TRACE(stoppedOnce ? "Retry, Escape, Retry" : "Retry");
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.authUrl = rig.sites.trustedUrl("/held");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/held"));
        page.webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", sayingItRuns("for (;;) {}")}, {"ms", "300"}}));
        ASSERT_TRUE(loaded(page, "/box"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan == 1; }, kWaitLimit)); // its script runs
        now += std::chrono::seconds(5);
        page.handleEscape(); // the way back to the sign-in page: the document is asked first
        QTest::qWait(300);
        // the document is silent and its renderer ended, which is not over before the load's time is
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0" && !coverShown(page); }, kWaitLimit));
        QTest::qWait(500); // the renderer went meanwhile
        const int visits = rig.sites.heldVisits;
        if (stoppedOnce) {
            // Retry, stopped by Escape before its load started
            now += std::chrono::seconds(5);
            tap(shownButton(page, "Retry"));
            now += std::chrono::seconds(5);
            page.handleEscape();
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0" && !coverShown(page); }, kWaitLimit));
            QTest::qWait(500);
        }
        // Retry: the sign-in page the message stands for
        now += std::chrono::seconds(5);
        tap(shownButton(page, "Retry"));
        QTest::qWait(300);
        rig.clock.advance(kQuestionTime);
        EXPECT_TRUE(loaded(page, "/held")) << page.webPage().url().toString().toStdString();
        EXPECT_GT(rig.sites.heldVisits, visits);
    }
}

// The page closed while its document is asked, while its renderer is being ended, or once it was.
TEST(WebviewFlowPage, APageClosedWhileItsDocumentIsAskedOrItsRendererEndsLeavesNothing)
{
    for (int moment = 0; moment < 3; ++moment) {
        SCOPED_TRACE(moment);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        auto page = std::make_unique<WebviewFlowPage>(rig.args);
        ASSERT_TRUE(shownActive(*page));
        ASSERT_TRUE(loaded(*page, "/login"));
        page->webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", sayingItRuns("for (;;) {}")}, {"ms", "300"}}));
        ASSERT_TRUE(loaded(*page, "/box"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan == 1; }, kWaitLimit)); // its script runs
        now += std::chrono::seconds(5);
        page->handleEscape();
        if (moment >= 1)
            rig.clock.advance(kQuestionTime); // its renderer is being ended
        if (moment == 2)
            QTest::qWait(50);
        page.reset();
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        QTest::qWait(500);
    }
}

// A load of a configured site's page stopped on its way leaves the page it started from, here
// another site's: that page is still the one whose calls the script handlers judge, and it gets
// no answer, whatever address the engine keeps in view for the load that never came.
TEST(WebviewFlowPage, AStoppedLoadOfAConfiguredPageLendsItsOriginToNoOtherPage)
{
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    FlowRig rig;
    rig.args.changePinUrl = hanging.url("/pin?t={access_token}"); // the hanging site is a configured one
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.foreignUrl("/ad"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "answered undefined"; }, kWaitLimit));
    const int logouts = rig.logouts;

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        page.webPage().load(QUrl(QString::fromStdString(hanging.url("/pin"))));
        ASSERT_TRUE(waitingFor(page, hanging.gets, attempt + 1));
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(page.webPage().shownUrl().port(), rig.sites.foreignPort);
        page.webPage().runJavaScript(QStringLiteral("document.title = 'asking'; go();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title().startsWith("answered"); }, kWaitLimit));
        EXPECT_EQ(page.webPage().title(), "answered undefined");
        EXPECT_EQ(rig.logouts, logouts);
    }

    // Back on the sign-in page, a stopped load, then the sign-in page's link to another site's
    // page whose load never ends: that page runs its scripts meanwhile, and its call to log the
    // user out gets no answer.
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
    ASSERT_TRUE(loaded(page, "/login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "answered null"; }, kWaitLimit));
    page.webPage().load(QUrl(QString::fromStdString(hanging.url("/pin"))));
    ASSERT_TRUE(waitingFor(page, hanging.gets, 3));
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    ASSERT_EQ(page.webPage().shownUrl().path(), "/login");
    const int signedOut = rig.logouts;
    const QString slow = withParameter(rig.sites.foreignUrl("/slow"), "img", hanging.url("/picture.png"));
    page.webPage().runJavaScript(QStringLiteral("location.href = '%1';").arg(slow));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page.webPage().url().port() == rig.sites.foreignPort
                   && page.webPage().title().startsWith("answered");
        },
        kWaitLimit));
    EXPECT_TRUE(page.webPage().isLoading());
    EXPECT_EQ(page.webPage().title(), "answered undefined");
    EXPECT_EQ(rig.logouts, signedOut);
}

// A page at rest that stops answering (its script never ends, nothing loading) never holds the
// user: a press in or over it that its document has not answered within a few seconds brings
// our message that the page stopped working, with Retry (the page afresh, in a new renderer)
// and, once signed in, Log out, which always works. A page busy for a moment at each press, as
// the user types, is left alone.
TEST(WebviewFlowPage, APageAtRestThatStopsAnsweringIsNoticedAtTheUsersPress)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    {
        SCOPED_TRACE("busy for a moment at each key");
        page.webPage().runJavaScript(QStringLiteral(
            "document.addEventListener('keydown', function () { var t = Date.now(); while (Date.now() - t < 1500) {} });"));
        for (int key = 0; key < 3; ++key) {
            QTest::keyClick(inThePage(page), Qt::Key_A);
            EXPECT_TRUE(QTest::qWaitFor([&] { return page.pageLoad().state() == PageLoad::State::atRest; }, kWaitLimit));
            rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
        }
        EXPECT_EQ(failureShown(page), "");
    }
    {
        SCOPED_TRACE("the sign-in page stops answering: a key");
        hangSoon(page, rig.sites);
        QTest::keyClick(inThePage(page), Qt::Key_B);
        QTest::qWait(300);
        EXPECT_EQ(failureShown(page), ""); // a few seconds first
        rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "notResponding 0"; }, kWaitLimit));
        EXPECT_NE(shownButton(page, "Wait"), nullptr);
        EXPECT_EQ(shownButton(page, "Log out"), nullptr);
        now += std::chrono::seconds(5);
        tap(shownButton(page, "Retry"));
        ASSERT_TRUE(loaded(page, "/login"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
    }
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    {
        SCOPED_TRACE("signed in, the change-PIN page stops answering: a click on it");
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(loaded(page, "/pin"));
        hangSoon(page, rig.sites);
        now += std::chrono::seconds(5);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(200, page.height() / 2));
        QTest::qWait(300);
        rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "notResponding 0"; }, kWaitLimit));
        EXPECT_NE(shownButton(page, "Wait"), nullptr);
        EXPECT_NE(shownButton(page, "Retry"), nullptr);
        EXPECT_NE(shownButton(page, "To the dashboard"), nullptr);
        EXPECT_NE(shownButton(page, "Log out"), nullptr);
        // the dashboard kept below change PIN comes back as it was: the bank is asked nothing
        const int visits = rig.sites.dashboardVisits;
        now += std::chrono::seconds(5);
        tap(shownButton(page, "To the dashboard"));
        ASSERT_TRUE(loaded(page, "/index.html"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
        QTest::qWait(300);
        EXPECT_EQ(rig.sites.dashboardVisits, visits);
        EXPECT_EQ(page.webPage().title(), "dashboard");
    }
    {
        SCOPED_TRACE("signed in, the dashboard stops answering: Escape");
        hangSoon(page, rig.sites);
        now += std::chrono::seconds(5);
        page.handleEscape();
        QTest::qWait(300);
        rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).startsWith("notResponding 0"); }, kWaitLimit));
        QAbstractButton* logout = shownButton(page, "Log out");
        ASSERT_NE(logout, nullptr);
        const int logouts = rig.logouts;
        now += std::chrono::seconds(5);
        tap(logout);
        EXPECT_EQ(rig.logouts, logouts + 1);
    }
}

// Escape under the cover once the server's redirect answered the sign-in form, while the page's
// document is still busy with it, says that the server had answered, never that the user
// stopped the loading before it did.
TEST(WebviewFlowPage, StoppingThePageAtWorkOnTheServersAnswerSaysTheServerAnswered)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    untilTheDocumentsWord(page, rig, 4000);
    ASSERT_TRUE(coverShown(page));
    now += std::chrono::seconds(5);
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "stoppedAnswered 0"; }, kWaitLimit));
    EXPECT_FALSE(coverShown(page));
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    QTest::qWait(300);
    rig.clock.advance(kQuestionTime);
    ASSERT_TRUE(loaded(page, "/signin"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
}

// The sign-in page's script runs away as the page is left for the web dashboard, once the
// sign-in was reported: the dashboard's one-time password went out, and our message that says
// so offers what it says (Log out), never Retry nor a way back to a page that is not there.
TEST(WebviewFlowPage, ASignInPageThatHangsAsItIsLeftLeavesLogOut)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    page.webPage().runJavaScript(
        QStringLiteral("addEventListener('pagehide', function () { for (;;) {} }); 0"));
    QTest::qWait(300);
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.dashboardVisits == 1; }, kWaitLimit));
    QTest::qWait(1000);
    for (int step = 0; step < 4 && failureShown(page).isEmpty(); ++step) {
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        QTest::qWait(500);
        rig.clock.advance(kQuestionTime);
        QTest::qWait(500);
    }
    if (failureShown(page).isEmpty()) {
        // the engine did not wait for the page's script: the dashboard came
        EXPECT_TRUE(loaded(page, "/index.html"));
        return;
    }
    QTest::qWait(1000); // the engine's word that the renderer and the load went
    EXPECT_TRUE(failureShown(page).endsWith("sign in again"));
    EXPECT_EQ(shownButton(page, "Retry"), nullptr);
    EXPECT_EQ(shownButton(page, "To the dashboard"), nullptr);
    ASSERT_NE(shownButton(page, "Log out"), nullptr);
    now += std::chrono::seconds(5);
    page.handleEscape();
    QTest::qWait(500);
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    const int logouts = rig.logouts;
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Log out"));
    EXPECT_EQ(rig.logouts, logouts + 1);
}

// Our message over a page at rest that stopped answering takes the keyboard: Enter waits. Once
// Retry's page came and the cover went, typing goes to the page again.
TEST(WebviewFlowPage, TheMessageOverAPageThatStoppedAnsweringTakesTheKeyboardAndGivesItBack)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inThePage(page)->hasFocus(); }, kWaitLimit));
    hangSoon(page, rig.sites);
    QTest::keyClick(inThePage(page), Qt::Key_B);
    QTest::qWait(300);
    rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "notResponding 0"; }, kWaitLimit));
    ASSERT_NE(shownButton(page, "Wait"), nullptr);
    EXPECT_TRUE(shownButton(page, "Wait")->hasFocus());
    ASSERT_NE(shownButton(page, "Retry"), nullptr);
    // Enter waits: the page again, as it was; still silent, our message again in a while
    now += std::chrono::seconds(5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    EXPECT_EQ(page.pageLoad().state(), PageLoad::State::probing);
    rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "notResponding 0"; }, kWaitLimit));
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(loaded(page, "/login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inThePage(page)->hasFocus(); }, kWaitLimit));
    page.webPage().runJavaScript(
        QStringLiteral("document.addEventListener('keydown', function (e) { document.title = 'typed ' + e.key; }); 0"));
    QTest::qWait(300);
    now += std::chrono::seconds(5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "typed x"; }, kWaitLimit)) << page.webPage().title().toStdString();
}

// The page closed while a press's question waits on a page that stopped answering, once our
// message said so (its renderer ending), and while Retry waits for that renderer's end: nothing
// of it acts afterwards.
TEST(WebviewFlowPage, APageClosedWhileAPressIsAskedOrItsMessageStandsLeavesNothing)
{
    for (int moment = 0; moment < 3; ++moment) {
        SCOPED_TRACE(moment);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        auto page = std::make_unique<WebviewFlowPage>(rig.args);
        ASSERT_TRUE(shownActive(*page));
        ASSERT_TRUE(loaded(*page, "/login"));
        hangSoon(*page, rig.sites);
        QTest::keyClick(inThePage(*page), Qt::Key_B);
        QTest::qWait(300);
        ASSERT_EQ(page->pageLoad().state(), PageLoad::State::probing);
        if (moment >= 1) {
            rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
            ASSERT_EQ(failureShown(*page), "notResponding 0");
        }
        if (moment == 2) {
            now += std::chrono::seconds(5);
            tap(shownButton(*page, "Retry"));
            ASSERT_TRUE(page->pageLoad().waiting());
        }
        const int logouts = rig.logouts;
        page.reset();
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        QTest::qWait(1000);
        EXPECT_EQ(rig.logouts, logouts);
    }
}

// Stop of a load over a page whose document answers (at once, or once busy for a while, or by
// a load of its own that the engine starts): no message, however the page's clock runs on.
TEST(WebviewFlowPage, AStopOverADocumentThatAnswersLeavesThePageAlone)
{
    enum class After { answers, busyAWhile, loadsOnItsOwn };
    const struct
    {
        const char* name;
        After after;
    } cases[] = {{"it answers", After::answers},
                 {"busy 2.5 s", After::busyAWhile},
                 {"the engine's own new load", After::loadsOnItsOwn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        rig.sites.held = true;
        if (c.after == After::loadsOnItsOwn)
            page.webPage().runJavaScript(QStringLiteral("setTimeout(function () { location.href = '/help'; }, 800);"));
        page.webPage().runJavaScript(QStringLiteral("location.href = '/held';"));
        ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
        ASSERT_TRUE(coverShown(page));
        if (c.after == After::busyAWhile)
            page.webPage().runJavaScript(
                QStringLiteral("setTimeout(function () { var t = Date.now(); while (Date.now() - t < 2500) {} }, 50);"));
        QTest::qWait(100);
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
        rig.sites.held = false;
        QTest::qWait(3000); // the busy document answers; the page's own load comes
        rig.clock.advance(kQuestionTime);
        QTest::qWait(500);
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(page.webPage().isRendererGone());
        if (c.after == After::loadsOnItsOwn)
            EXPECT_TRUE(loaded(page, "/help"));
        else
            EXPECT_TRUE(loaded(page, "/login"));
    }
}

// Stop, then at once the page closed while Stop's question is out, or the way back taken: nothing
// of the question is left (its answer, its time) to reach a page that went or the load that
// follows.
TEST(WebviewFlowPage, StopsQuestionEndsWithThePageAndWithTheWayBack)
{
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "the page closed" : "the way back");
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        auto page = std::make_unique<WebviewFlowPage>(rig.args);
        ASSERT_TRUE(shownActive(*page));
        ASSERT_TRUE(loaded(*page, "/login"));
        page->webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
        ASSERT_TRUE(loaded(*page, "/help"));
        rig.sites.held = true;
        page->webPage().runJavaScript(QStringLiteral("location.href = '/held';"));
        ASSERT_TRUE(waitingFor(*page, rig.sites.heldVisits, 1));
        keepDocumentBusy(*page, 1500); // Stop's question waits for the document
        now += std::chrono::seconds(5);
        page->handleEscape();
        ASSERT_FALSE(page->pageLoad().waiting());
        if (close) {
            page.reset();
            rig.clock.advance(kQuestionTime);
            QTest::qWait(2000);
            rig.sites.held = false;
            continue;
        }
        now += std::chrono::seconds(5);
        page->handleEscape(); // the way back, to the sign-in page
        rig.sites.held = false;
        QTest::qWait(2000);
        rig.clock.advance(kQuestionTime);
        QTest::qWait(300);
        EXPECT_EQ(failureShown(*page), "");
        EXPECT_FALSE(page->webPage().isRendererGone());
    }
}

// A page whose form sits in a frame of the page's own site (a sign-in box, a PIN pad), slow over
// each key while the user types on (a key every 150 ms, 0.7 s a key): the frame takes its keys one
// by one, so the page is at work, and is never taken for one that stopped answering.
// Not so yet: only the main frame's document says that it took a key (our script runs in the main
// frame alone); the message comes, with Wait, which keeps the page.
TEST(WebviewFlowPage, DISABLED_APageSlowOverEachKeyInItsFrameIsLeftAloneWhileTheUserTypesOn)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    page.webPage().load(QUrl(withParameter(rig.sites.trustedUrl("/framed"), "src", rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/framed"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return valueOnScreen(page, QStringLiteral("String(!!(frames[0] && frames[0].document.getElementById('field')))"))
                   == "true";
        },
        kWaitLimit));
    ASSERT_EQ(valueOnScreen(page, QStringLiteral(
                                      "var d = frames[0].document; window.keysTaken = 0;"
                                      " d.addEventListener('keydown', function () { window.keysTaken++;"
                                      " var t = Date.now(); while (Date.now() - t < 700) {} });"
                                      " frames[0].focus(); d.getElementById('field').focus(); 'ready'")),
              "ready");
    const qint64 renderer = page.webPage().renderProcessPid();
    QTest::qWait(300);
    for (int key = 0; key < 60; ++key) { // 9 s of typing on the page's clock
        QTest::keyClick(inThePage(page), Qt::Key_A);
        QTest::qWait(150);
        rig.clock.advance(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(failureShown(page), "") << "keys the frame took: "
                                      << valueOnScreen(page, QStringLiteral("String(window.keysTaken)")).toStdString();
    EXPECT_EQ(page.webPage().renderProcessPid(), renderer);
}

} // namespace
} // namespace webview_flow::test

namespace webview_flow::test {
namespace {

// A page at rest that stays silent after the user's key is kept: our message says that it is not
// responding, with Wait, Retry and the way back; Wait shows the page again, and once the page
// answers, our message goes by itself. Its renderer is never ended on the clock.
TEST(WebviewFlowPage, APageThatDoesNotAnswerIsKeptAndOurMessageGoesWhenItAnswers)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const qint64 renderer = page.webPage().renderProcessPid();
    // busy for 6 s from a moment after the key
    const int ran = rig.sites.scriptsRan;
    page.webPage().runJavaScript(QString::fromStdString(
        "setTimeout(function () { " + sayingItRuns("var t = Date.now(); while (Date.now() - t < 6000) {}") + " }, 0); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan > ran; }, kWaitLimit));
    QTest::keyClick(inThePage(page), Qt::Key_B);
    QTest::qWait(100);
    rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "notResponding 0"; }, kWaitLimit));
    ASSERT_NE(shownButton(page, "Wait"), nullptr);
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Wait"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "notResponding 0"; }, kWaitLimit));
    // the page's script ends: it answers, and our message goes
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.pageLoad().state() == PageLoad::State::atRest; }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(page.webPage().renderProcessPid(), renderer);
    EXPECT_EQ(page.webPage().url().path(), "/login");
}

// A page that takes a while over each key, while the user types on (a key every 150 ms, 0.7 s a
// key): the page takes its keys one by one, and is never taken for one that stopped answering,
// however long the keys queued before a question keep it from coming.
TEST(WebviewFlowPage, APageSlowOverEachKeyIsLeftAloneWhileTheUserTypesOn)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const qint64 renderer = page.webPage().renderProcessPid();
    page.webPage().runJavaScript(QStringLiteral(
        "window.keysTaken = 0; document.addEventListener('keydown', function () {"
        " window.keysTaken++; var t = Date.now(); while (Date.now() - t < 700) {} }); 0"));
    QTest::qWait(300);
    for (int key = 0; key < 60; ++key) { // 9 s of typing on the page's clock
        QTest::keyClick(inThePage(page), Qt::Key_A);
        QTest::qWait(150);
        rig.clock.advance(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(page.webPage().renderProcessPid(), renderer);
    EXPECT_FALSE(page.webPage().isRendererGone());
}

// A page whose script never lets go (an endless chain of promise callbacks) and sends itself a
// key and a click every 150 ms meanwhile: the page's own events are none of the user's input,
// and the user's key, which the page never takes, gets our message that it is not responding.
TEST(WebviewFlowPage, APageThatSendsItselfKeysWhileItHangsIsNoticedAtTheUsersKey)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QTest::qWait(300);
    const int ran = rig.sites.scriptsRan;
    page.webPage().runJavaScript(QString::fromStdString(
        "setTimeout(function () { "
        + sayingItRuns("var last = 0; var spin = function () { var now = Date.now();"
                       " if (now - last >= 150) { last = now;"
                       " window.dispatchEvent(new KeyboardEvent('keydown', {key: 'a'}));"
                       " window.dispatchEvent(new MouseEvent('mousedown')); }"
                       " Promise.resolve().then(spin); }; spin();")
        + " }, 0); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan > ran; }, kWaitLimit));
    QTest::keyClick(inThePage(page), Qt::Key_B);
    for (int step = 0; step < 40; ++step) { // 6 s on the page's clock
        QTest::qWait(150);
        rig.clock.advance(std::chrono::milliseconds(150));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "notResponding 0"; }, kWaitLimit))
        << failureShown(page).toStdString();
}

// A document of the flow without the application's script (the engine created it without, as
// it was seen to once a renderer was ended): the page's own controls would call nothing there,
// so the user is not left on it: our message, whose Retry loads it afresh.
TEST(WebviewFlowPage, ADocumentWithoutTheApplicationsScriptGetsOurMessage)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QTest::qWait(500);
    EXPECT_EQ(failureShown(page), "");
    for (const char* name : {"appHandlers", "appBridge"}) {
        SCOPED_TRACE(name);
        const QList<QWebEngineScript> found = page.webPage().scripts().find(QString::fromLatin1(name));
        ASSERT_EQ(found.size(), 1);
        page.webPage().scripts().remove(found.front());
        page.webPage().triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
        page.webPage().scripts().insert(found.front());
        now += std::chrono::seconds(5);
        tap(shownButton(page, "Retry"));
        ASSERT_TRUE(loaded(page, "/login"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !coverShown(page); }, kWaitLimit));
        QTest::qWait(500);
        EXPECT_EQ(failureShown(page), "");
    }
    // a document that is no HTML page (a text, a picture) has nothing to call: it shows as it is
    for (const char* path : {"/plain", "/picture.svg"}) {
        SCOPED_TRACE(path);
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl(path))));
        ASSERT_TRUE(loaded(page, path));
        QTest::qWait(800);
        EXPECT_EQ(failureShown(page), "");
    }
}

// The sign-in page's script loops as the sign-in is reported: the dashboard's load goes in a page
// and renderer of its own, and the looping page is asked nothing. Every dashboard that comes has
// the application's script, and no message of ours.
TEST(WebviewFlowPage, TheDashboardAfterARendererEndedForItHasTheApplicationsScript)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        hangSoon(page, rig.sites);
        const std::string token = testTokenFor("demobank", "10004");
        rig.args.authBloc->add(ProcessUrlRedirection{rig.redirectUri + "#access_token=" + token + "&code=c9"});
        ASSERT_TRUE(loaded(page, "/index.html"));
        QVariant handlers;
        page.webPage().runJavaScript(QStringLiteral("typeof window.appHandlers"), QWebEngineScript::MainWorld,
                                     [&](const QVariant& answer) { handlers = answer; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return handlers.isValid(); }, kWaitLimit));
        EXPECT_EQ(handlers.toString(), "object");
        QTest::qWait(300);
        EXPECT_EQ(failureShown(page), "");
    }
}

// A page of the bank's that stops working, left with Escape: the sign-in page loads in a new
// renderer, asked for at the moment the engine tells of the old one's end. The engine loses the
// page's scripts for the new renderer of its frame now and then at that moment (seen in about one
// of ten rounds with the optimised build), and the frame stays without them for every later
// document, reloads too. Every sign-in page that comes has the application's script at once, no
// message of ours, and the page loaded next has it before its own script runs.
TEST(WebviewFlowPage, EveryPageLoadedAsARendererEndsHasTheApplicationsScript)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    // (none where the document goes meanwhile: a page that came without it is loaded afresh)
    const auto ask = [&](const char* script) {
        auto answer = std::make_shared<QVariant>();
        page.webPage().runJavaScript(QString::fromLatin1(script), QWebEngineScript::MainWorld,
                                     [answer](const QVariant& a) { *answer = a; });
        return QTest::qWaitFor([&] { return answer->isValid(); }, 3000) ? answer->toString()
                                                                         : QStringLiteral("no answer");
    };
    const QUrl next = boxPage(rig.sites.trustedUrl("/box"), {{"js", "window.pageSaw = typeof window.appHandlers;"}});
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        page.webPage().load(next);
        ASSERT_TRUE(loaded(page, "/box"));
        // the page's own script saw the handlers as it ran
        EXPECT_EQ(ask("window.pageSaw"), "object");
        hangSoon(page, rig.sites);
        now += std::chrono::seconds(5);
        const qint64 renderer = page.webPage().renderProcessPid();
        page.handleEscape();
        QTest::qWait(100);
        rig.clock.advance(kQuestionTime);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().renderProcessPid() != renderer; }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/login"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ask("typeof window.appHandlers") == "object"; }, kWaitLimit));
        QTest::qWait(200);
        EXPECT_EQ(failureShown(page), "");
    }
}

} // namespace
} // namespace webview_flow
