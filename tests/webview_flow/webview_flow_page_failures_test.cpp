// Loads that fail: our message in place of the engine's error page, Retry and the way back, the
// server's own error pages, and forms that are never posted again.

#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

// Signed in, a page that cannot be loaded (the server gone, or its HTTP error) is never the
// engine's own error page: the page says so itself, with Retry, and its way back, the back
// control, Escape and Alt+Left lead to the dashboard. Where the dashboard itself fails, nothing
// lies behind it: Retry loads it again, Log out ends the session as the dashboard's own button
// does, and Escape and Alt+Left do nothing.
TEST(WebviewFlowPage, SignedInAPageThatCannotBeShownGetsOurMessageAndTheWayToTheDashboard)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    // the dashboard's server fails as the dashboard is first asked for: our message where the
    // dashboard was to be, with no way "back" anywhere
    rig.sites.dashboardDown = true;
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "http 503");
    EXPECT_FALSE(backShown(page));
    EXPECT_EQ(shownButton(page, "To the dashboard"), nullptr);
    ASSERT_NE(shownButton(page, "Retry"), nullptr);
    EXPECT_TRUE(shownButton(page, "Retry")->hasFocus()); // Enter retries
    ASSERT_NE(shownButton(page, "Log out"), nullptr);
    const int visits = rig.sites.dashboardVisits;
    const int logouts = rig.logouts; // the sign-in page's own script logs out once
    page.handleEscape();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    tap(shownButton(page, "Retry")); // still down: the message again, after one more visit
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.dashboardVisits > visits; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/index.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit)); // the page heard the load's end
    EXPECT_EQ(failureShown(page), "http 503");
    EXPECT_EQ(rig.sites.dashboardVisits, visits + 1);
    EXPECT_EQ(rig.logouts, logouts);
    tap(shownButton(page, "Log out"));
    EXPECT_EQ(rig.logouts, logouts + 1);
    rig.sites.dashboardDown = false;
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_TRUE(page.webPage().url().toString().contains("loginotp=otp-1&userId=10004"));
    EXPECT_TRUE(page.findChild<QWebEngineView*>()->isVisible());

    // a page whose server cannot be reached: our message, the back bar and the message's own
    // way back; each of them, Escape and Alt+Left return to the dashboard
    const QUrl gone(QStringLiteral("http://127.0.0.1:%1/help").arg(closedPort()));
    const std::function<void()> ways[] = {
        [&] { tap(shownButton(page, "To the dashboard")); },
        [&] { QTest::mouseClick(backControl(page), Qt::LeftButton); },
        [&] { page.handleEscape(); },
        [&] {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        },
    };
    for (std::size_t way = 0; way < std::size(ways); ++way) {
        SCOPED_TRACE(way);
        page.webPage().load(gone);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
        EXPECT_TRUE(backShown(page));
        ASSERT_NE(shownButton(page, "To the dashboard"), nullptr);
        ASSERT_NE(shownButton(page, "Retry"), nullptr);
        ways[way]();
        ASSERT_TRUE(loaded(page, "/index.html"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
        EXPECT_FALSE(backShown(page));
    }
}

// Before the sign-in, an HTTP error of the identity server without a page (such as a form too
// big for it, which the engine shows as its bare "HTTP ERROR 413") gets our message, whose way
// back leads to the sign-in page; so do Escape and Alt+Left. An error with the server's own
// page shows that page, with the back bar.
TEST(WebviewFlowPage, BeforeTheSignInAnHttpErrorGetsOurMessageAndTheWayBackToSignIn)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    const std::string big(1024 * 1024, '7');
    const struct
    {
        const char* name;
        QString script;
        const char* said;
    } cases[] = {
        {"a one-time code of 1 MB",
         QStringLiteral("var f = document.createElement('form'); f.method = 'post';"
                        "f.action = '/status?code=200&body=1'; var i = document.createElement('input');"
                        "i.name = 'otp'; i.value = '%1'; f.appendChild(i); document.body.appendChild(f); f.submit();")
             .arg(QString::fromStdString(big)),
         "http 413"},
        {"a server error with a page of its own", QStringLiteral("location.href = '/status?code=500&body=1';"),
         nullptr},
        {"a refusal without a body", QStringLiteral("location.href = '/status?code=401';"), "http 401"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loaded(page, "/login"));
        page.webPage().runJavaScript(c.script);
        if (c.said == nullptr) {
            ASSERT_TRUE(loaded(page, "/status"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
            EXPECT_EQ(page.webPage().title(), "the server's own page");
            EXPECT_EQ(failureShown(page), "");
            QTest::mouseClick(backControl(page), Qt::LeftButton);
            ASSERT_TRUE(loaded(page, "/login"));
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
        EXPECT_EQ(failureShown(page), c.said);
        EXPECT_TRUE(backShown(page));
        ASSERT_NE(shownButton(page, "Retry"), nullptr);
        tap(shownButton(page, "To sign-in"));
        ASSERT_TRUE(loaded(page, "/login"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
        EXPECT_FALSE(backShown(page));
    }

    page.webPage().runJavaScript(QStringLiteral("location.href = '/status?code=500';"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(loaded(page, "/login"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
}

// The identity server is down when the flow starts: our message in place of the sign-in page,
// with Retry to load it again; no way "back" to the page that failed, nor Log out before the
// sign-in, and Escape does nothing. Once the server is up, Retry shows the sign-in page.
TEST(WebviewFlowPage, ASignInPageThatCannotBeLoadedAtTheStartCanBeRetried)
{
    FlowRig rig;
    const int port = closedPort();
    rig.args.authUrl = "http://127.0.0.1:" + std::to_string(port) + "/login";
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
    EXPECT_FALSE(page.isLoaderShown());
    EXPECT_FALSE(backShown(page));
    EXPECT_EQ(shownButton(page, "To sign-in"), nullptr);
    EXPECT_EQ(shownButton(page, "Log out"), nullptr);
    QSignalSpy started(&page.webPage(), &QWebEnginePage::loadStarted);
    page.handleEscape();
    EXPECT_FALSE(started.wait(kQuietWindow));
    EXPECT_EQ(failureShown(page), "unreachable 0");

    httplib::Server server;
    server.Get("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><title>sign in</title>", "text/html");
    });
    ASSERT_TRUE(server.bind_to_port("127.0.0.1", port));
    std::thread thread([&] { server.listen_after_bind(); });
    tap(shownButton(page, "Retry"));
    EXPECT_TRUE(loaded(page, "/login"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && page.webPage().title() == "sign in"; },
                                kWaitLimit));
    server.stop();
    thread.join();
}

// A load the engine cannot take on to its address (another site's redirect to an invalid address,
// or one redirect too many) is no fault of the connection: the message names what happened, with
// the engine's error, and not a server that could not be reached.
TEST(WebviewFlowPage, AnAddressTheEngineCannotOpenGetsOurMessageNamingIt)
{
    const struct
    {
        const char* name;
        std::function<std::string(const LoopbackSites&)> address;
        const char* shown;
    } cases[] = {
        {"a redirect to an invalid address",
         [](const LoopbackSites& sites) { return withParameter(sites.foreignUrl("/bounce"), "to", "http://[::1").toStdString(); },
         "badAddress -303"},
        {"redirects without end", [](const LoopbackSites& sites) { return sites.foreignUrl("/loop"); }, "badAddress -310"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        page.webPage().load(QUrl(QString::fromStdString(c.address(rig.sites))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == c.shown; }, kWaitLimit))
            << failureShown(page).toStdString();
        EXPECT_NE(shownButton(page, "Retry"), nullptr);
    }
}

// A form whose post failed (the server's error without a page, or no answer at all) is never
// sent again by the page: Retry, the back bar, Escape and Alt+Left each load the page that held
// the form afresh, empty, for the user to send again; the server sees one POST per sending.
// So it is for the sign-in form posted to the sign-in page's own address, for one posted to
// another server, and for the dashboard's change-PIN form.
TEST(WebviewFlowPage, AFailedPostIsNeverSentAgainAndEveryWayBringsItsFormBackEmpty)
{
    const struct
    {
        const char* name;
        bool silent;   // posted to a server that gives no answer
        bool signedIn; // the change-PIN form of the dashboard, else the sign-in form
        const char* said;
    } cases[] = {
        {"the sign-in form, a server error without a page", false, false, "http 500"},
        {"the sign-in form, no answer", true, false, "unreachable 0"},
        {"the change-PIN form, a server error without a page", false, true, "http 500"},
        {"the change-PIN form, no answer", true, true, "unreachable 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        SilentSite silent;
        ASSERT_GT(silent.port, 0);
        const std::string to = c.silent ? "to=" + silent.url("/signin") : "";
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
        const auto posts = [&] { return int(c.silent ? silent.posts : rig.sites.posts); };

        const std::pair<const char*, std::function<void()>> ways[] = {
            {"Retry", [&] { tap(shownButton(page, "Retry")); }},
            {"Escape", [&] { page.handleEscape(); }},
            {"Alt+Left",
             [&] {
                 ASSERT_NE(QApplication::focusWidget(), nullptr);
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
             }},
            {"the back bar", [&] { QTest::mouseClick(backControl(page), Qt::LeftButton); }},
            {"the message's way back", [&] { tap(shownButton(page, c.signedIn ? "To the dashboard" : "To sign-in")); }},
        };
        int sent = 0;
        for (const auto& [way, press] : ways) {
            SCOPED_TRACE(way);
            const bool home = !c.signedIn && !c.silent; // the form posted to the home page's own address
            if ((way == std::string_view("the back bar") || way == std::string_view("the message's way back")) && home)
                continue; // neither is shown where the home page itself failed
            ASSERT_EQ(fieldValue(page), "");
            sendForm(page);
            ++sent;
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == c.said; }, kWaitLimit));
            EXPECT_EQ(posts(), sent);
            EXPECT_EQ(backShown(page), !home);
            press();
            // back to a page with an empty form: the one that held it, or the dashboard
            const bool toDashboard = c.signedIn && way != std::string_view("Retry");
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return failureShown(page).isEmpty() && !page.webPage().isLoading()
                           && page.webPage().url().path() == (toDashboard ? "/index.html" : form);
                },
                kWaitLimit));
            EXPECT_EQ(posts(), sent);
            if (toDashboard) {
                page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
                ASSERT_TRUE(loaded(page, form));
            }
        }
        EXPECT_EQ(fieldValue(page), "");
        EXPECT_EQ(posts(), sent);
    }
}

// A press of Retry while the previous Retry's load of the form's page is still on its way asks
// for that page again; neither sends the failed form again.
TEST(WebviewFlowPage, RetryPressedAgainWhileItsLoadIsOnItsWaySendsNoFormAgain)
{
    FlowRig rig;
    rig.args.authUrl = rig.sites.trustedUrl("/signin");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    ASSERT_EQ(rig.sites.posts, 1);

    rig.sites.formDelayMs = 3000;
    QAbstractButton* retry = shownButton(page, "Retry");
    tap(retry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().isLoading(); }, kWaitLimit));
    tap(retry); // the message stays until a page is shown
    rig.sites.formDelayMs = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return rig.sites.posts > 1 || (failureShown(page).isEmpty() && !page.webPage().isLoading()); }, kWaitLimit));
    EXPECT_EQ(page.webPage().url().path(), "/signin");
    EXPECT_EQ(fieldValue(page), "");
    EXPECT_EQ(rig.sites.posts, 1);
}

