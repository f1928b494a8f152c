// A document that came without some of the application's scripts while the page still holds them
// (the engine lost them for the frame's renderer): what the page's own script and the boxes
// logic see once the page hands them to the document late.

#include "webview_flow_page_rig.h"

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace webview_flow::test {
namespace {

// The page's own script of the cases below: it calls "logout" as soon as the handlers are there,
// at once where they are already, and writes the answer into its title.
const char* const kCallsAtOnce =
    "function go(){ window.appHandlers.callHandler('logout').then(function(a){"
    " document.title = 'answered ' + JSON.stringify(a); }); }"
    "if (window.appHandlers) go(); else window.addEventListener('appHandlersReady', go);";

// Takes the scripts named out of the page's scripts, in order; they go back in with putBack.
QList<QWebEngineScript> takeOut(QWebEnginePage& page, std::initializer_list<const char*> names)
{
    QList<QWebEngineScript> taken;
    for (const char* name : names) {
        const QList<QWebEngineScript> found = page.scripts().find(QString::fromLatin1(name));
        EXPECT_EQ(found.size(), 1) << name;
        for (const QWebEngineScript& script : found) {
            page.scripts().remove(script);
            taken << script;
        }
    }
    return taken;
}

// A document of the configured site comes without the scripts named (the engine created it while
// the page lacked them), and the page holds them again before the document's load ends, put back
// in the order given. The page's own script calls "logout" as it runs. Whatever the document
// lacked, the application hears the page's call exactly once and the page gets its answer, or it
// is told the document is unfit (our message with Retry): never a call that goes nowhere while
// the page shows as it is, and never a call heard twice.
TEST(FlowWebPage, ADocumentThatCameWithoutSomeOfOurScriptsHasItsCallAnsweredOnceOrIsUnfit)
{
    struct Case
    {
        const char* name;
        std::initializer_list<const char*> lacking;
        std::initializer_list<const char*> putBack; // in this order
    };
    const Case cases[] = {
        {"without the handlers", {"appHandlers"}, {"appHandlers"}},
        {"without the bridge", {"appBridge"}, {"appBridge"}},
        {"without both", {"appBridge", "appHandlers"}, {"appBridge", "appHandlers"}},
        // the page's scripts as a test or the page itself may leave them: the bridge inserted
        // again after the handlers
        {"without both, the bridge put back last", {"appBridge", "appHandlers"}, {"appHandlers", "appBridge"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig;
        ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/login")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.logouts == 1; }, kWaitLimit));
        rig.logouts = 0;
        QSignalSpy unfit(&rig.page, &FlowWebPage::documentUnfit);
        const QList<QWebEngineScript> taken = takeOut(rig.page, c.lacking);
        // its picture holds the document's load for a while after the document came
        const QUrl address = boxPage(rig.sites.trustedUrl("/box"),
                                     {{"js", kCallsAtOnce}, {"img", rig.sites.trustedUrl("/script?wait=1500")}});
        QSignalSpy finished(&rig.page, &QWebEnginePage::loadFinished);
        rig.page.load(address);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.valueOf(QStringLiteral("location.pathname")).toString() == "/box"; },
                                    kWaitLimit));
        ASSERT_TRUE(finished.isEmpty()) << "the document's load ended before the scripts were put back";
        for (const char* name : c.putBack)
            for (const QWebEngineScript& script : taken)
                if (script.name() == QLatin1String(name))
                    rig.page.scripts().insert(script);
        ASSERT_TRUE(finished.wait(kWaitLimit));
        static_cast<void>(QTest::qWaitFor([&] { return !unfit.isEmpty() || rig.page.title().startsWith("answered"); }, 4000));
        QTest::qWait(500);
        EXPECT_LE(rig.logouts, 1) << "the page's one call was heard " << rig.logouts << " times";
        if (unfit.isEmpty()) {
            EXPECT_EQ(rig.logouts, 1) << "the page shows as fit, its call went nowhere";
            EXPECT_EQ(rig.page.title().toStdString(), "answered null");
        }
    }
}

// A document of the configured site that came without our bridge but with the rest of our
// scripts (the word of its new document among them) opens two boxes, a minute apart on the
// page's clock: the second box is the document's second, and offers to stop its boxes. The
// document gets the bridge late, at the end of its load, between the two.
TEST(WebviewFlowPage, TheSecondBoxOfADocumentThatGotOurBridgeLateOffersTheStop)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const QList<QWebEngineScript> taken = takeOut(page.webPage(), {"appBridge"});
    ASSERT_EQ(taken.size(), 1);
    const auto accept = [](QDialog& box) { box.accept(); };
    ScriptBoxes boxes(page, {[&](QDialog& box) {
                                 // the document is there: the page holds the bridge again
                                 page.webPage().scripts().insert(taken.front());
                                 box.accept();
                             },
                             accept});
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"),
                                {{"js", "alert('box 1'); setTimeout(function () { alert('box 2');"
                                        " document.title = 'done'; }, 2500);"},
                                 {"img", rig.sites.trustedUrl("/script?wait=500")}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/box"));
    QTest::qWait(300);
    rig.clock.advance(std::chrono::minutes(1)); // long after the first box closed
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "done"; }, kWaitLimit)) << boxes.seen.size();
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_FALSE(boxes.seen[0].stopOffered);
    EXPECT_TRUE(boxes.seen[1].stopOffered) << "the document's second box was counted as its first";
}

