// The bridge between the configured site's pages and the application: whose page the flow's
// scripts run on, and whose calls are answered, while pages load, step and restart.

#include "webview_flow_page_rig.h"

#include <QWebEngineScript>

namespace webview_flow::test {
namespace {

// A script the flow runs may hand the page a secret (the one-time code): it runs only on a page
// of the configured site, never on another site's page that happens to be on screen.
TEST(WebEngineController, RunsScriptsOnlyOnTheConfiguredSitesPages)
{
    LoopbackSites sites;
    QWebEngineProfile profile;
    FlowWebPage page(&profile, QString::fromStdString(sites.trustedUrl("/OpenIdRedirectUri")),
                     CertificatePolicy(QString()), web_address::OriginPolicy({sites.trustedUrl("/login")}));
    WebEngineController controller(&page, {sites.trustedUrl("/login")});
    const auto titleAfter = [&](const std::string& address) {
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(QUrl(QString::fromStdString(address)));
        EXPECT_TRUE(finished.wait(kWaitLimit));
        controller.evaluateJavascript("document.title = 'given 123456';", [](bool) {});
        // scripts run in order: this one reads what the flow's script left
        std::optional<QString> title;
        page.runJavaScript(QStringLiteral("document.title"), [&](const QVariant& value) { title = value.toString(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return title.has_value(); }, kWaitLimit));
        return title.value_or(QString()).toStdString();
    };
    EXPECT_NE(titleAfter(sites.foreignUrl("/ad")), "given 123456");
    EXPECT_EQ(titleAfter(sites.trustedUrl("/index.html")), "given 123456");
}

// Another site's page that shows while its load never ends runs its scripts all that time: it
// gets no answer and none of the flow's scripts, whatever the load before it left, be it a load
// of a configured page that was stopped, or the configured site's redirect that led there.
// Neither can its scripts reach the channel to the handlers.
TEST(WebEngineController, AnotherSitesPageStillLoadingIsNeverTakenForAConfiguredOne)
{
    const struct
    {
        const char* name;
        std::function<void(BridgeRig&)> reach;
    } cases[] = {
        {"a link after a stopped load",
         [](BridgeRig& rig) {
             rig.sites.held = true;
             rig.page.load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held"))));
             ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page.isLoading(); }, kWaitLimit));
             rig.page.stopNavigation(false);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.page.isLoading(); }, kWaitLimit));
             ASSERT_EQ(rig.page.shownUrl().path(), "/login");
             rig.page.runJavaScript(QStringLiteral("location.href = %1;")
                                        .arg(QString::fromStdString(nlohmann::json(rig.slowForeignPage()).dump())));
         }},
        {"the configured site's redirect",
         [](BridgeRig& rig) {
             rig.page.load(QUrl(withParameter(rig.sites.trustedUrl("/bounce"), "to", rig.slowForeignPage())));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig;
        ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/login")));
        ASSERT_EQ(rig.answer(), "null");
        c.reach(rig);
        ASSERT_TRUE(rig.shows(rig.sites.foreignPort));
        ASSERT_TRUE(rig.page.isLoading());
        const int logouts = rig.logouts;
        EXPECT_EQ(rig.answer(), "undefined");
        EXPECT_FALSE(rig.scriptRuns());
        EXPECT_EQ(rig.logouts, logouts);
        EXPECT_EQ(rig.valueOf(QStringLiteral("typeof qt")).toString(), "undefined");
        EXPECT_TRUE(rig.page.isLoading());
    }
}