// The identity server refuses a sign-in with a page of its own ("Wrong PIN: 4 tries left"): the
// page shows it as the server sent it, with Retry below it, and nothing sends the refused PIN
// again: neither Escape, Alt+Left, Retry, the web view's own reload (each brings back the
// sign-in form, empty), the back bar of a later page, which loads the sign-in page afresh, nor
// Retry after the view's own way back through the history to it.
TEST(WebviewFlowPage, AServersOwnPageForARefusedPostIsShownAndNothingPostsItAgain)
{
    FlowRig rig;
    rig.sites.postStatus = 401;
    rig.sites.postAnswersPage = true;
    rig.args.authUrl = rig.sites.trustedUrl("/signin");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    const auto refused = [&] {
        ASSERT_EQ(fieldValue(page), "");
        QSignalSpy finished(&page.webPage(), &QWebEnginePage::loadFinished);
        sendForm(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kWaitLimit));
        EXPECT_EQ(page.webPage().title(), "Wrong PIN: 4 tries left");
        EXPECT_EQ(failureShown(page), "");
        EXPECT_TRUE(page.findChild<QWebEngineView*>()->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, kWaitLimit))
            << "the server's page without a way on";
    };
    const auto signInPageBack = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "/signin"; }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/signin"));
        EXPECT_EQ(fieldValue(page), "");
    };

    // the server's page stands at the sign-in page's own address: each way back brings the
    // form back, empty, with a GET
    const std::function<void()> waysBack[] = {
        [&] { page.handleEscape(); },
        [&] { QTest::keyClick(inThePage(page), Qt::Key_Left, Qt::AltModifier); },
        [&] { QTest::mouseClick(backControl(page), Qt::LeftButton); },
        [&] { tap(shownButton(page, "Retry")); },
        [&] { page.webPage().triggerAction(QWebEnginePage::Reload); }, // as the web view's menu did
    };
    int sent = 0;
    for (const auto& back : waysBack) {
        refused();
        ++sent;
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit)) << "no way back from the server's page";
        back();
        signInPageBack();
        EXPECT_FALSE(backShown(page)) << "the sign-in page is home";
        EXPECT_EQ(rig.sites.posts, sent);
    }

    // the back bar of a later page, whose home entry is the refused post's
    refused();
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    QTest::mouseClick(backControl(page), Qt::LeftButton);
    signInPageBack();
    EXPECT_EQ(rig.sites.posts, ++sent);

    // the engine's entry of the refused post, which it will not send again from the history
    // without the user: Retry, as the message says, loads its address afresh
    refused();
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    page.webPage().history()->goToItem(page.webPage().history()->backItem());
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
    tap(shownButton(page, "Retry"));
    signInPageBack();
    EXPECT_EQ(rig.sites.posts, ++sent);
}

