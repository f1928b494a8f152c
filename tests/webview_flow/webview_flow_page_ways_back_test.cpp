// The ways back (the back control, Escape, Alt+Left, the mouse's back button), and keys and
// presses that reach nothing a cover or our message lay over; the right-click menu.

#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

// Off its home page (the sign-in page, then the web dashboard) the page shows a back control,
// and it and Alt+Left lead home; the home page itself has none.
TEST(WebviewFlowPage, EveryPageOffTheHomePageHasAWayBack)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(loaded(page, "/login"));
    EXPECT_FALSE(backShown(page));

    // another page of the identity server before the sign-in: back to the sign-in page
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    QTest::mouseClick(backControl(page), Qt::LeftButton);
    ASSERT_TRUE(loaded(page, "/login"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backShown(page); }, kWaitLimit)); // once its load has ended

    // signed in: the dashboard is home, without a back control
    const std::string token = testTokenFor("demobank", "10004");
    page.webPage().load(QUrl(QString::fromStdString(rig.redirectUri + "#access_token=" + token + "&code=c9")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.dashboardBloc().state().kind == DashboardStateKind::initialized; },
                                kWaitLimit));
    EXPECT_FALSE(backShown(page));

    // the dashboard's change PIN: the back control, and Alt+Left from inside the web page
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    QTest::mouseClick(backControl(page), Qt::LeftButton);
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_TRUE(page.webPage().url().toString().contains("loginotp=otp-1&userId=10004")); // the dashboard it was
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backShown(page); }, kWaitLimit)); // once its load has ended

    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    page.webPage().runJavaScript(QStringLiteral("document.getElementById('field').focus();"));
    QTest::keyClick(inThePage(page), Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(loaded(page, "/index.html"));

    // a page of another site, a few steps away from the dashboard: one step home
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.foreignUrl("/ad"))));
    ASSERT_TRUE(loaded(page, "/ad"));
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    QTest::keyClick(backControl(page), Qt::Key_Return);
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !backShown(page); }, kWaitLimit)); // once its load has ended
}

// Whether the form's field has the page's keyboard.
bool fieldFocused(WebviewFlowPage& page)
{
    const auto focused = std::make_shared<std::optional<bool>>();
    page.webPage().runJavaScript(QStringLiteral("document.activeElement && document.activeElement.id === 'field'"),
                                 [focused](const QVariant& answer) { *focused = answer.toBool(); });
    return QTest::qWaitFor([&] { return focused->has_value(); }, kWaitLimit) && **focused;
}

// Under the application's press guard, a press meant for our message never lands on the page
// that takes its place: the second of two presses of Retry, or of two Enters, reaches neither
// the form's button that now lies where Retry was nor its field that took the keyboard, and
// sends nothing; a press once the page has settled sends the form as always.
TEST(WebviewFlowPage, ASecondPressOfRetryReachesNothingOfThePageThatTakesItsPlace)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Enter twice" : "two clicks");
        FlowRig rig;
        rig.args.authUrl = rig.sites.trustedUrl("/signin?big=1");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/signin"));
        sendForm(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
        ASSERT_EQ(rig.sites.posts, 1);
        now += std::chrono::seconds(1); // the user reads the message
        QAbstractButton* retry = shownButton(page, "Retry");
        ASSERT_NE(retry, nullptr);
        QWindow* window = page.windowHandle();
        const QPoint at = retry->mapTo(&page, retry->rect().center());
        if (byKey) {
            ASSERT_TRUE(retry->hasFocus());
            QTest::keyClick(window, Qt::Key_Return);
        } else {
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
        }
        // the form's page is back, its button where Retry was, its field with the keyboard
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty() && !page.webPage().isLoading(); }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QApplication::focusWidget() == inThePage(page) && fieldFocused(page); }, kWaitLimit));
        if (byKey) {
            QTest::keyClick(window, Qt::Key_Return);
        } else {
            QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 300;
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
        }
        QTest::qWait(500); // a post under way would reach the server by now
        EXPECT_EQ(rig.sites.posts, 1) << "the page's form was sent by a press meant for Retry";
        now += std::chrono::seconds(1);
        if (byKey)
            QTest::keyClick(window, Qt::Key_Return);
        else
            QTest::mouseClick(window, Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.posts == 2; }, kWaitLimit)) << "a deliberate press sent nothing";
    }
}

