// The dashboard: its one-time address, never asked for again, and change PIN opened over it with
// the dashboard's page kept below.

#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

// What the document on screen holds under `name` of its window, "" where nothing.
QString windowValue(WebviewFlowPage& page, const char* name)
{
    QString value;
    bool answered = false;
    page.webPage().runJavaScript(QStringLiteral("String(window.%1 || '')").arg(QLatin1String(name)),
                                 [&](const QVariant& answer) {
                                     value = answer.toString();
                                     answered = true;
                                 });
    return QTest::qWaitFor([&] { return answered; }, kWaitLimit) ? value : QStringLiteral("no answer");
}

// Change PIN opens over the dashboard, which stays below it as it is: every way back, from the
// change-PIN page, from our message where it failed, its own step back in its history and the
// stop of its load, shows that same document again at once, and the bank is never asked again
// for the dashboard's address, which holds the one-time password of the sign-in. Pressed twice,
// a way back is one press.
TEST(WebviewFlowPage, TheWayBackFromChangePinShowsTheDashboardAsItWas)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    enum class Way
    {
        escape,
        altLeft,
        backBar,
        mouseBack,
        messagesBack,
        pagesOwnBack // the change-PIN page's own way back, a step back in its history
    };
    const struct
    {
        const char* name;
        const char* changePin; // its address on the configured site
        bool held;             // its answer never comes: the way back stops it first
        Way way;
    } cases[] = {
        {"Escape from the change-PIN page", "/pin?t={access_token}", false, Way::escape},
        {"Alt+Left from the change-PIN page", "/pin?t={access_token}", false, Way::altLeft},
        {"the back bar from the change-PIN page", "/pin?t={access_token}", false, Way::backBar},
        {"the mouse's back button over the change-PIN page", "/pin?t={access_token}", false, Way::mouseBack},
        {"our message where it failed", "/status?code=500&t={access_token}", false, Way::messagesBack},
        {"Escape under the cover of its load", "/held?t={access_token}", true, Way::escape},
        {"the change-PIN page's own history.back()", "/pin?t={access_token}", false, Way::pagesOwnBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.args.changePinUrl = rig.sites.trustedUrl(c.changePin);
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        ASSERT_EQ(rig.sites.dashboardVisits, 1);
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        const QUrl dashboard = page.webPage().url();

        rig.sites.held = c.held;
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        if (c.held) {
            ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
            ASSERT_TRUE(coverShown(page));
        } else if (c.way == Way::messagesBack) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
        } else {
            ASSERT_TRUE(loaded(page, "/pin"));
        }
        const auto press = [&] {
            switch (c.way) {
            case Way::escape:
                page.handleEscape();
                break;
            case Way::altLeft:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
                break;
            case Way::backBar:
                QTest::mouseClick(backControl(page), Qt::LeftButton);
                break;
            case Way::mouseBack: {
                const QPoint middle(400, 300);
                QWidget* under = page.childAt(middle);
                QTest::mouseClick(under, Qt::BackButton, {}, under->mapFrom(&page, middle));
                break;
            }
            case Way::messagesBack:
                tap(shownButton(page, "To the dashboard"));
                break;
            case Way::pagesOwnBack:
                page.webPage().runJavaScript(QStringLiteral("history.back();"));
                break;
            }
        };
        if (c.held) {
            // the press stops the load before any page of it came: the dashboard, as it was
            now += std::chrono::seconds(5);
            press();
            rig.sites.held = false;
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
            now += std::chrono::seconds(5);
            press();
            if (c.way != Way::messagesBack && c.way != Way::pagesOwnBack)
                press(); // the rest of the same press; the message's control went with it
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard; }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_FALSE(page.webPage().isLoading());
        EXPECT_TRUE(page.findChild<QWebEngineView*>()->isVisible());
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
        // and once more, nothing of the dashboard's asked again meanwhile
        QSignalSpy started(&page.webPage(), &QWebEnginePage::loadStarted);
        EXPECT_FALSE(started.wait(kQuietWindow));
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        // change PIN opens again over the same dashboard
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() != dashboard; }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard; }, kWaitLimit));
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// Clicks the link over the whole of the document on screen as the user does, till the page took
// the click: the first clicks may come before the view takes them, and one it took is counted
// within the quiet window, so no click is sent twice.
bool clickTheLink(FlowRig& rig, WebviewFlowPage& page)
{
    const int clicks = rig.sites.linkClicks;
    return QTest::qWaitFor(
        [&] {
            QTest::mouseClick(inThePage(page), Qt::LeftButton, {}, QPoint(400, 300));
            return QTest::qWaitFor([&] { return rig.sites.linkClicks > clicks; }, kQuietWindow);
        },
        kWaitLimit);
}

// Puts a link to `to` over the whole of the document on screen, and clicks it as the user does;
// `button`: a button whose click sends the window there.
void clickALinkTo(FlowRig& rig, WebviewFlowPage& page, const std::string& to, bool button = false)
{
    bool placed = false;
    const QString markup = button ? QStringLiteral("<button onclick=\\\"navigator.sendBeacon('/clicked'); "
                                                   "location.href = '%1'\\\" style='position:fixed;inset:0'>go</button>")
                                  : QStringLiteral("<a href='%1' onclick=\\\"navigator.sendBeacon('/clicked')\\\" "
                                                   "style='position:fixed;inset:0'>a page of the bank's</a>");
    page.webPage().runJavaScript(
        QStringLiteral("document.body.insertAdjacentHTML('beforeend', \"%1\"); true").arg(markup.arg(QString::fromStdString(to))),
        [&](const QVariant&) { placed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return placed; }, kWaitLimit));
    ASSERT_TRUE(clickTheLink(rig, page));
}