// While a load the application started is on its way to a configured page (straight, through
// another site's redirect, or a step in the history), the engine names that page, but the page
// on screen is still another site's: its calls get no answer and the flow's scripts do not run
// in it. Once the configured page is there, it is answered.
TEST(WebEngineController, ALoadOnItsWayToAConfiguredPageLendsItsOriginToNoPage)
{
    const struct
    {
        const char* name;
        std::function<void(BridgeRig&)> start;
    } cases[] = {
        {"a load",
         [](BridgeRig& rig) { rig.page.load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held")))); }},
        {"a redirect chain through another site",
         [](BridgeRig& rig) {
             rig.page.load(QUrl(withParameter(
                 rig.sites.trustedUrl("/bounce"), "to",
                 withParameter(rig.sites.foreignUrl("/bounce"), "to", rig.sites.trustedUrl("/held")).toStdString())));
         }},
        {"a step in the history", [](BridgeRig& rig) { rig.page.triggerAction(QWebEnginePage::Back); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig;
        ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/held")));
        ASSERT_TRUE(rig.load(rig.sites.foreignUrl("/ad")));
        rig.sites.held = true;
        c.start(rig);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page.isLoading(); }, kWaitLimit));
        ASSERT_TRUE(rig.shows(rig.sites.foreignPort));
        const int logouts = rig.logouts;
        EXPECT_EQ(rig.answer(), "undefined");
        EXPECT_FALSE(rig.scriptRuns());
        EXPECT_EQ(rig.logouts, logouts);

        rig.sites.held = false;
        ASSERT_TRUE(rig.shows(rig.sites.trustedPort));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.page.isLoading(); }, kWaitLimit));
        EXPECT_EQ(rig.answer(), "null");
        EXPECT_TRUE(rig.scriptRuns());
        EXPECT_EQ(rig.logouts, logouts + 2); // once as the page loads, once when asked
    }
}

// What the handlers judge is the document itself: a configured page is still answered after a
// navigation within the document, and after its renderer was killed and the page loaded
// again; another site's page is refused there too.
TEST(WebEngineController, AConfiguredPageIsAnsweredAfterASameDocumentNavigationAndARendererRestart)
{
    BridgeRig rig;
    ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/login")));
    rig.page.runJavaScript(QStringLiteral("history.pushState({}, '', '/elsewhere?x=1'); location.hash = 'part';"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.page.url().fragment() == "part"; }, kWaitLimit));
    EXPECT_EQ(rig.answer(), "null");
    EXPECT_TRUE(rig.scriptRuns());

    ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/login")));
    const qint64 renderer = rig.page.renderProcessPid();
    ASSERT_GT(renderer, 0);
    QSignalSpy ended(&rig.page, &QWebEnginePage::renderProcessTerminated);
    ASSERT_EQ(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    ASSERT_TRUE(ended.wait(kWaitLimit));
    ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/login")));
    EXPECT_NE(rig.page.renderProcessPid(), renderer);
    EXPECT_EQ(rig.answer(), "null");
    EXPECT_TRUE(rig.scriptRuns());
    ASSERT_TRUE(rig.load(rig.sites.foreignUrl("/ad")));
    EXPECT_EQ(rig.answer(), "undefined");
    EXPECT_FALSE(rig.scriptRuns());
}

// A form of the page on screen that the user sends, whose sending leads to no load of the main
// frame (a dialog's form, a form sent into a frame of the page, a sending the page's own script
// stopped at its window): the next form the user sends still goes out, as in any browser.
TEST(FlowWebPage, ASendingThatLoadedNothingInTheWindowLetsTheNextOneGo)
{
    const struct
    {
        const char* name;
        const char* first; // sets the page up and sends its first form, as the user does
        int firstGets;     // what that sending asks of "/result"
    } cases[] = {
        {"a dialog's own form (method=dialog), closed by its button",
         "document.body.insertAdjacentHTML('beforeend', '<dialog id=d open><form method=dialog>"
         "<button id=ok>OK</button></form></dialog>'); document.getElementById('ok').click();",
         0},
        {"a form sent into a frame of the page",
         "document.body.insertAdjacentHTML('beforeend', '<iframe name=sink></iframe>"
         "<form id=framed target=sink action=/result><input name=in value=frame></form>');"
         " document.getElementById('framed').requestSubmit();",
         1},
        {"a sending the page's script stopped at its window (its check of the fields failed)",
         "var checked = false; window.addEventListener('submit', function (event) {"
         " if (!checked) { checked = true; event.preventDefault(); } });"
         " document.body.insertAdjacentHTML('beforeend', '<form id=checkedForm action=/result>"
         "<input name=in value=checked></form>'); document.getElementById('checkedForm').requestSubmit();",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig;
        ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/box")));
        rig.valueOf(QString::fromLatin1(c.first) + QStringLiteral("; true"));
        QTest::qWait(1500);
        ASSERT_EQ(rig.sites.resultGets, c.firstGets);
        ASSERT_EQ(rig.page.url().path(), "/box");
        // the user sends the page's form
        QSignalSpy finished(&rig.page, &QWebEnginePage::loadFinished);
        rig.valueOf(QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<form id=next action=/result>"
                                   "<input name=in value=next></form>');"
                                   " document.getElementById('next').requestSubmit(); true"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.resultGets == c.firstGets + 1; }, 8000))
            << "the user's sending never went out (" << rig.valueOf(QStringLiteral("location.pathname")).toString().toStdString()
            << ")";
    }
}