// Takes the application's handlers out of the page's scripts: the next document is created
// without them. Put back with putBack once that document is there.
QWebEngineScript takeHandlers(WebviewFlowPage& page)
{
    const QList<QWebEngineScript> found = page.webPage().scripts().find(QStringLiteral("appHandlers"));
    EXPECT_EQ(found.size(), 1);
    page.webPage().scripts().remove(found.front());
    return found.front();
}

// A document of the flow whose own scripts ran without the application's handlers (the engine
// created it without them): a page that takes hold of the handlers as it starts (its buttons
// call what it took) has nothing to call, whatever is handed to the document later. The user is
// not left on it: the page is loaded afresh, with the handlers from its start, or our message
// stands in its place.
TEST(WebviewFlowPage, ADocumentWhoseScriptsRanWithoutOurHandlersIsNotLeftOnScreen)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QTest::qWait(500);
    const QWebEngineScript handlers = takeHandlers(page);
    // the page's script takes the handlers as it starts, and says whether it got them
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"),
                                {{"js", "var handlers = window.appHandlers;"
                                        " document.title = handlers ? 'took the handlers' : 'took nothing';"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/box"; }, kWaitLimit));
    page.webPage().scripts().insert(handlers); // later documents have them again
    ASSERT_TRUE(loaded(page, "/box"));
    QTest::qWait(3000);
    EXPECT_TRUE(page.webPage().title() == "took the handlers" || !failureShown(page).isEmpty())
        << "left on screen: '" << page.webPage().title().toStdString() << "', handlers now "
        << valueOnScreen(page, QStringLiteral("typeof window.appHandlers")).toStdString();
}

// The dashboard's document without the handlers is not loaded afresh: its one-time password goes
// out once. It gets them late, and the bank is asked once.
TEST(WebviewFlowPage, TheDashboardWithoutOurHandlersGetsThemLateAndIsAskedForOnce)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QTest::qWait(500);
    const QWebEngineScript handlers = takeHandlers(page);
    ASSERT_NO_FATAL_FAILURE(signInThroughTheRedirect(rig, page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/index.html"; }, kWaitLimit));
    page.webPage().scripts().insert(handlers);
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return valueOnScreen(page, QStringLiteral("typeof window.appHandlers")) == "object"; },
                                kWaitLimit));
    QTest::qWait(1000);
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(page.webPage().url().path(), "/index.html");
}