// A link of the dashboard opens its page over the dashboard, as change PIN does: whatever the way
// back (ours, the page's own history.back(), after further pages of the bank's), the dashboard
// comes back as it was, and the bank is never asked again for its address, which holds the
// one-time password of the sign-in. The bank's pages share the dashboard's cookies.
TEST(WebviewFlowPage, ALinkOfTheDashboardOpensOverItAndEveryWayBackShowsItAsItWas)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        std::string link; // on the configured site, or the other one
        const char* path; // of the page it leads to
        bool further;     // a link of that page leads on to another page first
        bool pagesOwnBack; // the way back is the page's own history.back()
        bool button = false; // the bank's button whose click sends the window on, not a link
    } cases[] = {
        {"a page of the bank's, Escape", "/help", "/help", false, false},
        {"a server's redirect on the way, Escape", "/bounce?to=/help", "/help", false, false},
        {"another site's page, Escape", "", "/ad", false, false},
        {"a further page of the bank's, Escape", "/link?to=/help", "/help", true, false},
        {"the page's own history.back()", "/help", "/help", false, true},
        {"the bank's button, Escape", "/help", "/help", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was'; document.cookie = 'shared=yes; path=/';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        const QUrl dashboard = page.webPage().url();

        now += std::chrono::seconds(5);
        ASSERT_NO_FATAL_FAILURE(clickALinkTo(rig, page, c.link.empty() ? rig.sites.foreignUrl("/ad") : c.link, c.button));
        if (c.further) {
            ASSERT_TRUE(loaded(page, "/link"));
            // (its link clicked by its script: the offscreen platform hands no click to a page the
            // view took on later)
            page.webPage().runJavaScript(QStringLiteral("document.querySelector('a').click();"));
        }
        ASSERT_TRUE(loaded(page, c.path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        if (!c.link.empty()) { // the bank's page has the dashboard's cookie and the application's script
            bool answered = false;
            QString cookie;
            page.webPage().runJavaScript(QStringLiteral("document.cookie + (window.appHandlers ? ' handlers' : '')"),
                                         [&](const QVariant& answer) {
                                             cookie = answer.toString();
                                             answered = true;
                                         });
            ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, kWaitLimit));
            EXPECT_TRUE(cookie.contains("shared=yes")) << cookie.toStdString();
            EXPECT_TRUE(cookie.endsWith(" handlers")) << cookie.toStdString();
        }
        now += std::chrono::seconds(5);
        if (c.pagesOwnBack)
            page.webPage().runJavaScript(QStringLiteral("history.back();"));
        else
            page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard; }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
        QSignalSpy started(&page.webPage(), &QWebEnginePage::loadStarted);
        EXPECT_FALSE(started.wait(kQuietWindow));
        EXPECT_EQ(rig.sites.dashboardVisits, 1);

        // the same link once more: over the same dashboard again
        now += std::chrono::seconds(5);
        ASSERT_NO_FATAL_FAILURE(clickALinkTo(rig, page, c.link.empty() ? rig.sites.foreignUrl("/ad") : c.link, c.button));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() != dashboard; }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url() == dashboard; }, kWaitLimit));
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The dashboard's change PIN asks the SDK for a request token before it loads the change-PIN
// page; no wait is shown meanwhile. A user who leaves the page it was asked for from (every way
// back: the back control, Escape, Alt+Left, the mouse's back button; a way back pressed where
// none leads anywhere; another page loaded), or presses it again, has moved on: a token that
// comes after that loads nothing, and of two presses only the later one loads its page. The
// page's own moves within its document are no leaving.
TEST(WebviewFlowPage, AChangePinTheUserLeftBeforeItsTokenCameLoadsNothing)
{
    const auto press = [](WebviewFlowPage& page, Qt::MouseButton button) {
        const QPoint middle(400, 300);
        QWidget* under = page.childAt(middle);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, button, {}, under->mapFrom(&page, middle));
    };
    const auto pressChangePin = [](WebviewFlowPage& page) {
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    };
    const struct
    {
        const char* what;
        const char* from;  // the page the change PIN is pressed on
        std::function<void(WebviewFlowPage&, FlowRig&)> then;
        const char* after; // the page on screen once the tokens came
    } cases[] = {
        {"the back control", "/help",
         [](WebviewFlowPage& page, FlowRig&) { QTest::mouseClick(backControl(page), Qt::LeftButton); }, "/index.html"},
        {"Escape", "/help", [](WebviewFlowPage& page, FlowRig&) { page.handleEscape(); }, "/index.html"},
        {"Alt+Left", "/help",
         [](WebviewFlowPage& page, FlowRig&) { QTest::keyClick(inThePage(page), Qt::Key_Left, Qt::AltModifier); },
         "/index.html"},
        {"the mouse's back button", "/help", [&](WebviewFlowPage& page, FlowRig&) { press(page, Qt::BackButton); },
         "/index.html"},
        {"Escape on the dashboard", "/index.html", [](WebviewFlowPage& page, FlowRig&) { page.handleEscape(); },
         "/index.html"},
        {"another page loaded", "/index.html",
         [](WebviewFlowPage& page, FlowRig&) {
             page.webPage().runJavaScript(QStringLiteral("location.href = '/help';"));
         },
         "/help"},
        // the page's own moves within its document (a fragment, its history) leave nothing
        {"a move within the page", "/index.html",
         [](WebviewFlowPage& page, FlowRig&) {
             page.webPage().runJavaScript(
                 QStringLiteral("location.hash = 'pin'; history.pushState({}, '', '/index.html?step=2');"));
             QTest::qWait(500);
         },
         "/pin"},
        // a second after the first: its token comes a second after the first one's
        {"a second press", "/index.html",
         [&](WebviewFlowPage& page, FlowRig& rig) {
             rig.clock.advance(std::chrono::seconds(1));
             pressChangePin(page);
             ASSERT_TRUE(QTest::qWaitFor([&] { return rig.authService->requestTokenCalls == 2; }, kWaitLimit));
         },
         "/pin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRig rig;
        rig.authService->requestToken = "rt";
        rig.authService->requestTokenClock = &rig.clock;
        rig.authService->requestTokenTime = std::chrono::seconds(2);
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        if (std::string(c.from) != "/index.html") {
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl(c.from))));
            ASSERT_TRUE(loaded(page, c.from));
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        }
        pressChangePin(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.authService->requestTokenCalls == 1; }, kWaitLimit));
        c.then(page, rig);
        if (std::string(c.after) != "/pin")
            ASSERT_TRUE(loaded(page, c.after));
        for (int second = 0; second < 3; ++second) { // the tokens come, one at a time
            rig.clock.advance(std::chrono::seconds(1));
            QTest::qWait(1000);
        }
        EXPECT_EQ(rig.sites.pinVisits, std::string(c.after) == "/pin" ? 1 : 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        EXPECT_EQ(page.webPage().url().path().toStdString(), c.after);
    }
}

// A navigation that leaves the dashboard on screen is no leaving: the user is still on the page
// the change PIN was pressed on, and the press loads its page once the token comes, as where
// nothing happened: a navigation answered without a page (204, which the engine starts as a
// load) and one to the redirect address (never shown).
TEST(WebviewFlowPage, AChangePinIsNotDroppedByALoadThatLeavesThePageOnScreen)
{
    const struct
    {
        const char* what;
        const char* script;
    } cases[] = {
        {"a navigation answered without a page", "location.href = '/status?code=204';"},
        {"a navigation to the redirect address", "location.href = '/OpenIdRedirectUri#access_token=x&code=y';"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRig rig;
        rig.authService->requestToken = "rt";
        rig.authService->requestTokenClock = &rig.clock;
        rig.authService->requestTokenTime = std::chrono::seconds(2);
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        int starts = 0;
        QObject::connect(&page.webPage(), &QWebEnginePage::loadingChanged, &page,
                         [&](const QWebEngineLoadingInfo& info) {
                             if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                                 ++starts;
                         });
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.authService->requestTokenCalls == 1; }, kWaitLimit));
        page.webPage().runJavaScript(QString::fromLatin1(c.script));
        QTest::qWait(1500);
        ASSERT_TRUE(loaded(page, "/index.html"));
        rig.clock.advance(std::chrono::seconds(2)); // the token comes
        EXPECT_TRUE(loaded(page, "/pin")) << "load starts meanwhile: " << starts;
        EXPECT_EQ(rig.sites.pinVisits, 1);
    }
}

// The token identity stub's change-PIN page sends its form once while its post is on its way:
// the second press of a double click with a wrong current PIN is no second wrong try. A press
// once the answer is there sends again.
TEST(TokenIdentityStubPage, TheChangePinPageSendsOnceWhileItsPostIsOnItsWay)
{
    token_identity_stub::TokenIdentityStub stub;
    ASSERT_GT(stub.start(), 0);
    httplib::Client client(stub.baseUrl());
    const auto signedIn = client.Post("/signin", {{"Origin", stub.baseUrl()}},
                                      httplib::Params{{"user", "10004"}, {"otp", "1"}});
    ASSERT_TRUE(signedIn);
    ASSERT_EQ(signedIn->status, 302);

    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl(QString::fromStdString(stub.baseUrl() + "/pin?token=t")));
    ASSERT_TRUE(finished.wait(kWaitLimit));
    const auto run = [&](const QString& script) {
        std::optional<QVariant> answer;
        page.runJavaScript(script, [&](const QVariant& value) { answer = value; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, kWaitLimit));
        return answer.value_or(QVariant());
    };
    const auto answered = [&](const QString& text) {
        return QTest::qWaitFor(
            [&] { return run(QStringLiteral("document.getElementById('answer').textContent")).toString() == text; },
            kWaitLimit);
    };
    // every post the page sends is counted as it leaves
    run(QStringLiteral("window.sent = 0; const send = window.fetch;"
                       "window.fetch = function () { ++window.sent; return send.apply(this, arguments); }; 0"));
    const QString wrongTry = QStringLiteral(
        "['current', 'new', 'confirm'].forEach(function (n, i) {"
        " document.getElementById(n).value = i ? '2468' : '0000'; });");
    run(wrongTry + QStringLiteral("document.getElementById('change').click(); document.getElementById('change').click();"
                                  " window.sent"));
    EXPECT_EQ(run(QStringLiteral("window.sent")).toInt(), 1);
    EXPECT_TRUE(answered(QStringLiteral("The current PIN is not right. 4 more wrong PINs lock PIN changes.")));

    // the answer has emptied the form in place: the rest of a double click sends nothing over it
    run(QStringLiteral("document.getElementById('change').click(); window.sent"));
    EXPECT_EQ(run(QStringLiteral("window.sent")).toInt(), 1) << "the emptied form was sent over the answer";
    EXPECT_TRUE(answered(QStringLiteral("The current PIN is not right. 4 more wrong PINs lock PIN changes.")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !run(QStringLiteral("document.getElementById('change').disabled")).toBool(); },
                                kWaitLimit));
    run(wrongTry + QStringLiteral("document.getElementById('change').click(); window.sent"));
    EXPECT_EQ(run(QStringLiteral("window.sent")).toInt(), 2);
    EXPECT_TRUE(answered(QStringLiteral("The current PIN is not right. 3 more wrong PINs lock PIN changes.")));
}