// A double press on a form's button, as the page's own setup has it: the form is sent twice,
// 30 ms apart, while the first sending's POST waits for the server's answer.
struct DoublePress
{
    const char* name;
    const char* page;  // the page's address on the configured site, "{held}" the held post's
    const char* setup; // the page's own script, run before the presses; "send()" sends the form
};

// The server hears one POST of each double press.
void expectOnePostOfEach(const std::vector<DoublePress>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig;
        QString address = QString::fromStdString(rig.sites.trustedUrl(c.page));
        address.replace(QStringLiteral("{held}"), QStringLiteral("/heldpost%3Fto%3D/result"));
        rig.sites.postHeld = true;
        ASSERT_TRUE(rig.load(address.toStdString()));
        rig.valueOf(QStringLiteral("var f = document.forms[0]; ") + QString::fromLatin1(c.setup)
                    + QStringLiteral(" send(); setTimeout(send, 30); true"));
        QTest::qWait(2000);
        EXPECT_EQ(rig.sites.heldPosts, 1) << "the server was sent the form more than once";
        rig.sites.postHeld = false;
    }
}

TEST(FlowWebPage, AFormSentTwiceInADoublePressPostsOnce)
{
    expectOnePostOfEach({
        {"a form whose target is the window's own name", "/heldpost?to=/result",
         "window.name = 'bank'; f.target = 'bank'; var send = function () { f.requestSubmit(); };"},
        {"a page whose form keeps its sending to itself", "/heldpost?to=/result",
         "f.addEventListener('submit', function (event) { event.stopPropagation(); });"
         " var send = function () { f.requestSubmit(); };"},
    });
}

// Not so yet: a form's submit() tells no event to our script, and a frame's form runs none of it.
TEST(FlowWebPage, DISABLED_AFormSentTwiceByThePagesOwnScriptOrFramePostsOnce)
{
    expectOnePostOfEach({
        {"a page that checks its form and sends it by its own script", "/heldpost?to=/result",
         "f.addEventListener('submit', function (event) { event.preventDefault();"
         " setTimeout(function () { f.submit(); }, 5); }); var send = function () { f.requestSubmit(); };"},
        {"a form of the page's own frame that sends the whole window", "/framed?src={held}",
         "f = frames[0].document.forms[0]; f.target = '_top'; var send = function () { f.requestSubmit(); };"},
    });
}