// "Login failed", our message over the sign-in page, closed with Return or the keypad's Enter
// held down: the key's repeats (as the window system sends them, each a release and a press
// marked as repeats) and its release reach nothing once the message has gone, least of all the
// page's "Sign in" button, which has the keyboard again: the form is not sent again with its
// one-time code. The next press, once the key is up, sends it as always.
TEST(WebviewFlowPage, AKeyHeldOverOurMessageDoesNotPressThePageBelowOnceTheMessageCloses)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    for (const auto& k : test_support::kEnterKeys) {
        SCOPED_TRACE(k.name);
        FlowRig rig;
        rig.repository.activateAnswer = authentication::ActivationFailure{}; // the SDK refuses the sign-in
        rig.args.authUrl = rig.sites.trustedUrl("/signin?big=1");
        app::Navigator navigator;
        app::PopupService popups(navigator, Qt::darkBlue);
        rig.args.showSignInFailed = [&] { popups.showSingleButtonPopup("Login failed", "Contact support", {}); };
        QPointer<WebviewFlowPage> page;
        app::Route home;
        home.name = QStringLiteral("signIn");
        home.build = [&] { return page = new WebviewFlowPage(rig.args); };
        navigator.push(std::move(home));
        navigator.resize(800, 600);
        navigator.show();
        navigator.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
        ASSERT_TRUE(loaded(*page, "/signin"));
        // the user's "Sign in" has the keyboard; the bank's answer leads to the redirect, refused
        page->webPage().runJavaScript(QStringLiteral("document.querySelector('button').focus();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return inThePage(*page)->hasFocus(); }, kWaitLimit));
        page->webPage().load(QUrl(QString::fromStdString(rig.redirectUri + "#access_token="
                                                         + testTokenFor("demobank", "10004") + "&code=c1")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.currentRouteName() == "SingleButtonPopup"; }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigator.topWidget()->isAncestorOf(QApplication::focusWidget()); }));
        now += std::chrono::seconds(1); // the user reads the message

        QWindow* window = navigator.windowHandle();
        const QString text = QStringLiteral("\r");
        qt_handleKeyEvent(window, QEvent::KeyPress, k.key, k.modifiers, text);
        ASSERT_EQ(navigator.currentRouteName(), "signIn") << "the message did not close on the key";
        ASSERT_TRUE(QTest::qWaitFor([&] { return inThePage(*page)->hasFocus(); }));
        now += std::chrono::milliseconds(660); // the keyboard's repeat delay
        for (int i = 0; i < 12; ++i) {
            qt_handleKeyEvent(window, QEvent::KeyRelease, k.key, k.modifiers, text, true);
            qt_handleKeyEvent(window, QEvent::KeyPress, k.key, k.modifiers, text, true);
            now += std::chrono::milliseconds(40);
            QTest::qWait(40);
        }
        qt_handleKeyEvent(window, QEvent::KeyRelease, k.key, k.modifiers, text);
        QTest::qWait(1000); // a post under way would reach the server by now
        EXPECT_EQ(rig.sites.posts, 0) << "the held key pressed the page's Sign in";
        EXPECT_EQ(navigator.currentRouteName(), "signIn");

        now += std::chrono::seconds(1);
        qt_handleKeyEvent(window, QEvent::KeyPress, k.key, k.modifiers, text);
        qt_handleKeyEvent(window, QEvent::KeyRelease, k.key, k.modifiers, text);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.posts == 1; }, kWaitLimit)) << "a fresh press sent nothing";
    }
}