// The signed-in user's web dashboard: its address holds the one-time password of the sign-in,
// which is asked of the bank once.
void expectSignInAgain(WebviewFlowPage& page)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
    // (a request the application kept from going out says so itself)
    EXPECT_TRUE(failureShown(page).endsWith(QStringLiteral("sign in again")) || failureShown(page) == "oneTimeUsed 0")
        << failureShown(page).toStdString();
    EXPECT_EQ(shownButton(page, "Retry"), nullptr);
    EXPECT_NE(shownButton(page, "Log out"), nullptr);
}

// Waits until `count` main-frame loads have ended since `ended` began, and no other is under way.
bool loadsEnded(WebviewFlowPage& page, const QSignalSpy& ended, int count)
{
    return QTest::qWaitFor([&] { return ended.count() >= count && !page.webPage().isLoading(); }, kWaitLimit);
}

// A dashboard request that reached the bank and whose connection was then closed (an empty
// answer, a reset) may have been taken: it is never sent again, neither by Retry (which the
// message no longer offers) nor by a reload; the message says that a new sign-in is the way.
TEST(WebviewFlowPage, ADashboardRequestTheBankGotIsNeverSentAgainWhateverCameOfIt)
{
    for (const auto closing : {SilentSite::Closing::emptyAnswer, SilentSite::Closing::reset}) {
        SCOPED_TRACE(closing == SilentSite::Closing::reset ? "a reset" : "an empty answer");
        SilentSite bank;
        bank.closing = closing;
        FlowRig rig;
        rig.args.dashboardUrl = bank.url("/index.html?type=oneshot&loginotp={otp}&userId={userId}");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        expectSignInAgain(page);
        EXPECT_EQ(bank.requests, 1);
        if (auto* retry = shownButton(page, "Retry")) {
            tap(retry);
            ASSERT_TRUE(QTest::qWaitFor([&] { return bank.requests > 1; }, kWaitLimit));
        }
        // the engine's reload, as its menu or the page's script asks for it
        QSignalSpy ended(&page.webPage(), &QWebEnginePage::loadFinished);
        page.webPage().triggerAction(QWebEnginePage::Reload);
        ASSERT_TRUE(loadsEnded(page, ended, 1));
        expectSignInAgain(page);
        EXPECT_EQ(bank.requests, 1);
    }
}

// The dashboard's address written with its scheme's default port, which the engine drops from
// the request, is known as sent all the same: a reload never asks for it again.
TEST(WebviewFlowPage, TheDashboardsAddressWithItsDefaultPortIsKnownAsSent)
{
    httplib::Server bank;
    std::atomic<int> visits{0};
    bank.Get("/index.html", [&visits](const httplib::Request&, httplib::Response& response) {
        ++visits;
        response.set_header("Cache-Control", "no-store");
        response.set_content("<!doctype html><title>dashboard</title><p>dashboard</p>", "text/html");
    });
    if (!bank.bind_to_port("127.0.0.1", 80))
        GTEST_SKIP() << "port 80 of the loopback address cannot be had here";
    std::thread serving([&bank] { bank.listen_after_bind(); });
    const auto stop = qScopeGuard([&] {
        bank.stop();
        serving.join();
    });
    FlowRig rig;
    rig.args.dashboardUrl = "http://127.0.0.1:80/index.html?type=oneshot&loginotp={otp}&userId={userId}";
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    ASSERT_EQ(visits, 1);

    QSignalSpy ended(&page.webPage(), &QWebEnginePage::loadFinished);
    page.webPage().triggerAction(QWebEnginePage::Reload);
    ASSERT_TRUE(loadsEnded(page, ended, 1));
    expectSignInAgain(page);
    EXPECT_EQ(visits, 1);
}

// Once the bank refused a form of the dashboard with its own page, neither the bank's own
// location.reload() of that page nor the engine's reload asks for the dashboard's address
// again (nor sends the form again): the page says that a new sign-in is the way.
TEST(WebviewFlowPage, AReloadOfTheBanksRefusalOfADashboardFormNeverAsksForTheDashboardAgain)
{
    const struct
    {
        const char* name;
        std::function<void(WebviewFlowPage&)> reload;
        int loads; // that end: the refused POST's own, then the fresh load in its place
    } reloads[] = {
        {"the bank's location.reload()",
         [](WebviewFlowPage& page) { page.webPage().runJavaScript(QStringLiteral("location.reload();")); }, 2},
        {"the engine's reload", [](WebviewFlowPage& page) { page.webPage().triggerAction(QWebEnginePage::Reload); }, 1},
    };
    for (const auto& c : reloads) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        signInThroughTheRedirect(rig, page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "dashboard"; }, kWaitLimit));
        ASSERT_EQ(rig.sites.dashboardVisits, 1);
        page.webPage().runJavaScript(
            QStringLiteral("var f = document.createElement('form'); f.method = 'post'; f.action = location.href;"
                           "document.body.appendChild(f); f.submit();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "refused by the bank"; }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/index.html"));

        QSignalSpy ended(&page.webPage(), &QWebEnginePage::loadFinished);
        c.reload(page);
        ASSERT_TRUE(loadsEnded(page, ended, c.loads));
        expectSignInAgain(page);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        EXPECT_EQ(rig.sites.posts, 1);
    }
}

// The dashboard's page kept below change PIN; null where none is.
FlowWebPage* keptPage(WebviewFlowPage& page)
{
    for (auto* other : page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly))
        if (other != &page.webPage())
            return other;
    return nullptr;
}

// Signed in, the dashboard marked, change PIN opened over it (its page loaded, or with `held`
// the load under its cover).
void changePinOver(FlowRig& rig, WebviewFlowPage& page, std::chrono::milliseconds& now, const char* path = "/pin")
{
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    ASSERT_EQ(rig.sites.dashboardVisits, 1);
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(windowValue(page, "kept"), "as it was");
    now += std::chrono::seconds(5);
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    if (std::string_view(path) == "/held")
        ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
    else
        ASSERT_TRUE(loaded(page, path));
    ASSERT_NE(keptPage(page), nullptr);
}