// The engine's hidden page of a failed load writes a deprecation notice on its console; the
// terminal stays quiet about it, while the pages' own console messages go on as before.
TEST(WebviewFlowPage, TheEnginesErrorPageLeavesTheConsoleQuiet)
{
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (QLatin1String(context.category) == QLatin1String("js"))
                messages.append(message);
        });
    {
        FlowRig rig;
        rig.args.authUrl = "http://127.0.0.1:" + std::to_string(closedPort()) + "/login";
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
        ASSERT_TRUE(loaded(page, "/help"));
        page.webPage().runJavaScript(QStringLiteral("console.warn('the page speaks');"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return messages.contains(QStringLiteral("the page speaks")); }, kWaitLimit));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, QStringList{QStringLiteral("the page speaks")});
}

// Another site's page that tries to reach the redirect address ends nothing, and the try that
// is refused (by the page's document or by the web page) leaves that page as it was: loaded, no
// cover over it, its own scripts going on (to its end, where the try did not cut its parsing
// short as a form's sending or a navigation that went out does), and no word of a server that
// did not answer once the time a load may take has passed. Whichever way it tries, as it is
// parsed or once it has loaded.
TEST(WebviewFlowPage, AnotherSitesPageWhoseTryOfTheRedirectAddressIsRefusedStaysLoaded)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> parameters; // "{to}" the redirect address,
                                                                     // "{bounce}" its server's redirect there
        bool parsedToTheEnd;
    } cases[] = {
        {"a link", {{"link", "{to}"}}, true},
        {"a meta refresh", {{"meta", "{to}"}, {"metaDelay", "0"}}, true},
        {"a script while the page is parsed", {{"parse", "{to}"}}, true},
        {"a sandboxed frame", {{"frame", "{to}"}}, true},
        {"a form posted while the page is parsed", {{"form", "{to}"}, {"formMethod", "post"}}, false},
        {"a form sent with a GET while the page is parsed", {{"form", "{to}"}, {"formMethod", "get"}}, false},
        {"its server's redirect answering its script", {{"parse", "{bounce}"}}, false},
        {"its server's redirect answering its form", {{"form", "{bounce}"}, {"formMethod", "post"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        QSignalSpy redirects(&page.webPage(), &FlowWebPage::iamRedirect);
        const std::string to = rig.redirectUri + "#access_token=t&code=evil";
        const std::string bounce = withParameter(rig.sites.foreignUrl("/bounce"), "to", to).toStdString();
        std::string address = rig.sites.foreignUrl("/tries?mark=1");
        for (const auto& [name, value] : c.parameters) {
            const std::string written = value == std::string("{to}") ? to : value == std::string("{bounce}") ? bounce : value;
            address += std::string("&") + name + "=" + QUrl::toPercentEncoding(QString::fromStdString(written)).toStdString();
        }
        page.webPage().load(QUrl(QString::fromStdString(address)));
        const auto timerRan = [&] {
            std::optional<QString> value;
            page.webPage().runJavaScript(QStringLiteral("String(document.documentElement.dataset.timer)"),
                                         [&](const QVariant& answer) { value = answer.toString(); });
            return QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit) && value == "ran";
        };
        const auto loadedThere = [&] {
            return page.webPage().url().port() == rig.sites.foreignPort && !page.webPage().isLoading()
                   && shownButton(page, "Stop") == nullptr && timerRan();
        };
        EXPECT_TRUE(QTest::qWaitFor(loadedThere, kWaitLimit)) << "loading " << page.webPage().isLoading();
        EXPECT_EQ(page.webPage().title() == "parsed to the end", c.parsedToTheEnd);
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        QTest::qWait(300);
        EXPECT_EQ(failureShown(page).toStdString(), "");
        EXPECT_TRUE(loadedThere());
        EXPECT_TRUE(redirects.isEmpty());
        EXPECT_EQ(rig.sites.redirectRequests, 0);
    }
}

// Another site's page whose form, sent to the redirect address while the page is parsed, is
// refused ends its load however its load began: also where it comes again at the address on
// screen (a load or a reload of the same page, where the engine's address never changes), and
// where it comes over our message of a load before it that got no answer, which it replaces.
TEST(WebviewFlowPage, AnotherSitesPageCutShortByItsRefusedFormEndsItsLoadHoweverItCame)
{
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    QSignalSpy redirects(&page.webPage(), &FlowWebPage::iamRedirect);
    const QUrl formPage(withParameter(rig.sites.foreignUrl("/tries"), "form", rig.redirectUri + "#access_token=t&code=evil")
                        + "&formMethod=post&mark=1");
    // the timer of a document that came since the mark of the one before
    const auto timerRan = [&] {
        std::optional<QString> value;
        page.webPage().runJavaScript(
            QStringLiteral("String(document.documentElement.dataset.timer) + String(document.documentElement.dataset.before)"),
            [&](const QVariant& answer) { value = answer.toString(); });
        return QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit) && value == "ranundefined";
    };
    const auto markDocument = [&] {
        std::optional<QVariant> done;
        page.webPage().runJavaScript(QStringLiteral("document.documentElement.dataset.before = 'yes'"),
                                     [&](const QVariant& answer) { done = answer; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, kWaitLimit));
    };
    const auto loadedThere = [&] {
        return page.webPage().url() == formPage && !page.webPage().isLoading() && shownButton(page, "Stop") == nullptr
               && failureShown(page).isEmpty() && timerRan();
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"loaded again at its own address",
         [&] {
             page.webPage().load(formPage);
             ASSERT_TRUE(QTest::qWaitFor(loadedThere, kWaitLimit));
             markDocument();
             page.webPage().load(formPage);
         }},
        {"reloaded",
         [&] {
             page.webPage().load(formPage);
             ASSERT_TRUE(QTest::qWaitFor(loadedThere, kWaitLimit));
             markDocument();
             page.webPage().triggerAction(QWebEnginePage::Reload);
         }},
        {"over the message of a load that got no answer",
         [&] {
             const int asked = hanging.gets;
             page.webPage().load(QUrl(QString::fromStdString(hanging.url("/offers"))));
             ASSERT_TRUE(waitingFor(page, hanging.gets, asked + 1));
             rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
             ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
             page.webPage().load(formPage);
         }},
    };
    for (const auto& [way, arrive] : ways) {
        SCOPED_TRACE(way);
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
        ASSERT_TRUE(loaded(page, "/login"));
        arrive();
        EXPECT_TRUE(QTest::qWaitFor(loadedThere, kWaitLimit))
            << "loading " << page.webPage().isLoading() << ", message " << failureShown(page).toStdString();
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        QTest::qWait(300);
        EXPECT_TRUE(loadedThere()) << "message " << failureShown(page).toStdString();
        EXPECT_EQ(page.webPage().title().toStdString(), "tries");
    }
    EXPECT_TRUE(redirects.isEmpty());
    EXPECT_EQ(rig.sites.redirectRequests, 0);
}