// While a load is under way the user is never stuck behind it: Escape, Alt+Left, the stop
// control over the page, the mouse's back button and the back bar, where there is one, each
// stop it at once. A form's sending stopped so may have reached the server: our message says
// that the user stopped it, and Retry brings the form back, empty. A page on its way from another leaves that page as it was.
TEST(WebviewFlowPage, EscapeAndEveryWayBackStopALoadUnderWay)
{
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    FlowRig rig;
    rig.args.authUrl = rig.sites.trustedUrl("/signin?to=" + hanging.url("/signin"));
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Escape", [&] { page.handleEscape(); }},
        {"Alt+Left",
         [&] {
             QWidget* keyboard = QApplication::focusWidget();
             ASSERT_NE(keyboard, nullptr);
             ASSERT_TRUE(page.isAncestorOf(keyboard));
             QTest::keyClick(keyboard, Qt::Key_Left, Qt::AltModifier);
         }},
        {"the stop control", [&] { tap(shownButton(page, "Stop")); }},
        {"the mouse's back button over the cover",
         [&] {
             const QPoint middle(400, 300);
             QWidget* under = page.childAt(middle);
             ASSERT_NE(under, nullptr);
             QTest::mouseClick(under, Qt::BackButton, {}, under->mapFrom(&page, middle));
         }},
    };

    // before the sign-in, the sign-in form sent to a server that never answers
    int sent = 0;
    for (const auto& [way, press] : ways) {
        SCOPED_TRACE(way);
        ASSERT_EQ(fieldValue(page), "");
        sendForm(page);
        ASSERT_TRUE(waitingFor(page, hanging.posts, ++sent));
        press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "stopped 0"; }, kWaitLimit));
        EXPECT_FALSE(page.webPage().isLoading());
        tap(shownButton(page, "Retry"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/signin"));
        EXPECT_EQ(hanging.posts, sent);
    }

    // signed in, a page opened from the dashboard that never answers
    signInThroughTheRedirect(rig, page);
    int asked = hanging.gets;
    for (const auto& [way, press] : ways) {
        SCOPED_TRACE(way);
        const int visits = rig.sites.dashboardVisits;
        page.webPage().runJavaScript(
            QStringLiteral("location.href = '%1';").arg(QString::fromStdString(hanging.url("/help"))));
        ASSERT_TRUE(waitingFor(page, hanging.gets, ++asked));
        press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(page.webPage().shownUrl().path(), "/index.html");
        EXPECT_EQ(page.webPage().title(), "dashboard");
        EXPECT_EQ(rig.sites.dashboardVisits, visits);
    }

    // the change-PIN page, whose back bar stops the page it opens and stays
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    page.webPage().runJavaScript(
        QStringLiteral("location.href = '%1';").arg(QString::fromStdString(hanging.url("/help"))));
    ASSERT_TRUE(waitingFor(page, hanging.gets, ++asked));
    ASSERT_TRUE(backShown(page));
    QTest::mouseClick(backControl(page), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_EQ(page.webPage().shownUrl().path(), "/pin");
    EXPECT_EQ(failureShown(page), "");
    EXPECT_TRUE(backShown(page));
}

// Presses a kit button in the window as the user does, once its own one-second guard lets a
// tap through again; where it was pressed.
QPoint clickInWindow(WebviewFlowPage& page, QAbstractButton* button)
{
    EXPECT_NE(button, nullptr);
    if (button == nullptr)
        return {};
    if (auto* kit = qobject_cast<pym_ui::KitButton*>(button))
        EXPECT_TRUE(QTest::qWaitFor([&] { return kit->tapGuard().isReady(); }, kWaitLimit));
    const QPoint at = button->mapTo(&page, button->rect().center());
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
    return at;
}

// The second click of a double click, `at`.
void secondClick(WebviewFlowPage& page, QPoint at)
{
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 300;
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
}

// Under the application's press guard, what the cover of a load lay over is new to the user
// once its Stop has ended the load: the rest of a double click on Stop does not press the web
// page left on screen (here the sign-in form's button, which fills the page: a sign-in the user
// did not send), nor our message that stood below the cover of Retry's load; a press once the
// page has settled works as always.
TEST(WebviewFlowPage, TheRestOfADoubleClickOnStopPressesNothingTheCoverLayOver)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    {
        SCOPED_TRACE("the sign-in page left on screen");
        FlowRig rig;
        rig.args.authUrl = rig.sites.trustedUrl("/signin?big=1");
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/signin"));
        // a link of the sign-in page to a page that never answers: the cover lies over the form
        page.webPage().runJavaScript(
            QStringLiteral("location.href = '%1';").arg(QString::fromStdString(hanging.url("/help"))));
        ASSERT_TRUE(waitingFor(page, hanging.gets, 1));
        now += std::chrono::seconds(1); // the user waits for the page, then stops it
        const QPoint at = clickInWindow(page, shownButton(page, "Stop"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        ASSERT_EQ(page.webPage().shownUrl().path(), "/signin");
        ASSERT_EQ(failureShown(page), "");
        secondClick(page, at);
        QTest::qWait(500); // a post under way would reach the server by now
        EXPECT_EQ(rig.sites.posts, 0) << "the rest of the double click on Stop sent the sign-in form";
        now += std::chrono::seconds(1);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.posts == 1; }, kWaitLimit)) << "a deliberate press sent nothing";
    }
    {
        SCOPED_TRACE("our message below the cover of Retry's load");
        FlowRig rig;
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        page.webPage().load(QUrl(QString::fromStdString(hanging.url("/help"))));
        ASSERT_TRUE(waitingFor(page, hanging.gets, 2));
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit));
        now += std::chrono::seconds(1);
        tap(shownButton(page, "Retry"));
        ASSERT_TRUE(waitingFor(page, hanging.gets, 3));
        now += std::chrono::seconds(1);
        QAbstractButton* retry = shownButton(page, "Retry");
        ASSERT_NE(retry, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<pym_ui::KitButton*>(retry)->tapGuard().isReady(); }, kWaitLimit));
        const QPoint at = clickInWindow(page, shownButton(page, "Stop"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        ASSERT_EQ(failureShown(page), "noAnswer 0");
        // the rest of the double click, and a press of Retry a moment later
        secondClick(page, at);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, retry->mapTo(&page, retry->rect().center()));
        QTest::qWait(500); // a load under way would reach the server by now
        EXPECT_EQ(hanging.gets, 3) << "a press meant for Stop reached our message";
        EXPECT_FALSE(page.webPage().isLoading());
        now += std::chrono::seconds(1);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, retry->mapTo(&page, retry->rect().center()));
        EXPECT_TRUE(waitingFor(page, hanging.gets, 4)) << "a deliberate press of Retry did nothing";
    }
}