// The user leaves with Escape just as the page starts loading afresh a document that came
// without the handlers: whatever the page shows then answers the application's calls, or our
// message stands in its place.
TEST(WebviewFlowPage, EscapeAsADocumentIsLoadedAfreshLeavesNoDocumentWithoutHandlers)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QTest::qWait(500);
    const QUrl box = boxPage(rig.sites.trustedUrl("/box"), {{"js", "document.title = 'box';"}});
    int boxStarts = 0;
    QObject::connect(&page.webPage(), &QWebEnginePage::loadingChanged, &page, [&](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && info.url().path() == "/box"
            && ++boxStarts == 2)
            page.handleEscape(); // the user's Escape, as the fresh load starts
    });
    const QWebEngineScript handlers = takeHandlers(page);
    page.webPage().load(box);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/box"; }, kWaitLimit));
    page.webPage().scripts().insert(handlers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxStarts == 2; }, kWaitLimit)) << "never loaded afresh";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    QTest::qWait(3000);
    EXPECT_TRUE(valueOnScreen(page, QStringLiteral("typeof window.appHandlers")) == "object"
                || !failureShown(page).isEmpty())
        << "left on " << page.webPage().url().path().toStdString() << " whose handlers are "
        << valueOnScreen(page, QStringLiteral("typeof window.appHandlers")).toStdString();
}

// The dashboard that blanks its one-time password in its address as it starts (the bank's
// script writes its address anew without it), created without the handlers: it is not loaded
// afresh, and the bank is asked for the dashboard once.
TEST(WebviewFlowPage, ADashboardThatWritesItsAddressAnewIsAskedForOnce)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QTest::qWait(500);
    QWebEngineScript own;
    own.setName(QStringLiteral("banksOwn"));
    own.setSourceCode(QStringLiteral(
        "if (/loginotp=[^&]/.test(location.search))"
        " history.replaceState(null, '', location.href.replace(/loginotp=[^&]*/, 'loginotp='));"));
    own.setInjectionPoint(QWebEngineScript::DocumentCreation);
    own.setWorldId(QWebEngineScript::MainWorld);
    page.webPage().scripts().insert(own);
    const QWebEngineScript handlers = takeHandlers(page);
    ASSERT_NO_FATAL_FAILURE(signInThroughTheRedirect(rig, page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/index.html"; }, kWaitLimit));
    page.webPage().scripts().insert(handlers);
    ASSERT_TRUE(loaded(page, "/index.html"));
    QTest::qWait(3000);
    EXPECT_EQ(rig.sites.dashboardVisits, 1) << "the bank was asked for the dashboard again";
    EXPECT_EQ(failureShown(page), "");
}

// The way back to a form's answer (a PIN refused, kept by the engine), whose document comes
// without the handlers: the answer stays, and the form's page is not asked for in its place.
TEST(WebviewFlowPage, AFormsAnswerReachedThroughTheHistoryIsNotTradedForItsAddresssPage)
{
    FlowRig rig;
    rig.sites.postStatus = 200;
    rig.sites.postAnswersPage = true;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/pin"))));
    ASSERT_TRUE(loaded(page, "/pin"));
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "Wrong PIN: 4 tries left" && !page.webPage().isLoading(); },
                                kWaitLimit));
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    QTest::qWait(500);
    ASSERT_EQ(rig.sites.pinVisits, 1);
    const QWebEngineScript handlers = takeHandlers(page);
    page.webPage().triggerAction(QWebEnginePage::Back);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/pin"; }, kWaitLimit));
    page.webPage().scripts().insert(handlers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    QTest::qWait(3000);
    EXPECT_EQ(rig.sites.posts, 1);
    EXPECT_EQ(rig.sites.pinVisits, 1) << "the form's page was asked for in place of its answer";
    EXPECT_EQ(page.webPage().title().toStdString(), "Wrong PIN: 4 tries left");
}