// A document cut short by its refused form says so from its own script, a moment later. A page
// the application loads meanwhile (let through, its request out or about to go out) is no
// answer that document reported: the report does not stop it, and it comes.
TEST(WebviewFlowPage, ALoadAskedForWhileACutShortDocumentReportsItComes)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const QUrl formPage(withParameter(rig.sites.foreignUrl("/tries"), "form", rig.redirectUri + "#access_token=t&code=evil")
                        + "&formMethod=post&mark=1");
    const QUrl next(QString::fromStdString(rig.sites.foreignUrl("/ad")));
    // the application asks for the next page as soon as the document to be cut short shows
    bool asked = false;
    QObject::connect(&page.webPage(), &QWebEnginePage::titleChanged, &page, [&](const QString& title) {
        if (title == "tries" && !asked) {
            asked = true;
            page.webPage().load(next);
        }
    });
    const auto documentAt = [&] {
        std::optional<QString> value;
        page.webPage().runJavaScript(QStringLiteral("location.pathname + ' ' + document.readyState"),
                                     [&](const QVariant& answer) { value = answer.toString(); });
        return QTest::qWaitFor([&] { return value.has_value(); }, kWaitLimit) ? *value : QString();
    };
    page.webPage().load(formPage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked && !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return documentAt() == "/ad complete"; }, kWaitLimit)) << documentAt().toStdString();
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(rig.sites.redirectRequests, 0);
}