// The mouse's back button is the page's way back, never the engine's walk through its history
// (which from the dashboard leads to the sign-in page, with the code last typed), over the web
// page as over the cover of a load under way and over our message in place of a page; its
// forward button does nothing.
TEST(WebviewFlowPage, TheMouseBackButtonIsThePagesWayBack)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    // pressed over whatever lies under the pointer in the middle of the page
    const auto press = [&](Qt::MouseButton button) {
        const QPoint middle(400, 300);
        QWidget* under = page.childAt(middle);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, button, {}, under->mapFrom(&page, middle));
    };

    // on the dashboard: nothing lies behind the home page
    const int entry = page.webPage().history()->currentItemIndex();
    QSignalSpy started(&page.webPage(), &QWebEnginePage::loadStarted);
    press(Qt::BackButton);
    EXPECT_FALSE(started.wait(kQuietWindow));
    EXPECT_EQ(page.webPage().url().path(), "/index.html");
    EXPECT_EQ(page.webPage().history()->currentItemIndex(), entry);

    // on the change-PIN page: back to the dashboard, then forward goes nowhere
    page.webPage().runJavaScript(QStringLiteral("appHandlers.callHandler('changePin');"));
    ASSERT_TRUE(loaded(page, "/pin"));
    press(Qt::BackButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().url().path() == "/index.html"; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/index.html"));
    started.clear();
    press(Qt::ForwardButton);
    EXPECT_FALSE(started.wait(kQuietWindow));
    EXPECT_EQ(page.webPage().url().path(), "/index.html");

    // over our message in place of a page that failed: back to the dashboard
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/status?code=500"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
    press(Qt::BackButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/index.html"));
    EXPECT_EQ(page.webPage().title(), "dashboard");

    // over the cover of a page that does not come: the load stops, the dashboard stays
    HangingSite hanging;
    ASSERT_GT(hanging.port, 0);
    const int visits = rig.sites.dashboardVisits;
    page.webPage().load(QUrl(QString::fromStdString(hanging.url("/help"))));
    ASSERT_TRUE(waitingFor(page, hanging.gets, 1));
    ASSERT_NE(shownButton(page, "Stop"), nullptr);
    press(Qt::BackButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "");
    EXPECT_EQ(page.webPage().shownUrl().path(), "/index.html");
    EXPECT_EQ(page.webPage().title(), "dashboard");
    EXPECT_EQ(rig.sites.dashboardVisits, visits);
}

// Under the application's press guard, the way back pressed twice in a row (Escape or Alt+Left
// twice, a double click on the back bar, the mouse's back button twice) leads back: the second
// press, a moment after the first started the way back's load, is the rest of the first and
// does not stop that load, which would leave the user on the page they left. Once the cover of
// the load has been up a while, a press stops it as always. (Before the sign-in, whose way back
// loads the sign-in page afresh; once signed in the way back shows the dashboard kept below,
// which loads nothing.)
TEST(WebviewFlowPage, TheWayBackPressedTwiceInARowStillLeadsBack)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.authUrl = rig.sites.trustedUrl("/held"); // a sign-in page the test may hold
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/held"));
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Escape", [&] { page.handleEscape(); }},
        {"Alt+Left",
         [&] {
             QWidget* keyboard = QApplication::focusWidget();
             ASSERT_NE(keyboard, nullptr);
             ASSERT_TRUE(page.isAncestorOf(keyboard));
             QTest::keyClick(keyboard, Qt::Key_Left, Qt::AltModifier);
         }},
        {"the back bar", [&] { QTest::mouseClick(backControl(page), Qt::LeftButton); }},
        {"the mouse's back button",
         [&] {
             const QPoint middle(400, 300);
             QWidget* under = page.childAt(middle);
             ASSERT_NE(under, nullptr);
             QTest::mouseClick(under, Qt::BackButton, {}, under->mapFrom(&page, middle));
         }},
    };
    const QUrl gone(QStringLiteral("http://127.0.0.1:%1/help").arg(closedPort()));
    const auto leaveTheSignIn = [&] {
        page.webPage().load(gone);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "unreachable 0"; }, kWaitLimit));
        ASSERT_TRUE(backShown(page));
        now += 1s; // the user reads the message
    };
    for (const bool atOnce : {true, false}) {
        for (const auto& [way, press] : ways) {
            SCOPED_TRACE(way);
            SCOPED_TRACE(atOnce ? "the second press before the engine reports the load" : "the second press during the load");
            leaveTheSignIn();
            const int visits = rig.sites.heldVisits;
            rig.sites.held = true;
            press();
            if (!atOnce) {
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return rig.sites.heldVisits > visits && page.webPage().isLoading(); }, kWaitLimit));
            }
            press(); // the rest of the double press
            if (atOnce)
                ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldVisits > visits; }, kWaitLimit));
            rig.sites.held = false;
            EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page).isEmpty(); }, kWaitLimit))
                << "the second press stopped the way back";
            EXPECT_TRUE(loaded(page, "/held"));
        }
    }

    // the way back's load that keeps the user waiting: a later press stops it
    leaveTheSignIn();
    rig.sites.held = true;
    const int visits = rig.sites.heldVisits;
    page.handleEscape();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rig.sites.heldVisits > visits && page.webPage().isLoading(); }, kWaitLimit));
    now += 1s;
    page.handleEscape();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
    EXPECT_EQ(failureShown(page), "unreachable 0");
    rig.sites.held = false;
}