// The dashboard's own document, below change PIN, goes nowhere of its own (as a dashboard's
// session check may try, on a timer): back on it, it is the dashboard as it was, at rest, and
// nothing of its navigation reached the bank, neither a page that fails nor one that never answers.
TEST(WebviewFlowPage, TheDashboardBelowChangePinGoesNowhereOfItsOwn)
{
    const struct
    {
        const char* name;
        const char* to;
    } cases[] = {{"a page that fails", "/status?code=500"}, {"a page that never answers", "/held"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.sites.held = true;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        page.webPage().runJavaScript(
            QStringLiteral("setTimeout(function () { location.href = '%1'; }, 1500);").arg(QLatin1String(c.to)));
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(loaded(page, "/pin"));
        FlowWebPage* kept = keptPage(page);
        ASSERT_NE(kept, nullptr);
        QTest::qWait(3000); // its timer has gone off
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        QTest::qWait(500);
        EXPECT_EQ(page.webPage().url().path(), "/index.html");
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(page.webPage().isLoading());
        EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
        EXPECT_EQ(rig.sites.heldVisits, 0);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        rig.sites.held = false;
    }
}

// The change-PIN page's renderer goes, and the one the app ends for its hang: the way back
// still shows the dashboard as it was (its renderer is its own).
TEST(WebviewFlowPage, ChangePinRendererGoneThenBackShowsTheDashboard)
{
    for (const bool hang : {false, true}) {
        SCOPED_TRACE(hang ? "the change-PIN page hangs" : "its renderer killed");
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        changePinOver(rig, page, now);
        FlowWebPage* kept = keptPage(page);
        std::printf("renderers: change PIN %lld, dashboard %lld\n", (long long)page.webPage().renderProcessPid(),
                    (long long)kept->renderProcessPid());
        if (hang) {
            hangSoon(page, rig.sites);
            now += std::chrono::seconds(5);
            QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(200, page.height() / 2));
            QTest::qWait(300);
            rig.clock.advance(WebviewFlowPage::kUnresponsiveTimeout);
        } else {
            killRenderer(page);
        }
        // a page that hangs is kept, and says it does not respond; one whose renderer went stopped working
        const QString message = hang ? QStringLiteral("notResponding 0") : QStringLiteral("pageStopped 0");
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == message; }, kWaitLimit));
        QTest::qWait(500);
        EXPECT_FALSE(kept->isRendererGone());
        now += std::chrono::seconds(5);
        tap(shownButton(page, "To the dashboard"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The kept dashboard's renderer goes while change PIN is over it: every way back shows our
// message, with Log out and without Retry (its address holds the spent password), never a blank page.
TEST(WebviewFlowPage, KeptDashboardRendererGoneThenEveryWayBack)
{
    enum class Way { escape, altLeft, backBar, mouseBack };
    for (const Way way : {Way::escape, Way::altLeft, Way::backBar, Way::mouseBack}) {
        SCOPED_TRACE(int(way));
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        changePinOver(rig, page, now);
        FlowWebPage* kept = keptPage(page);
        const qint64 renderer = kept->renderProcessPid();
        ASSERT_GT(renderer, 0);
        ASSERT_NE(renderer, page.webPage().renderProcessPid());
        QSignalSpy gone(kept, &QWebEnginePage::renderProcessTerminated);
        ::kill(static_cast<pid_t>(renderer), SIGKILL);
        ASSERT_TRUE(gone.wait(kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        now += std::chrono::seconds(5);
        switch (way) {
        case Way::escape:
            page.handleEscape();
            break;
        case Way::altLeft:
            page.webPage().runJavaScript(QStringLiteral("document.getElementById('field').focus();"));
            QTest::qWait(300);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
            break;
        case Way::backBar:
            QTest::mouseClick(backControl(page), Qt::LeftButton);
            break;
        case Way::mouseBack: {
            const QPoint middle(400, 300);
            QWidget* under = page.childAt(middle);
            QTest::mouseClick(under, Qt::BackButton, {}, under->mapFrom(&page, middle));
            break;
        }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        const bool said = QTest::qWaitFor([&] { return failureShown(page).startsWith("pageStopped 0"); }, 10000);
        EXPECT_TRUE(said) << "shown: '" << failureShown(page).toStdString() << "' view visible "
                          << page.findChild<QWebEngineView*>()->isVisible() << " renderer gone "
                          << kept->isRendererGone() << " loading " << kept->isLoading() << " url "
                          << kept->url().toString().toStdString() << " dashboard visits " << rig.sites.dashboardVisits
                          << " state " << int(page.pageLoad().state()) << " cover " << coverShown(page);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        if (!said)
            continue;
        EXPECT_EQ(shownButton(page, "Retry"), nullptr);
        EXPECT_NE(shownButton(page, "Log out"), nullptr);
        EXPECT_EQ(shownButton(page, "To the dashboard"), nullptr);
        // the keyboard is on our message: Escape and Enter do nothing that asks the bank
        now += std::chrono::seconds(5);
        page.handleEscape();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(1000);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        EXPECT_TRUE(failureShown(page).startsWith("pageStopped 0"));
    }
}

// Change PIN's renderer and the dashboard's below it both go, in either order: our message over
// change PIN offers no way back to the dashboard, which cannot be shown again (Log out is there),
// and Escape leads to no second message.
TEST(WebviewFlowPage, ChangePinAndTheDashboardBelowBothGoneOfferNoWayBack)
{
    for (const bool keptFirst : {true, false}) {
        SCOPED_TRACE(keptFirst ? "the dashboard's renderer first" : "change PIN's renderer first");
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(changePinOver(rig, page, now));
        FlowWebPage* kept = keptPage(page);
        const auto killKept = [&] {
            QSignalSpy gone(kept, &QWebEnginePage::renderProcessTerminated);
            ::kill(static_cast<pid_t>(kept->renderProcessPid()), SIGKILL);
            ASSERT_TRUE(gone.wait(kWaitLimit));
        };
        ASSERT_GT(kept->renderProcessPid(), 0);
        ASSERT_NE(kept->renderProcessPid(), page.webPage().renderProcessPid());
        if (keptFirst)
            ASSERT_NO_FATAL_FAILURE(killKept());
        ASSERT_NO_FATAL_FAILURE(killRenderer(page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
        if (!keptFirst)
            ASSERT_NO_FATAL_FAILURE(killKept());
        QTest::qWait(500);
        EXPECT_EQ(shownButton(page, "To the dashboard"), nullptr);
        EXPECT_NE(shownButton(page, "Log out"), nullptr);
        EXPECT_FALSE(backShown(page));
        now += std::chrono::seconds(5);
        page.handleEscape();
        QTest::qWait(1000);
        EXPECT_NE(&page.webPage(), kept);
        EXPECT_EQ(failureShown(page).toStdString(), "pageStopped 0");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The page closes (a sign-out by inactivity) while change PIN is over the dashboard, while its
// load runs, with a box open on it, and right after a way back: nothing is left, nothing freed is touched.
TEST(WebviewFlowPage, PageClosedWithChangePinOverTheDashboard)
{
    enum class When { shown, loading, boxOpen, afterBack, afterBackAtOnce };
    for (const bool later : {true, false}) {
        for (const When when : {When::shown, When::loading, When::boxOpen, When::afterBack, When::afterBackAtOnce}) {
            if (when == When::boxOpen && !later)
                continue;
            SCOPED_TRACE(std::to_string(int(when)) + (later ? " deleteLater" : " delete"));
            std::chrono::milliseconds now{1000};
            const pym_ui::PressGuard guard([&] { return now; });
            FlowRig rig;
            if (when == When::loading)
                rig.args.changePinUrl = rig.sites.trustedUrl("/held?t={access_token}");
            if (when == When::boxOpen)
                rig.args.changePinUrl = rig.sites.trustedUrl("/box?ms=800&js=alert(1)&t={access_token}");
            auto& page = *new WebviewFlowPage(rig.args);
            const QPointer<WebviewFlowPage> alive(&page);
            const auto cleanUp = qScopeGuard([&] { delete alive.data(); });
            ScriptBoxes boxes(page, {[&](QDialog&) { page.deleteLater(); }});
            ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
            rig.sites.held = when == When::loading;
            now += std::chrono::seconds(5);
            page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
            if (when == When::loading) {
                ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
            } else if (when == When::boxOpen) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit)) << boxes.seen.size();
                QTest::qWait(1000);
                continue;
            } else {
                ASSERT_TRUE(loaded(page, "/pin"));
            }
            ASSERT_NE(keptPage(page), nullptr);
            if (when == When::afterBack || when == When::afterBackAtOnce) {
                now += std::chrono::seconds(5);
                page.handleEscape();
                if (when == When::afterBack)
                    QTest::qWait(200);
            }
            if (later)
                page.deleteLater();
            else
                delete &page;
            ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit));
            QTest::qWait(1000);
            rig.sites.held = false;
        }
    }
}

// Every way back from change PIN leaves the keyboard in the dashboard, as the dashboard's
// reload did: a key typed goes to the dashboard's document.
TEST(WebviewFlowPage, TheKeyboardIsOnTheDashboardAfterEveryWayBack)
{
    enum class Way { escape, altLeft, backBar, messagesBack };
    for (const Way way : {Way::escape, Way::altLeft, Way::backBar, Way::messagesBack}) {
        SCOPED_TRACE(int(way));
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        if (way == Way::messagesBack)
            rig.args.changePinUrl = rig.sites.trustedUrl("/status?code=500&t={access_token}");
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        page.webPage().runJavaScript(QStringLiteral(
            "window.keys = 0; document.addEventListener('keydown', function () { window.keys++; });"));
        ASSERT_EQ(windowValue(page, "keys"), "");
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        if (way == Way::messagesBack) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
        } else {
            ASSERT_TRUE(loaded(page, "/pin"));
            page.webPage().runJavaScript(QStringLiteral("document.getElementById('field').focus();"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        }
        FlowWebPage* kept = keptPage(page);
        ASSERT_NE(kept, nullptr);
        now += std::chrono::seconds(5);
        switch (way) {
        case Way::escape:
            page.handleEscape();
            break;
        case Way::altLeft:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
            break;
        case Way::backBar:
            QTest::mouseClick(backControl(page), Qt::LeftButton);
            break;
        case Way::messagesBack:
            tap(shownButton(page, "To the dashboard"));
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        QTest::qWait(500);
        auto* view = page.findChild<QWebEngineView*>();
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused != nullptr && (focused == view || view->isAncestorOf(focused)))
            << (focused ? focused->metaObject()->className() : "nothing");
        if (focused != nullptr)
            QTest::keyClick(focused, Qt::Key_A);
        EXPECT_TRUE(QTest::qWaitFor([&] { return windowValue(page, "keys") == "1"; }, 3000))
            << windowValue(page, "keys").toStdString();
    }
}

// Our message over a change PIN that failed: Retry twice, then its way back; Log out.
TEST(WebviewFlowPage, ChangePinMessageRetryTwiceThenBack)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.changePinUrl = rig.sites.trustedUrl("/status?code=500&t={access_token}");
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(windowValue(page, "kept"), "as it was");
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    FlowWebPage* kept = keptPage(page);
    ASSERT_NE(kept, nullptr);
    const int visits = rig.sites.statusVisits;
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    QAbstractButton* again = shownButton(page, "Retry");
    if (again != nullptr)
        QTest::mouseClick(again, Qt::LeftButton); // the second press of a double one
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.statusVisits > visits; }, kWaitLimit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500" && !coverShown(page); }, kWaitLimit));
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.statusVisits > visits + 1; }, kWaitLimit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500" && !coverShown(page); }, kWaitLimit));
    EXPECT_LE(rig.sites.statusVisits, visits + 2);
    now += std::chrono::seconds(5);
    tap(shownButton(page, "To the dashboard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(windowValue(page, "kept"), "as it was");
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    // change PIN again, its message, and Log out there
    now += std::chrono::seconds(5);
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    const int logouts = rig.logouts;
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Log out"));
    EXPECT_EQ(rig.logouts, logouts + 1);
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
}

// Change PIN's load gets no answer: the time-out's message, then its way back.
TEST(WebviewFlowPage, ChangePinTimeOutThenBack)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.changePinUrl = rig.sites.trustedUrl("/held?t={access_token}");
    WebviewFlowPage page(rig.args);
    rig.sites.held = true;
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(windowValue(page, "kept"), "as it was");
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
    FlowWebPage* kept = keptPage(page);
    ASSERT_NE(kept, nullptr);
    rig.clock.advance(PageLoad::kNoAnswerTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
    // the server never answered: the message says so, as it did where change PIN loaded in the dashboard's page
    EXPECT_EQ(failureShown(page), "noAnswer 0");
    rig.sites.held = false;
    now += std::chrono::seconds(5);
    tap(shownButton(page, "To the dashboard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "");
    EXPECT_FALSE(coverShown(page));
    EXPECT_EQ(windowValue(page, "kept"), "as it was");
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
}

// A box open on the change-PIN page when a way back is pressed: the box goes, the dashboard shows as it was.
TEST(WebviewFlowPage, ABoxOnChangePinAndEveryWayBack)
{
    enum class Way { escape, backBar, mouseBack, boxsBack };
    for (const Way way : {Way::escape, Way::backBar, Way::mouseBack}) {
        SCOPED_TRACE(int(way));
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.changePinUrl =
            rig.sites.trustedUrl("/box?ms=800&js=document.title%3Dconfirm('leave%3F')%3F'OK'%3A'Cancel'&t={access_token}");
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        QPointer<FlowWebPage> over;
        FlowWebPage* kept = nullptr;
        ScriptBoxes boxes(page, {[&](QDialog& box) {
            over = &page.webPage();
            kept = keptPage(page);
            now += std::chrono::seconds(5);
            switch (way) {
            case Way::escape:
                page.handleEscape();
                break;
            case Way::backBar:
                QTest::mouseClick(backControl(page), Qt::LeftButton);
                break;
            case Way::mouseBack:
            case Way::boxsBack: {
                const QPoint middle(400, 300);
                QWidget* under = box.childAt(box.rect().center()) ? &box : page.childAt(middle);
                QTest::mouseClick(under, Qt::BackButton, {}, under->rect().center());
                break;
            }
            }
        }});
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        ASSERT_NE(kept, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        EXPECT_TRUE(QTest::qWaitFor([&] { return over.isNull(); }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(coverShown(page));
        EXPECT_FALSE(backShown(page));
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
        EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
    }
}

// Change PIN pressed twice quickly on the dashboard, and the dashboard's handlers called from
// the change-PIN page: one page over the dashboard, and one way back to it.
TEST(WebviewFlowPage, ChangePinTwiceAndHandlersFromTheChangePinPage)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    int popups = 0;
    rig.args.showSinglePopUp = [&](QString, QString) { ++popups; };
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    ASSERT_EQ(windowValue(page, "kept"), "as it was");
    page.webPage().runJavaScript(
        QStringLiteral("appHandlers.callHandler('changePin'); appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    QTest::qWait(1500);
    EXPECT_EQ(rig.sites.pinVisits, 1);
    FlowWebPage* kept = keptPage(page);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly).size(), 2);
    // the dashboard's handlers from the change-PIN page
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('biometrics', {enabled: false});"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return popups == 1; }, kWaitLimit));
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.pinVisits == 2; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/pin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    now += std::chrono::seconds(5);
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
    EXPECT_EQ(windowValue(page, "kept"), "as it was");
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    EXPECT_FALSE(backShown(page));
}

// A dashboard that names its views in its address (its own history.pushState, one document):
// change PIN asked there, the way back still never asks the bank for the dashboard's address.
TEST(WebviewFlowPage, ChangePinFromTheDashboardsOwnViewNeverAsksForItsAddressAgain)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    page.webPage().runJavaScript(
        QStringLiteral("window.kept = 'as it was'; history.pushState({}, '', '/accounts');"));
    ASSERT_EQ(windowValue(page, "kept"), "as it was");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/accounts"; }, kWaitLimit));
    now += std::chrono::seconds(5);
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    std::printf("kept below: %s\n", keptPage(page) != nullptr ? "yes" : "no");
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    now += std::chrono::seconds(5);
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() != "/pin" && !page.webPage().isLoading(); },
                                kWaitLimit));
    QTest::qWait(1000);
    std::printf("back at %s\n", qPrintable(page.webPage().url().path()));
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
    EXPECT_EQ(windowValue(page, "kept"), "as it was");
}

// The change-PIN form's answer sends the window on to the dashboard's page (as a bank does once
// the PIN changed): the user is on that dashboard now. Change PIN from there, and back: the
// way back leads to the dashboard the user pressed it on, not to one left long ago.
TEST(WebviewFlowPage, ChangePinAnsweredWithTheDashboardThenChangePinAgainLeadsBackThere)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.changePinUrl = rig.sites.trustedUrl("/pin?to=%2Fprg%3Fnext%3D%252Findex.html&t={access_token}");
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'first';"));
    ASSERT_EQ(windowValue(page, "kept"), "first");
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    ASSERT_NE(keptPage(page), nullptr);
    std::printf("form action: %s\n", qPrintable(windowValue(page, "document.forms[0].action")));
    page.webPage().runJavaScript(QStringLiteral("document.forms[0].submit();"));
    ASSERT_TRUE(loaded(page, "/index.html"));
    QTest::qWait(500);
    EXPECT_EQ(rig.sites.posts, 1);
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'second';"));
    ASSERT_EQ(windowValue(page, "kept"), "second");
    std::printf("pages: %d, back bar %d\n", int(page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly).size()),
                int(backShown(page)));
    now += std::chrono::seconds(5);
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    const int visits = rig.sites.dashboardVisits;
    now += std::chrono::seconds(5);
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/index.html" && !page.webPage().isLoading(); },
                                kWaitLimit));
    QTest::qWait(500);
    EXPECT_EQ(windowValue(page, "kept"), "second") << "the way back shows a dashboard the user left before";
    EXPECT_EQ(rig.sites.dashboardVisits, visits);
}