// A server's own error page is shown as the server sent it, and never without a way on: Retry,
// which asks for the page again with a GET, the back bar where a page lies behind, and Log out
// once signed in. So for the sign-in page itself (a proxy's 502 with its page) and the
// dashboard itself (a maintenance 503), where nothing lies behind them.
TEST(WebviewFlowPage, AServersOwnErrorPageAlwaysHasAWayOn)
{
    FlowRig rig;
    rig.args.authUrl = rig.sites.trustedUrl("/status?code=502&body=1");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/status"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, kWaitLimit));
    EXPECT_EQ(page.webPage().title(), "the server's own page");
    EXPECT_TRUE(page.findChild<QWebEngineView*>()->isVisible());
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(shownButton(page, "Log out"), nullptr);
    EXPECT_FALSE(backShown(page));
    const int visits = rig.sites.statusVisits;
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.statusVisits == visits + 1; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/status"));
    EXPECT_NE(shownButton(page, "Retry"), nullptr);
    EXPECT_EQ(rig.sites.posts, 0);

    // signed in through the identity server's answer to its form, as it does, the dashboard
    // under maintenance, then back
    rig.sites.dashboardDown = true;
    rig.sites.dashboardDownWithPage = true;
    rig.repository.activationClock = &rig.clock; // the SDK answers once the sign-in page has stopped
    rig.repository.activationTime = std::chrono::seconds(1);
    bool stopped = false;
    const auto watch = QObject::connect(&page.webPage(), &QWebEnginePage::loadingChanged,
                                        [&](const QWebEngineLoadingInfo& info) {
                                            stopped = stopped || info.status() == QWebEngineLoadingInfo::LoadStoppedStatus;
                                        });
    const std::string token = testTokenFor("demobank", "10004");
    page.webPage().load(
        QUrl(withParameter(rig.sites.trustedUrl("/form"), "to", rig.redirectUri + "#access_token=" + token + "&code=c9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.repository.activations.size() == 1 && stopped; }, kWaitLimit));
    QObject::disconnect(watch);
    rig.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "maintenance"; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/index.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Log out") != nullptr; }, kWaitLimit));
    ASSERT_NE(shownButton(page, "Retry"), nullptr);
    EXPECT_FALSE(page.isLoaderShown()) << "the dashboard's white cover over the bank's page";
    EXPECT_FALSE(backShown(page));
    const int logouts = rig.logouts;
    tap(shownButton(page, "Log out"));
    EXPECT_EQ(rig.logouts, logouts + 1);
    rig.sites.dashboardDown = false;
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "dashboard"; }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shownButton(page, "Retry") == nullptr && shownButton(page, "Log out") == nullptr; }, kWaitLimit));
}