// A form sent to the redirect address, which the page's document stops before it leaves and
// hands to the application (a sign-in that names nobody is refused): nothing loads in the
// window, and the next form the user sends goes out.
// Not so yet: the sending's mark stays where the document hands the redirect address to the
// application, which may sign the user in (where the next sending must wait) or not.
TEST(FlowWebPage, DISABLED_AFormSentToTheRedirectAddressHoldsBackNoLaterForm)
{
    BridgeRig rig;
    QSignalSpy redirects(&rig.page, &FlowWebPage::iamRedirect);
    ASSERT_TRUE(rig.load(rig.sites.trustedUrl("/box")));
    rig.valueOf(QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<form id=signin action=/OpenIdRedirectUri>"
                               "<input name=access_token value=nobody></form><form id=next action=/result>"
                               "<input name=in value=next></form>');"
                               " document.getElementById('signin').requestSubmit(); true"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return redirects.size() == 1; }, kWaitLimit));
    QTest::qWait(1000);
    ASSERT_EQ(rig.page.url().path(), "/box");
    rig.valueOf(QStringLiteral("document.getElementById('next').requestSubmit(); true"));
    const bool went = QTest::qWaitFor([&] { return rig.sites.resultGets == 1; }, 8000);
    std::optional<QVariant> held;
    rig.page.runJavaScript(QStringLiteral("!!window.corvaneSending"), QWebEngineScript::ApplicationWorld,
                           [&](const QVariant& answer) { held = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.has_value(); }, kWaitLimit));
    EXPECT_TRUE(went) << "the user's sending never went out; the page still holds an earlier one: " << held->toBool();
}

// The value of `expression` in the document on screen of a bare page.
QString valueIn(QWebEnginePage& page, const QString& expression)
{
    auto value = std::make_shared<std::optional<QString>>();
    page.runJavaScript(expression, [value](const QVariant& answer) { *value = answer.toString(); });
    return QTest::qWaitFor([&] { return value->has_value(); }, kWaitLimit) ? **value : QStringLiteral("no answer");
}

// A page whose own submit listener says where its form goes as the form goes (it sets the
// form's target: a receipt printed in a frame of its own, or the window for a form that names a
// frame in its markup). A sending into the frame loads nothing of the window and holds back no
// later sending; a sending that loads the window holds back a second one while it is out.
TEST(FlowWebPage, WhereThePagesOwnListenerSendsAFormDecidesWhatItHoldsBack)
{
    struct Case
    {
        const char* name;
        const char* markupTarget;   // the form's target in its markup
        const char* listenerTarget; // what the page's listener sets as it goes
        bool secondGoes;            // the second press sends the form again
    };
    const Case cases[] = {
        {"into the page's frame", "", "sink", true},
        {"into the window", "sink", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig;
        rig.sites.postHeld = true;
        const std::string js = std::string("document.body.innerHTML = \"<iframe name=sink></iframe>"
                                           "<form id=a method=post action='/heldpost?to=/result' target='")
                               + c.markupTarget
                               + "'><input name=pin value=1234><button id=ba>send</button></form>\";"
                                 "document.getElementById('a').addEventListener('submit', function () { this.target = '"
                               + c.listenerTarget + "'; }); document.title = 'ready';";
        ASSERT_TRUE(rig.load(boxPage(rig.sites.trustedUrl("/box"), {{"js", js}}).toString().toStdString()));
        ASSERT_EQ(valueIn(rig.page, QStringLiteral("document.title")), "ready");
        valueIn(rig.page, QStringLiteral("document.getElementById('ba').click(); 0"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == 1; }, kWaitLimit));
        QTest::qWait(300);
        // the user presses again while the first sending is out (the frame's held, or the window's)
        valueIn(rig.page, QStringLiteral("document.getElementById('ba').click(); 0"));
        const bool sentAgain = QTest::qWaitFor([&] { return rig.sites.heldPosts == 2; }, 3000);
        EXPECT_EQ(sentAgain, c.secondGoes) << (c.secondGoes ? "the user's second sending was held back by a first that"
                                                              " went into the frame"
                                                            : "a second sending replaced the first, which was out");
        rig.sites.postHeld = false;
    }
}