// The cover over a load, and our message giving way to a page, give the keyboard back to the
// web page as the page left it: no control of the new page takes it unasked, where Enter would
// press it.
TEST(WebviewFlowPage, TheCoverOfALoadGivesTheKeyboardBackToThePageAsItWas)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    for (const char* path : {"/help", "/signin", "/status?code=500", "/help"}) {
        SCOPED_TRACE(path);
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl(path))));
        if (QString::fromLatin1(path).startsWith("/status")) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "http 500"; }, kWaitLimit));
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry")->hasFocus(); }, kWaitLimit));
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == path && !page.webPage().isLoading(); }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return inThePage(page)->hasFocus(); }, kWaitLimit));
        std::optional<QString> focused;
        page.webPage().runJavaScript(QStringLiteral("document.activeElement.tagName"),
                                     [&](const QVariant& value) { focused = value.toString(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused.has_value(); }, kWaitLimit));
        EXPECT_EQ(*focused, "BODY");
    }
}

// Signed in, a form of the dashboard (sent by the page's own script) refused with the bank's own
// page at the dashboard's own address: the form went to a page of its own over the dashboard, and
// the way back, and Retry, show the dashboard the form was sent from as it was, never a fresh
// load of the dashboard's address with the one-time password of the sign-in.
TEST(WebviewFlowPage, SignedInARefusedDashboardFormLeadsBackThroughTheHistory)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    page.webPage().runJavaScript(QStringLiteral("window.kept = 'as it was';"));
    const QUrl dashboard = page.webPage().url();
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Escape", [&] { page.handleEscape(); }},
        {"Alt+Left", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier); }},
        {"the back bar", [&] { QTest::mouseClick(backControl(page), Qt::LeftButton); }},
        {"Retry", [&] { tap(shownButton(page, "Retry")); }},
    };
    int posts = 0;
    for (const auto& [way, press] : ways) {
        SCOPED_TRACE(way);
        ASSERT_EQ(page.webPage().title(), "dashboard");
        page.webPage().runJavaScript(
            QStringLiteral("var f = document.createElement('form'); f.method = 'post'; f.action = location.href;"
                           "document.body.appendChild(f); f.submit();"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "refused by the bank"; }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/index.html"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
        EXPECT_EQ(rig.sites.posts, ++posts);
        press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "dashboard"; }, kWaitLimit));
        ASSERT_TRUE(loaded(page, "/index.html"));
        EXPECT_EQ(page.webPage().url(), dashboard);
        EXPECT_EQ(keptValue(page), "as it was");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !backShown(page); }, kWaitLimit));
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The actions of the menu that opens within `wait`, which then closes; empty when none opens.
QList<QAction*> openMenuActions(int wait = kWaitLimit)
{
    QList<QAction*> actions;
    if (!QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, wait))
        return actions;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isVisible())
            actions.append(action);
    menu->close();
    return actions;
}