// A form that went through and whose answer sent the browser on to its result page (a
// redirect after the post): the result page is what loads again, with a GET. Retry where the
// result page alone failed, and the page's reload where it showed, load it, never the empty
// form, which would tell the user that nothing was sent.
TEST(WebviewFlowPage, AfterAFormsRedirectRetryAndReloadLoadItsResultPage)
{
    FlowRig rig;
    const auto formTo = [&](const std::string& result) {
        return withParameter(rig.sites.trustedUrl("/signin"), "to",
                             "/prg?next=" + QUrl::toPercentEncoding(QString::fromStdString(result)).toStdString())
            .toStdString();
    };
    rig.args.authUrl = formTo("/status?code=500");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));

    // the result page failed: Retry asks for it again, and the form is not sent again
    sendForm(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    ASSERT_EQ(rig.sites.posts, 1);
    const int visits = rig.sites.statusVisits;
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.statusVisits == visits + 1; }, kWaitLimit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500" && !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_EQ(page.webPage().url().path(), "/status");
    EXPECT_EQ(rig.sites.posts, 1);

    // the result page showed: the reload shows it again
    page.webPage().load(QUrl(QString::fromStdString(formTo("/help"))));
    ASSERT_TRUE(loaded(page, "/signin"));
    sendForm(page);
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_EQ(rig.sites.posts, 2);
    page.webPage().runJavaScript(QStringLiteral("document.title = 'seen';"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "seen"; }, kWaitLimit));
    page.webPage().triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "/help"; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/help"));
    EXPECT_EQ(rig.sites.posts, 2);

    // the result page does not come: Escape stops it, and our message, not the form the
    // server took, stands in its place; Retry asks for the result page again
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    page.webPage().load(QUrl(QString::fromStdString(formTo(hanging.url("/result")))));
    ASSERT_TRUE(loaded(page, "/signin"));
    sendForm(page);
    ASSERT_TRUE(waitingFor(page, hanging.gets, 1));
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "stopped 0"; }, kWaitLimit));
    EXPECT_EQ(rig.sites.posts, 3);
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(waitingFor(page, hanging.gets, 2));
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
    EXPECT_EQ(rig.sites.posts, 3);
}

// A chain of the sites' redirects, one "/hop" per status of `codes` in turn, that ends at `end`.
std::string redirectChain(const std::vector<int>& codes, const std::string& end)
{
    std::string to = end;
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        to = "/hop?code=" + std::to_string(*code) + "&to="
             + QUrl::toPercentEncoding(QString::fromStdString(to)).toStdString();
    return to;
}

// Loads a sign-in form that is sent to `result` through the redirects of `codes`.
void loadFormThrough(WebviewFlowPage& page, const FlowRig& rig, const std::vector<int>& codes,
                     const std::string& result)
{
    // an address of its own, whose load's end tells that its form is there to send
    static int sending = 0;
    const QUrl form(withParameter(rig.sites.trustedUrl("/signin"), "to", redirectChain(codes, result))
                    + "&sending=" + QString::number(++sending));
    bool shown = false;
    const auto watch =
        QObject::connect(&page.webPage(), &QWebEnginePage::loadingChanged, &page, [&](const QWebEngineLoadingInfo& info) {
            shown = shown || (info.url() == form && info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
        });
    page.webPage().load(form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, kWaitLimit));
    QObject::disconnect(watch);
}