// The change-PIN page's own way back (a Cancel that steps back in the history, as many pages
// have): before, it led to the dashboard; now the page over it has no history to step back in.
TEST(WebviewFlowPage, TheChangePinPagesOwnHistoryBackLeadsToTheDashboard)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    page.webPage().runJavaScript(QStringLiteral("history.back();"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/index.html"; }, 5000))
        << "the change-PIN page's own Cancel leads nowhere";
}

// The hidden dashboard's own script opens a box while change PIN is over it: the box shows over
// the page on screen, naming the dashboard's site, and waits for the user; it is never answered
// in their place. The page closes while it is open: both pages go, and nothing of them acts.
TEST(WebviewFlowPage, ABoxOfTheHiddenDashboardAndThePageClosed)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    auto& page = *new WebviewFlowPage(rig.args);
    const QPointer<WebviewFlowPage> alive(&page);
    const auto cleanUp = qScopeGuard([&] { delete alive.data(); });
    ScriptBoxes boxes(page, {[&](QDialog&) {
        QTest::qWait(500); // the user reads it: the dashboard waits for the answer
        page.deleteLater();
    }});
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    const QPointer<FlowWebPage> kept = keptPage(page);
    ASSERT_FALSE(kept.isNull());
    ASSERT_EQ(kept->title(), "dashboard");
    // opened once change PIN is over the dashboard, whatever the machine's speed
    kept->runJavaScript(QStringLiteral(
        "setTimeout(function () { document.title = confirm('hidden?') ? 'OK' : 'Cancel'; }, 0); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, kWaitLimit));
    EXPECT_EQ(boxes.seen[0].message, "hidden?");
    EXPECT_EQ(boxes.seen[0].site, rig.sites.trustedUrl("") + " says:");
    EXPECT_TRUE(boxes.seen[0].overThePage);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit));
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept.isNull(); }, kWaitLimit));
    QTest::qWait(1000);
}