// A page that takes the application's handlers out as it is parsed opens box after box, and the
// user stops them: the application's fresh load of the page for lacking the handlers is the page's
// own doing, and its boxes stay stopped across it.
TEST(WebviewFlowPage, AStopOfBoxesHoldsAcrossTheFreshLoadOfAPageWithoutOurHandlers)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QTest::qWait(500);
    QStringList started;
    recordStarts(page, started);
    const auto pressOk = [](QDialog& box) { box.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); };
    const auto stopping = [pressOk](QDialog& box) {
        auto* stop = box.findChild<QCheckBox*>();
        ASSERT_NE(stop, nullptr);
        QTest::mouseClick(stop, Qt::LeftButton, {}, QPoint(stop->height() / 2, stop->height() / 2));
        EXPECT_TRUE(stop->isChecked());
        pressOk(box);
    };
    ScriptBoxes boxes(page, {pressOk, stopping}, pressOk);
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"),
                                {{"js", "delete window.appHandlers; alert('one'); alert('two');"
                                        " document.title = 'asked ' + confirm('three?');"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.count("/box") == 2; }, kWaitLimit)) << "never loaded afresh";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading() && page.webPage().title().startsWith("asked"); },
                                kWaitLimit));
    QTest::qWait(1000);
    EXPECT_EQ(page.webPage().title().toStdString(), "asked false");
    EXPECT_EQ(boxes.seen.size(), 2u);
}

// page's call once, never also from the document that is being replaced.
TEST(WebviewFlowPage, APageLoadedAfreshForLackingTheHandlersHasItsCallHeardOnce)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QTest::qWait(500);
    const int before = rig.logouts; // the sign-in page's own call
    QStringList started;
    recordStarts(page, started);
    const QWebEngineScript handlers = takeHandlers(page);
    // its picture holds the document's load until the page holds the handlers again
    const char* const callsAtOnce =
        "function go(){ window.appHandlers.callHandler('logout').then(function(a){"
        " document.title = 'answered ' + JSON.stringify(a); }); }"
        "if (window.appHandlers) go(); else window.addEventListener('appHandlersReady', go);";
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"),
                                {{"js", callsAtOnce}, {"img", rig.sites.trustedUrl("/script?wait=1500")}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/box"; }, kWaitLimit));
    page.webPage().scripts().insert(handlers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.count("/box") == 2; }, kWaitLimit)) << "never loaded afresh";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading() && page.webPage().title().startsWith("answered"); },
                                kWaitLimit));
    QTest::qWait(1000);
    EXPECT_EQ(rig.logouts - before, 1) << "the page's one call was heard " << rig.logouts - before << " times";
}

// is), or our message stands in its place.
// Not so yet: an entry of the history may be a form's answer, which the engine does not tell, so
// none is loaded afresh; it gets the scripts late.
TEST(WebviewFlowPage, DISABLED_APageOfTheHistoryWhoseScriptsRanWithoutOurHandlersIsNotLeftOnScreen)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const QUrl takes = boxPage(rig.sites.trustedUrl("/box"),
                               {{"js", "var handlers = window.appHandlers;"
                                       " document.title = handlers ? 'took the handlers' : 'took nothing';"}});
    page.webPage().load(takes);
    ASSERT_TRUE(loaded(page, "/box"));
    ASSERT_EQ(page.webPage().title(), "took the handlers");
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    QTest::qWait(500);
    const QWebEngineScript handlers = takeHandlers(page);
    page.webPage().triggerAction(QWebEnginePage::Back);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/box"; }, kWaitLimit));
    page.webPage().scripts().insert(handlers); // later documents have them again
    ASSERT_TRUE(loaded(page, "/box"));
    QTest::qWait(3000);
    EXPECT_TRUE(page.webPage().title() == "took the handlers" || !failureShown(page).isEmpty())
        << "left on screen: '" << page.webPage().title().toStdString() << "', handlers now "
        << valueOnScreen(page, QStringLiteral("typeof window.appHandlers")).toStdString();
}