// Loads a sign-in form that is sent to `result` through the redirects of `codes`, sends it,
// and waits until its answer has come (the result page, or our message in its place).
void sendThrough(WebviewFlowPage& page, const FlowRig& rig, const std::vector<int>& codes, const std::string& result)
{
    loadFormThrough(page, rig, codes, result);
    sendForm(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/result"; }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
}

// Waits until the page has left the title `left` and shows `path`, loaded, whether the web
// page or our message.
bool reloadedTo(WebviewFlowPage& page, const QString& left, const QString& path)
{
    return QTest::qWaitFor(
        [&] {
            return page.webPage().title() != left && !page.webPage().isLoading() && page.webPage().url().path() == path;
        },
        kWaitLimit);
}

// A form's POST reaches its result page through the server's redirects: a 307 or a 308 keeps
// the POST, a 303 (and a 301 or a 302, as browsers treat a POST) turns it into a GET, and a
// chain may do both. Where the POST reached the result page, Retry where the page failed and
// the page's reload where it showed never send it again: they bring the form back with a GET,
// empty, as after any failed post (the server may have taken it). Where a GET reached the
// result page, they ask for the result page again. The server sees each sending's POSTs once.
TEST(WebviewFlowPage, AFormsAnswerThatAPostReachedIsNeverPostedAgain)
{
    const struct
    {
        const char* name;
        std::vector<int> redirects;
        bool keepsPost; // the form's POST reached the result page
    } cases[] = {
        {"303", {303}, false},
        {"302", {302}, false},
        {"307", {307}, true},
        {"308", {308}, true},
        {"307 then 302", {307, 302}, false},
        {"303 then 307", {303, 307}, false},
        {"307 then 308", {307, 308}, true},
    };
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const auto allPosts = [&] { return rig.sites.posts + rig.sites.resultPosts; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);

        // the result page failed: Retry
        int posted = rig.sites.resultPosts;
        sendThrough(page, rig, c.redirects, "/result?code=500");
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
        ASSERT_EQ(rig.sites.resultPosts, posted + (c.keepsPost ? 1 : 0)); // the chain did as its statuses say
        int sent = allPosts();
        const int asked = rig.sites.resultGets;
        tap(shownButton(page, "Retry"));
        if (c.keepsPost) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
            ASSERT_TRUE(loaded(page, "/signin"));
            EXPECT_EQ(fieldValue(page), "");
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.resultGets == asked + 1; }, kWaitLimit));
            ASSERT_TRUE(reloadedTo(page, QString(), "/result"));
            EXPECT_EQ(failureShown(page), "http 500");
        }
        EXPECT_EQ(allPosts(), sent);

        // the result page showed: its reload
        posted = rig.sites.resultPosts;
        sendThrough(page, rig, c.redirects, "/result");
        ASSERT_EQ(page.webPage().title(), "/result");
        ASSERT_EQ(rig.sites.resultPosts, posted + (c.keepsPost ? 1 : 0));
        sent = allPosts();
        page.webPage().runJavaScript(QStringLiteral("document.title = 'seen';"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "seen"; }, kWaitLimit));
        page.webPage().triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(reloadedTo(page, "seen", c.keepsPost ? "/signin" : "/result"));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(allPosts(), sent);
    }

    // the result page a 307 leads to never answers: the stop says that the user stopped it,
    // and Retry brings the form back with a GET
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    loadFormThrough(page, rig, {307}, hanging.url("/result"));
    sendForm(page);
    ASSERT_TRUE(waitingFor(page, hanging.posts, 1));
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "stopped 0"; }, kWaitLimit));
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/signin"));
    EXPECT_EQ(fieldValue(page), "");
    EXPECT_EQ(hanging.posts, 1);
    EXPECT_EQ(hanging.gets, 0);
}