// The web view's right-click menu offers what a page of ours needs, the editing of a field
// and the copy of a selection, and none of the browser's own (back, forward, reload, save,
// view source): the ways back are the page's own.
TEST(WebviewFlowPage, TheRightClickMenuOffersOnlyEditing)
{
    FlowRig rig;
    rig.args.authUrl = rig.sites.trustedUrl("/help");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/help"));
    auto& web = page.webPage();
    const QList<QAction*> browsers = {web.action(QWebEnginePage::Back), web.action(QWebEnginePage::Forward),
                                      web.action(QWebEnginePage::Reload), web.action(QWebEnginePage::SavePage),
                                      web.action(QWebEnginePage::ViewSource)};
    const QList<QAction*> editing = {web.action(QWebEnginePage::Undo),   web.action(QWebEnginePage::Redo),
                                     web.action(QWebEnginePage::Cut),    web.action(QWebEnginePage::Copy),
                                     web.action(QWebEnginePage::Paste),  web.action(QWebEnginePage::SelectAll),
                                     web.action(QWebEnginePage::PasteAndMatchStyle)};
    const auto centreOf = [&](const QString& script) {
        std::optional<QPoint> centre;
        web.runJavaScript(script, [&](const QVariant& value) {
            const auto xy = value.toList();
            centre = QPoint(xy.value(0).toInt(), xy.value(1).toInt());
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return centre.has_value(); }, kWaitLimit));
        return centre.value_or(QPoint());
    };

    // the page takes the pointer once it has seen a first press
    web.runJavaScript(QStringLiteral("window.pressed = 0;"
                                     "addEventListener('mousedown', function () { ++window.pressed; }, true);"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::mouseClick(inThePage(page), Qt::LeftButton, {}, QPoint(700, 500));
            std::optional<int> pressed;
            web.runJavaScript(QStringLiteral("window.pressed"), [&](const QVariant& value) { pressed = value.toInt(); });
            return QTest::qWaitFor([&] { return pressed.has_value(); }, kWaitLimit) && *pressed > 0;
        },
        kWaitLimit));

    // in the field
    const QPoint field = centreOf(QStringLiteral(
        "(function () { const r = document.getElementById('field').getBoundingClientRect();"
        " return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()"));
    web.runJavaScript(QStringLiteral("document.getElementById('field').focus();"));
    QTest::mouseClick(inThePage(page), Qt::RightButton, {}, field);
    const QList<QAction*> inField = openMenuActions();
    EXPECT_TRUE(inField.contains(web.action(QWebEnginePage::Paste)));
    for (QAction* action : inField)
        EXPECT_TRUE(editing.contains(action)) << action->text().toStdString();

    // on a selected text of the page
    const QPoint title = centreOf(QStringLiteral(
        "(function () { const p = document.createElement('p'); p.id = 'words'; p.textContent = 'some words';"
        " document.body.appendChild(p); const range = document.createRange(); range.selectNodeContents(p);"
        " getSelection().removeAllRanges(); getSelection().addRange(range);"
        " const r = p.getBoundingClientRect();"
        " return [Math.round(r.left + 10), Math.round(r.top + r.height / 2)]; })()"));
    QTest::mouseClick(inThePage(page), Qt::RightButton, {}, title);
    const QList<QAction*> onText = openMenuActions();
    EXPECT_TRUE(onText.contains(web.action(QWebEnginePage::Copy)));
    for (QAction* action : onText)
        EXPECT_TRUE(editing.contains(action)) << action->text().toStdString();

    // on the page itself, nothing selected: nothing of the browser's own, if a menu opens at all
    web.runJavaScript(QStringLiteral("getSelection().removeAllRanges();"));
    QTest::mouseClick(inThePage(page), Qt::RightButton, {}, QPoint(700, 500));
    for (QAction* action : openMenuActions(3000))
        EXPECT_FALSE(browsers.contains(action)) << action->text().toStdString();
}

} // namespace
} // namespace webview_flow::test