// load of the page would bring its field back empty, under the user's fingers).
TEST(WebviewFlowPage, WhatTheUserTypedIsKeptWhenTheSignInPageWithoutOurHandlersEndsItsLoad)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QTest::qWait(500);
    QStringList started;
    recordStarts(page, started);
    const QWebEngineScript handlers = takeHandlers(page);
    page.webPage().load(QUrl(withParameter(rig.sites.trustedUrl("/signin"), "img", rig.sites.trustedUrl("/script?wait=2500"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/signin" && fieldValue(page) == ""; },
                                kWaitLimit));
    page.webPage().scripts().insert(handlers);
    ASSERT_TRUE(page.webPage().isLoading());
    page.webPage().runJavaScript(QStringLiteral("document.getElementById('field').focus();"));
    QTest::qWait(200);
    QTest::keyClicks(inThePage(page), QStringLiteral("1234"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldValue(page) == "1234"; }, kWaitLimit)) << fieldValue(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    QTest::qWait(3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_EQ(fieldValue(page), "1234") << "the loads: " << started.join(' ').toStdString();
}

// The sign-in page's document came without any of the application's scripts (the engine lost
// them all for the frame's renderer), and the page is busy for a moment after its load while the
// user types on: what the application itself sees of the user's keys keeps the page as it is,
// with what the user typed, and gives it the scripts late.
TEST(WebviewFlowPage, WhatTheUserTypedIsKeptWhereThePageCameWithoutAnyOfOurScripts)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QTest::qWait(500);
    QStringList started;
    recordStarts(page, started);
    QWebEngineScript busy;
    busy.setName(QStringLiteral("busyAfterItsLoad"));
    busy.setSourceCode(QStringLiteral("addEventListener('load', function () { setTimeout(function () {"
                                      " var t = Date.now(); while (Date.now() - t < 2000) {} }, 0); });"));
    busy.setInjectionPoint(QWebEngineScript::DocumentCreation);
    busy.setWorldId(QWebEngineScript::MainWorld);
    page.webPage().scripts().insert(busy);
    const QList<QWebEngineScript> taken = takeOut(page.webPage(), {"appBridge", "appHandlers"});
    page.webPage().load(QUrl(rig.sites.trustedUrl("/signin?big=1").c_str()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading() && page.webPage().url().path() == "/signin"; },
                                kWaitLimit));
    for (const QWebEngineScript& script : taken)
        page.webPage().scripts().insert(script);
    page.webPage().scripts().remove(busy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
    QTest::keyClicks(inThePage(page), QStringLiteral("1234"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldValue(page) == "1234"; }, kWaitLimit)) << fieldValue(page);
    QTest::qWait(3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_EQ(fieldValue(page), "1234") << "the loads: " << started.join(' ').toStdString();
    EXPECT_EQ(started.count("/signin"), 1) << "the loads: " << started.join(' ').toStdString();
}

// A page opened over the dashboard (change PIN) whose own script takes the application's handlers
// out as it is parsed is never loaded afresh (the bank may take its address once): it gets them
// late, and its page is asked for once.
TEST(WebviewFlowPage, APageOverTheDashboardWithoutOurHandlersGetsThemLateAndIsAskedForOnce)
{
    FlowRig rig;
    rig.args.changePinUrl =
        boxPage(rig.sites.trustedUrl("/box"), {{"js", sayingItRuns("delete window.appHandlers;")}}).toString().toStdString()
        + "&t={access_token}";
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    const int ran = rig.sites.scriptsRan;
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/box"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return valueOnScreen(page, QStringLiteral("typeof window.appHandlers")) == "object"; },
                                kWaitLimit));
    QTest::qWait(2000);
    EXPECT_EQ(rig.sites.scriptsRan - ran, 1) << "the page over the dashboard was asked for again";
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(page.webPage().url().path(), "/box");
}

} // namespace
} // namespace webview_flow::test