// Change PIN is on its way over the dashboard when the dashboard below opens a box: while the user
// reads it, the engine moves no page, and nothing of change PIN's wait runs out (no message, no
// renderer ended); once the box has gone, change PIN is waited for its whole time again.
TEST(WebviewFlowPage, ABoxOfTheDashboardBelowHoldsTheWaitForThePageOverIt)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.changePinUrl = rig.sites.trustedUrl("/held?t={access_token}");
    rig.sites.held = true;
    WebviewFlowPage page(rig.args);
    qint64 renderer = 0;
    // the user reads the box for a minute (the box's own event loop runs meanwhile)
    ScriptBoxes boxes(page, {[&](QDialog& box) {
                          for (int step = 0; step < 12; ++step) {
                              rig.clock.advance(std::chrono::seconds(5));
                              QTest::qWait(100);
                          }
                          EXPECT_EQ(failureShown(page).toStdString(), "");
                          EXPECT_TRUE(coverShown(page));
                          EXPECT_EQ(page.webPage().renderProcessPid(), renderer);
                          EXPECT_FALSE(page.webPage().isRendererGone());
                          box.accept();
                      }});
    ASSERT_NO_FATAL_FAILURE(changePinOver(rig, page, now, "/held"));
    FlowWebPage* kept = keptPage(page);
    ASSERT_NE(kept, nullptr);
    renderer = page.webPage().renderProcessPid();
    kept->runJavaScript(QStringLiteral(
        "setTimeout(function () { document.title = confirm('hidden?') ? 'OK' : 'Cancel'; }, 0); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept->title() == "OK"; }, kWaitLimit)) << boxes.seen.size();
    ASSERT_EQ(boxes.seen.size(), 1u);
    // the wait's whole time again
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout - std::chrono::seconds(1));
    QTest::qWait(500);
    EXPECT_EQ(failureShown(page).toStdString(), "");
    EXPECT_TRUE(coverShown(page));
    // and no more: the server's silence is said once the wait's time is over
    rig.clock.advance(std::chrono::seconds(2));
    QTest::qWait(300);
    rig.clock.advance(kQuestionTime);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0"; }, kWaitLimit))
        << failureShown(page).toStdString();
    rig.sites.held = false;
}

// The bank's Change PIN pressed while the dashboard's own script stays busy for a while after
// the click: change PIN opens over the dashboard, which is not left and is asked nothing; every
// way back shows it again as it was, without asking the bank for its address again.
TEST(WebviewFlowPage, ChangePinPressedWhileTheDashboardIsBusyOpensOverItAndKeepsIt)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    const qint64 dashboard = page.webPage().renderProcessPid();
    const int visits = rig.sites.dashboardVisits;
    page.webPage().runJavaScript(QStringLiteral(
        "appHandlers.callHandler('changePin');"
        " setTimeout(function () { var t = Date.now(); while (Date.now() - t < 4000) {} }, 50); 0"));
    // the time a question to a page being left would have
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.pageLoad().state() != PageLoad::State::atRest; }, kWaitLimit));
    rig.clock.advance(kQuestionTime);
    ASSERT_TRUE(loaded(page, "/pin"));
    EXPECT_EQ(failureShown(page), "");
    now += std::chrono::seconds(5);
    page.handleEscape();
    ASSERT_TRUE(loaded(page, "/index.html"));
    QTest::qWait(300);
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(page.webPage().title(), "dashboard");
    EXPECT_EQ(page.webPage().renderProcessPid(), dashboard);
    EXPECT_EQ(rig.sites.dashboardVisits, visits);
}