// Every way to reload a page that a form's POST reached, the form's own answer or one a 307
// led to, loads it afresh without the POST: the page's reload where the page failed, and where
// it showed the engine's reload through the page's base class or its menu action, and the
// page's own script. The history's way back onto such a page takes the engine's kept copy (or
// fails where it kept none), and the reload there sends nothing either.
TEST(WebviewFlowPage, EveryReloadOfAPageThatAPostReachedLoadsItAfresh)
{
    const struct
    {
        const char* name;
        std::vector<int> redirects;
    } answers[] = {{"the form's own answer", {}}, {"a 307's", {307}}};
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const auto allPosts = [&] { return rig.sites.posts + rig.sites.resultPosts; };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.name);

        sendThrough(page, rig, answer.redirects, "/result?code=500");
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
        int sent = allPosts();
        page.webPage().triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/signin"));
        EXPECT_EQ(allPosts(), sent);

        const std::pair<const char*, std::function<void()>> reloads[] = {
            {"the engine's reload past the cache",
             [&] {
                 static_cast<QWebEnginePage&>(page.webPage()).triggerAction(QWebEnginePage::ReloadAndBypassCache);
             }},
            {"the reload's menu action", [&] { page.webPage().action(QWebEnginePage::Reload)->trigger(); }},
            {"the page's script", [&] { page.webPage().runJavaScript(QStringLiteral("location.reload();")); }},
        };
        for (const auto& [way, press] : reloads) {
            SCOPED_TRACE(way);
            sendThrough(page, rig, answer.redirects, "/result");
            ASSERT_EQ(page.webPage().title(), "/result");
            sent = allPosts();
            page.webPage().runJavaScript(QStringLiteral("document.title = 'seen';"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "seen"; }, kWaitLimit));
            press();
            ASSERT_TRUE(reloadedTo(page, "seen", "/signin"));
            EXPECT_EQ(failureShown(page), "");
            EXPECT_EQ(fieldValue(page), "");
            EXPECT_EQ(allPosts(), sent);
        }

        sendThrough(page, rig, answer.redirects, "/result");
        sent = allPosts();
        page.webPage().runJavaScript(QStringLiteral("location.href = '/help';"));
        ASSERT_TRUE(loaded(page, "/help"));
        page.webPage().runJavaScript(QStringLiteral("history.back();"));
        ASSERT_TRUE(reloadedTo(page, "/help", "/result"));
        QSignalSpy ended(&page.webPage(), &QWebEnginePage::loadFinished);
        page.webPage().triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(ended.wait(kWaitLimit));
        EXPECT_EQ(allPosts(), sent);
    }
}

// A page's console messages reach the log with their source's address cut to its place: an
// address's query and fragment may hold a secret (the dashboard's holds the one-time password
// of the sign-in), which no log may keep.
TEST(WebviewFlowPage, ConsoleMessagesNameTheirSourceWithoutQueryOrFragment)
{
    static QList<std::pair<QString, QString>> messages; // source, text
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
            if (QLatin1String(context.category) == QLatin1String("js"))
                messages.append({QString::fromUtf8(context.file), message});
        });
    {
        FlowRig rig;
        rig.args.authUrl = rig.sites.trustedUrl("/speaks?otp=491827#code=5530");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/speaks"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, kWaitLimit));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.at(0).second, QStringLiteral("the page speaks"));
        EXPECT_EQ(messages.at(0).first, QString::fromStdString(rig.sites.trustedUrl("/speaks")));
    }
    qInstallMessageHandler(previous);
}

// One press, one post: the form sent again while its first sending is on its way (the second
// click of a double click on the bank's "Sign in", which comes before the cover does) is not sent.
TEST(WebviewFlowPage, AFormSentAgainWhileItsSendingIsOnItsWayIsPostedOnce)
{
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    rig.sites.postHeld = true;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    page.webPage().runJavaScript(QStringLiteral(
        "document.getElementById('field').value = '1234'; document.forms[0].requestSubmit();"
        " setTimeout(function () { document.forms[0].requestSubmit(); }, 40); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldPosts >= 1; }, kWaitLimit));
    QTest::qWait(1000);
    EXPECT_EQ(rig.sites.heldPosts, 1);
    rig.sites.postHeld = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.dashboardBloc().state().kind == DashboardStateKind::initialized; },
                                kWaitLimit));
    EXPECT_EQ(rig.sites.heldPosts, 1);
}

// The user's way back, pressed the moment the page's renderer went (before the page heard of it):
// it leads on, home, in a new renderer; the renderer's end is no word against the way the user
// took, and no message of a page that stopped working stands over the dashboard.
TEST(WebviewFlowPage, AWayBackPressedAsTheRendererGoesLeadsOn)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    page.webPage().runJavaScript(QStringLiteral("location.href = '/help';"));
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    bool pressed = false;
    // the user's press comes in right after the engine's word
    QObject::connect(&page.webPage(), &QWebEnginePage::renderProcessTerminated, &page, [&] {
        if (std::exchange(pressed, true))
            return;
        now += std::chrono::seconds(5);
        page.goHome();
    });
    killRenderer(page);
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/index.html" && !page.webPage().isLoading()
                                             && !coverShown(page); },
                                kWaitLimit));
    QTest::qWait(500);
    EXPECT_EQ(failureShown(page).toStdString(), "");
    EXPECT_EQ(page.webPage().url().path().toStdString(), "/index.html");
}

} // namespace
} // namespace webview_flow::test