// A page that sends its form into a frame of its own (a receipt, a preview) and then to the window
// (its target put back, a button's formtarget taken away, or the target set and put back around
// requestSubmit() in one go): where each sending went is judged as it was made, so the sending into
// the frame holds back nothing, and the sending to the window holds back the next press while it is
// out, as a press that sent the form to the window at once does.
TEST(FlowWebPage, ASendingIntoTheFrameThenToTheWindowIsJudgedWhereEachWent)
{
    struct Case
    {
        const char* name;
        const char* first;  // the first press, with what the page does around it
        const char* second; // the press that sends the form to the window, again as the third
        bool secondGoes;
    };
    const Case cases[] = {
        {"the form's target set to the frame, then put back", "f.target = 'preview'; ba.click();",
         "f.target = '_self'; ba.click();", true},
        {"a button's formtarget, then that button without it", "bp.click();",
         "bp.removeAttribute('formtarget'); bp.click();", true},
        {"requestSubmit() with the target set and put back around it",
         "f.target = 'preview'; f.requestSubmit(); f.target = '';", "f.requestSubmit();", true},
        {"the page's listener reads the form's data, then sends it into the frame",
         "to = 'preview'; ba.click();", "to = '_self'; ba.click();", true},
        {"to the window at once (the second press is held)", "ba.click();", "ba.click();", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeRig rig;
        rig.sites.postHeld = true;
        const std::string js =
            "document.body.innerHTML = \"<iframe name=preview></iframe><form id=a method=post"
            " action='/heldpost?to=/result'><input name=pin value=1234><button id=ba>send</button>"
            "<button id=bp formtarget=preview>preview</button></form>\";"
            "var f = document.getElementById('a'), ba = document.getElementById('ba'),"
            " bp = document.getElementById('bp'), to = null;"
            "f.addEventListener('submit', function () { new FormData(this); if (to !== null) this.target = to; });"
            "document.title = 'ready';";
        ASSERT_TRUE(rig.load(boxPage(rig.sites.trustedUrl("/box"), {{"js", js}}).toString().toStdString()));
        ASSERT_EQ(valueIn(rig.page, QStringLiteral("document.title")), "ready");
        valueIn(rig.page, QString::fromLatin1(c.first) + QStringLiteral(" 0"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts == 1; }, kWaitLimit));
        QTest::qWait(300);
        valueIn(rig.page, QString::fromLatin1(c.second) + QStringLiteral(" 0"));
        const bool secondWent = QTest::qWaitFor([&] { return rig.sites.heldPosts == 2; }, 3000);
        EXPECT_EQ(secondWent, c.secondGoes) << (c.secondGoes ? "the sending to the window was held back by the one"
                                                               " into the frame"
                                                             : "a second press replaced the first sending, which was out");
        if (secondWent) {
            // the user presses again while the sending to the window is out
            valueIn(rig.page, QString::fromLatin1(c.second) + QStringLiteral(" 0"));
            EXPECT_FALSE(QTest::qWaitFor([&] { return rig.sites.heldPosts == 3; }, 2000))
                << "a third press replaced the sending to the window, which was out";
        }
        rig.sites.postHeld = false;
    }
}

// A form whose action is the page's own script (an older page's "javascript:" action): its
// sending runs that script and loads nothing, so the user's next sending goes as the first did.
TEST(FlowWebPage, AFormWhoseActionIsAScriptHoldsBackNoLaterSending)
{
    BridgeRig rig;
    const std::string js = "window.sent = 0; document.body.innerHTML = \"<form id=a"
                           " action='javascript:window.sent++'><button id=ba>send</button></form>\";"
                           "document.title = 'ready';";
    ASSERT_TRUE(rig.load(boxPage(rig.sites.trustedUrl("/box"), {{"js", js}}).toString().toStdString()));
    ASSERT_EQ(valueIn(rig.page, QStringLiteral("document.title")), "ready");
    valueIn(rig.page, QStringLiteral("document.getElementById('ba').click(); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return valueIn(rig.page, QStringLiteral("window.sent")) == "1"; }, kWaitLimit));
    QTest::qWait(300);
    valueIn(rig.page, QStringLiteral("document.getElementById('ba').click(); 0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return valueIn(rig.page, QStringLiteral("window.sent")) == "2"; }, 3000))
        << "the second sending was held back; its script ran " << valueIn(rig.page, QStringLiteral("window.sent")).toStdString()
        << " times";
}

} // namespace
} // namespace webview_flow::test