// The bank answers the dashboard's one-time address with a redirect to a page of its own
// elsewhere (its page for a sign-in that expired): that page shows, never under the white cover
// of the dashboard's first load, with Log out below it.
TEST(WebviewFlowPage, ADashboardsFirstLoadEndingAtAnotherPageOfTheBankShowsItWithLogOut)
{
    FlowRig rig;
    rig.sites.dashboardElsewhere = true;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const std::string token = testTokenFor("demobank", "10004");
    page.webPage().load(QUrl(QString::fromStdString(rig.redirectUri + "#access_token=" + token + "&code=c9")));
    ASSERT_TRUE(loaded(page, "/expired"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.isLoaderShown() && !coverShown(page); }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "");
    QAbstractButton* logout = shownButton(page, "Log out");
    ASSERT_NE(logout, nullptr);
    EXPECT_EQ(shownButton(page, "Retry"), nullptr);
    const int logouts = rig.logouts;
    tap(logout);
    EXPECT_EQ(rig.logouts, logouts + 1);
}

// The bank (or a gateway before it) answers the dashboard's one-time address with a redirect to
// that same address, setting a cookie first: its own step, which goes out; the dashboard comes.
// A reload the page's script asks for later is kept from the bank, and our message says so,
// with Log out and no Retry.
TEST(WebviewFlowPage, TheBanksOwnRedirectToTheDashboardsAddressGoesOut)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.sites.dashboardGate = true;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "dashboard"; }, kWaitLimit));
    EXPECT_EQ(rig.sites.dashboardVisits, 2);
    EXPECT_EQ(failureShown(page), "");
    page.webPage().runJavaScript(QStringLiteral("location.reload(); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "oneTimeUsed 0");
    EXPECT_EQ(shownButton(page, "Retry"), nullptr);
    EXPECT_NE(shownButton(page, "Log out"), nullptr);
    EXPECT_EQ(rig.sites.dashboardVisits, 2);
}

// Stop (its cover's button, or Escape) pressed once while change PIN's page is coming: the user
// stays on the dashboard as it was, with nothing to read and nothing asked of the bank.
TEST(WebviewFlowPage, OneStopOfChangePinsLoadLeavesTheDashboardAsItWas)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "the cover's Stop");
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.changePinUrl = rig.sites.trustedUrl("/held?t={access_token}");
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        rig.sites.held = true;
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
        ASSERT_TRUE(coverShown(page));
        now += std::chrono::seconds(5);
        if (escape)
            page.handleEscape();
        else
            tap(shownButton(page, "Stop"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
        QTest::qWait(500);
        rig.sites.held = false;
        EXPECT_EQ(failureShown(page), "") << "our message over an empty page in place of the dashboard";
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// Change PIN answered with no page (no content, or a file to download): the page on screen
// stays as it was, the dashboard, as the engine leaves a page whose load brought none.
TEST(WebviewFlowPage, ChangePinAnsweredWithNoPageLeavesTheDashboardAsItWas)
{
    for (const char* path : {"/nocontent?t={access_token}", "/download?t={access_token}"}) {
        SCOPED_TRACE(path);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.changePinUrl = rig.sites.trustedUrl(path);
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        QSignalSpy ended(&page.webPage(), &QWebEnginePage::loadingChanged);
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        QTest::qWait(3000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
        QTest::qWait(500);
        std::printf("%s: shown '%s', back bar %d, url '%s'\n", path, qPrintable(failureShown(page)), int(backShown(page)),
                    qPrintable(page.webPage().url().toString()));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(windowValue(page, "kept"), "as it was") << "an empty page in place of the dashboard";
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// Change PIN's load under its cover ends in our message (its time-out, its renderer gone): the
// message stays over the page that failed, with its way back, until the user takes it; the engine's
// later word of the load's end shows nothing of the dashboard below meanwhile.
TEST(WebviewFlowPage, ChangePinsMessageUnderItsCoverStaysUntilTheUserLeavesIt)
{
    enum class End { timeOut, rendererGone, unreachable };
    const struct
    {
        const char* name;
        End end;
        const char* message;
    } cases[] = {{"its time-out", End::timeOut, "noAnswer 0"},
                 {"its renderer gone", End::rendererGone, "pageStopped 0"},
                 {"its server unreachable", End::unreachable, "unreachable 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.changePinUrl = c.end == End::unreachable
                                    ? QStringLiteral("http://127.0.0.1:%1/pin?t={access_token}").arg(closedPort()).toStdString()
                                    : rig.sites.trustedUrl("/held?t={access_token}");
        WebviewFlowPage page(rig.args);
        rig.sites.held = true;
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        if (c.end != End::unreachable)
            ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
        else // its message over the page of its own
            ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
        FlowWebPage* kept = keptPage(page);
        ASSERT_NE(kept, nullptr);
        if (c.end == End::timeOut)
            rig.clock.advance(PageLoad::kNoAnswerTimeout);
        else if (c.end == End::rendererGone)
            killRenderer(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
        QTest::qWait(1500); // the engine's word of the load's end
        EXPECT_EQ(failureShown(page), c.message);
        EXPECT_NE(&page.webPage(), kept) << "the dashboard came back by itself, the message gone";
        EXPECT_NE(shownButton(page, "To the dashboard"), nullptr);
        rig.sites.held = false;
        now += std::chrono::seconds(5);
        if (QAbstractButton* back = shownButton(page, "To the dashboard"))
            tap(back);
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// Stop of change PIN's load: whatever the page's clock does afterwards, the question Stop put to
// the page that went ends nothing of the dashboard that came back (neither our message nor its
// renderer), be its Stop the cover's, Escape, or the cover's pressed twice.
TEST(WebviewFlowPage, StopOfChangePinAsksNothingOfTheDashboardThatCameBack)
{
    enum class Press { coverStop, escape, coverStopTwice };
    for (const Press press : {Press::coverStop, Press::escape, Press::coverStopTwice}) {
        SCOPED_TRACE(int(press));
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        rig.args.changePinUrl = rig.sites.trustedUrl("/held?t={access_token}");
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
        ASSERT_EQ(windowValue(page, "kept"), "as it was");
        FlowWebPage* dashboard = &page.webPage();
        const qint64 renderer = dashboard->renderProcessPid();
        rig.sites.held = true;
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
        ASSERT_TRUE(coverShown(page));
        now += std::chrono::seconds(5);
        if (press == Press::escape) {
            page.handleEscape();
        } else {
            QAbstractButton* stop = shownButton(page, "Stop");
            ASSERT_NE(stop, nullptr);
            tap(stop);
            if (press == Press::coverStopTwice)
                QTest::mouseClick(stop, Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == dashboard && !coverShown(page); }, kWaitLimit));
        QTest::qWait(300);
        rig.clock.advance(kQuestionTime);
        QTest::qWait(300);
        rig.clock.advance(PageLoad::kNoAnswerTimeout);
        QTest::qWait(500);
        rig.sites.held = false;
        EXPECT_EQ(failureShown(page), "");
        EXPECT_FALSE(dashboard->isRendererGone());
        EXPECT_EQ(dashboard->renderProcessPid(), renderer);
        EXPECT_EQ(windowValue(page, "kept"), "as it was");
        EXPECT_EQ(page.pageLoad().state(), PageLoad::State::atRest);
    }
}

// Stop of a load of the change-PIN page's own over a document that stopped answering: our
// message comes over change PIN, its question ending that page's renderer only; its way back
// shows the dashboard as it was, its renderer running, without our message.
TEST(WebviewFlowPage, AStopOnAHungChangePinPageEndsOnlyItsOwnRenderer)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    changePinOver(rig, page, now);
    FlowWebPage* kept = keptPage(page);
    const qint64 dashboardRenderer = kept->renderProcessPid();
    const int ran = rig.sites.scriptsRan;
    rig.sites.held = true;
    page.webPage().runJavaScript(QString::fromStdString(sayingItRuns("location.href = '/held'; for (;;) {}")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.scriptsRan > ran; }, kWaitLimit));
    ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
    ASSERT_TRUE(coverShown(page));
    now += std::chrono::seconds(5);
    page.handleEscape(); // Stop
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page); }, kWaitLimit));
    QTest::qWait(300);
    rig.clock.advance(kQuestionTime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "notResponding 0"; }, kWaitLimit));
    EXPECT_NE(&page.webPage(), kept);
    QTest::qWait(500);
    EXPECT_FALSE(kept->isRendererGone());
    rig.sites.held = false;
    now += std::chrono::seconds(5);
    QAbstractButton* back = shownButton(page, "To the dashboard");
    ASSERT_NE(back, nullptr);
    tap(back);
    ASSERT_TRUE(QTest::qWaitFor([&] { return &page.webPage() == kept; }, kWaitLimit));
    rig.clock.advance(kQuestionTime);
    QTest::qWait(500);
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(kept->renderProcessPid(), dashboardRenderer);
    EXPECT_EQ(windowValue(page, "kept"), "as it was");
    EXPECT_EQ(rig.sites.dashboardVisits, 1);
}

// The dashboard's document went on to another page of the bank's, whose load the user stopped
// once it showed (a picture of it never came): that page is no dashboard. Change PIN from it
// opens nothing over it, and its way back leads to the dashboard, never to the page stopped.
TEST(WebviewFlowPage, ChangePinFromAStoppedPageOffTheDashboardLeadsBackToTheDashboard)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
    FlowWebPage* const dashboardsPage = &page.webPage();
    rig.sites.held = true;
    // (a load asked of the dashboard's page, which keeps its document: the page opens over it)
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/box?js=0&img=/held"))));
    ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/box"; }, kWaitLimit));
    now += std::chrono::seconds(5);
    page.handleEscape(); // Stop: the page shown stays, its picture never comes
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page) && !page.webPage().isLoading(); }, kWaitLimit));
    rig.sites.held = false;
    QTest::qWait(300);
    ASSERT_EQ(page.webPage().url().path(), "/box");
    ASSERT_EQ(failureShown(page), "");
    now += std::chrono::seconds(5);
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    // in the page over the dashboard: no page over a page that is no dashboard
    EXPECT_EQ(keptPage(page), dashboardsPage);
    EXPECT_EQ(page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly).size(), 2);
    now += std::chrono::seconds(5);
    page.handleEscape(); // the way back from change PIN
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page) && page.webPage().url().path() != "/pin"; }, kWaitLimit));
    QTest::qWait(500);
    EXPECT_EQ(page.webPage().url().path(), "/index.html") << "the way back from change PIN led off the dashboard";
}

// Signed in by the first load's redirect (no page came), the web dashboard's first load ends in a
// navigation the page refuses: our message stands in its place, with Log out; its one-time
// address, spent at the bank, is never asked for again, by Retry nor by Enter.
TEST(WebviewFlowPage, ADashboardsFirstLoadStoppedWithNoPageNeverAsksItsOneTimeAddressAgain)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    const std::string token = testTokenFor("demobank", "10004");
    rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                     rig.redirectUri + "#access_token=" + token + "&code=c1")
                           .toStdString();
    const std::string evil = rig.redirectUri + "#access_token=t&code=evil";
    rig.args.dashboardUrl =
        withParameter(rig.sites.trustedUrl("/bounce"), "to",
                      withParameter(rig.sites.foreignUrl("/bounce"), "to", evil).toStdString())
            .toStdString()
        + "&type=oneshot&loginotp={otp}&userId={userId}";
    WebviewFlowPage page(rig.args);
    QStringList started;
    recordStarts(page, started);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.repository.logins.size() + rig.repository.activations.size() >= 1; },
                                kWaitLimit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty() && !page.pageLoad().waiting(); }, kWaitLimit))
        << "at " << page.webPage().url().toString().toStdString() << " started " << started.join(",").toStdString();
    EXPECT_NE(shownButton(page, "Log out"), nullptr) << failureShown(page).toStdString();
    const qsizetype bounces = started.count("/bounce");
    now += std::chrono::seconds(5);
    if (QAbstractButton* retry = shownButton(page, "Retry"))
        tap(retry);
    QTest::qWait(1000);
    now += std::chrono::seconds(5);
    if (QWidget* focused = QApplication::focusWidget())
        QTest::keyClick(focused, Qt::Key_Return);
    QTest::qWait(1500);
    EXPECT_EQ(started.count("/bounce"), bounces) << started.join(",").toStdString();
}

// A page the dashboard leads to (a link of its own to another page of the bank's, the bank's
// Change PIN) has what the bank's pages of the session share: its cookies and its session's
// storage, as where it had loaded in the dashboard's place.
// Not so yet: a page of its own has a session storage of its own, which the engine gives no
// other page; copying it would ask the dashboard's renderer at the press, which a busy dashboard
// answers late (and a page over the dashboard asks nothing of it).
TEST(WebviewFlowPage, DISABLED_APageTheDashboardLeadsToSharesTheSessionsStorage)
{
    const struct
    {
        const char* name;
        bool link; // else Change PIN
        const char* path;
    } cases[] = {
        {"a link of the dashboard", true, "/help"},
        {"the bank's Change PIN", false, "/pin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        ASSERT_EQ(valueOnScreen(page, QStringLiteral("sessionStorage.setItem('bank', 'the session'); document.cookie"
                                                     " = 'bank=the-cookie; path=/'; sessionStorage.getItem('bank')")),
                  "the session");
        now += std::chrono::seconds(5);
        if (c.link) {
            page.webPage().runJavaScript(QStringLiteral(
                "const a = document.createElement('a'); a.href = '/help'; document.body.appendChild(a); a.click();"));
        } else {
            page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
        }
        ASSERT_TRUE(loaded(page, c.path));
        ASSERT_NE(keptPage(page), nullptr);
        EXPECT_EQ(valueOnScreen(page, QStringLiteral("document.cookie")), "bank=the-cookie");
        EXPECT_EQ(valueOnScreen(page, QStringLiteral("String(sessionStorage.getItem('bank'))")), "the session")
            << "the bank's page has none of the session's storage";
    }
}

// A form of the dashboard that leads to another page of the bank's (a search, a statement's
// choice of month, a transfer's form posted to its own page): every way back shows the dashboard
// again without asking the bank for its one-time address a second time: the form goes to a page
// of its own over the dashboard, which carries its body.
TEST(WebviewFlowPage, TheWayBackFromAPageADashboardsFormLedToNeverAsksForItsAddressAgain)
{
    const struct
    {
        const char* name;
        const char* form;
        const char* path; // of the page it leads to
    } cases[] = {
        {"a form sent with a GET", "<form id=f action=/help><input name=q value=statement></form>", "/help"},
        {"a form posted, its answer the result page", "<form id=f method=post action='/prg?next=/result'>"
                                                      "<input name=q value=transfer></form>",
         "/result"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::chrono::milliseconds now{1000};
        const pym_ui::PressGuard guard([&] { return now; });
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_NO_FATAL_FAILURE(showDashboard(rig, page));
        const QUrl dashboard = page.webPage().url();
        ASSERT_EQ(rig.sites.dashboardVisits, 1);
        now += std::chrono::seconds(5);
        page.webPage().runJavaScript(QStringLiteral("document.body.insertAdjacentHTML('beforeend', %1);"
                                                    " document.getElementById('f').requestSubmit();")
                                         .arg(QString::fromStdString(nlohmann::json(c.form).dump())));
        ASSERT_TRUE(loaded(page, c.path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        now += std::chrono::seconds(5);
        page.handleEscape();
        (void)QTest::qWaitFor([&] { return page.webPage().url() == dashboard && !page.webPage().isLoading(); }, 10000);
        QTest::qWait(1000);
        EXPECT_EQ(page.webPage().url(), dashboard) << page.webPage().url().toString().toStdString() << " message '"
                                                   << failureShown(page).toStdString() << "'";
        EXPECT_EQ(rig.sites.dashboardVisits, 1) << "the bank was asked again for the dashboard's one-time address";
    }
}

} // namespace
} // namespace webview_flow::test
