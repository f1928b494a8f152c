// The first load of the sign-in page or the dashboard that ends before any page came: our message,
// Retry and the ways on, and a sign-in by the first load's redirect.

#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

// The sign-in page's first load led on to a navigation that the page refuses (another site's
// redirect to the redirect address, dropped): no page came, and the page does not stand empty,
// without a word and without a way on; our message says what happened, with Retry.
TEST(WebviewFlowPage, AFirstLoadThatEndsInARefusedNavigationLeavesOurMessageWithRetry)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    const std::string evil = rig.redirectUri + "#access_token=t&code=evil";
    rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                     withParameter(rig.sites.foreignUrl("/bounce"), "to", evil).toStdString())
                           .toStdString();
    WebviewFlowPage page(rig.args);
    QStringList started;
    recordStarts(page, started);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).startsWith("badAddress"); }, kWaitLimit))
        << "at " << page.webPage().url().toString().toStdString() << ", state " << int(page.pageLoad().state());
    EXPECT_FALSE(coverShown(page));
    // it stays: the page's clocks end nothing more
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
    QTest::qWait(300);
    EXPECT_TRUE(failureShown(page).startsWith("badAddress"));
    // Retry asks for the sign-in page again, and it leads on once more to our message, with Retry
    const qsizetype starts = started.size();
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() > starts; }, kWaitLimit));
    EXPECT_EQ(started.at(starts), "/bounce");
    for (int round = 0; round < 3 && page.pageLoad().waiting(); ++round) {
        QTest::qWait(500);
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.pageLoad().waiting() && shownButton(page, "Retry") != nullptr; }, kWaitLimit));
    EXPECT_TRUE(rig.repository.logins.empty());
    EXPECT_TRUE(rig.repository.activations.empty());
}

// The configured site's server signs the user in at once, its redirect answering the first load:
// no page came, and none is needed. Where the sign-in goes through, the dashboard comes without a
// word of ours before it; where it is refused, our message with Retry stands in place of the page
// that never came.
TEST(WebviewFlowPage, ASignInByTheFirstLoadsRedirectNeedsNoPage)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the sign-in refused" : "the sign-in goes through");
        FlowRig rig;
        if (refused)
            rig.repository.loginAnswer = authentication::LoginFailure{};
        const std::string token = testTokenFor("demobank", "10004");
        rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                         rig.redirectUri + "#access_token=" + token + "&code=c1")
                               .toStdString();
        WebviewFlowPage page(rig.args);
        QStringList said; // every message of ours shown
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (const QString shown = failureShown(page); !shown.isEmpty() && (said.isEmpty() || said.back() != shown))
                said << shown;
        });
        watch.start(5);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.repository.logins.size() == 1; }, kWaitLimit));
        if (refused) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, kWaitLimit));
            EXPECT_TRUE(failureShown(page).startsWith("badAddress"));
            EXPECT_FALSE(coverShown(page));
        } else {
            ASSERT_TRUE(loaded(page, "/index.html"));
            QTest::qWait(300);
            EXPECT_TRUE(said.isEmpty()) << said.join(", ").toStdString();
        }
    }
}

// The sign-in page's document is busy for good as the sign-in is reported: the dashboard's first
// load goes in a page of its own all the same, asking that document nothing. Stopped before it
// came, it leaves no white cover for good: our message says that the user stopped the loading,
// and whether the bank had answered (its document came, a part of it still loading), with Log out;
// the one-time address went out, and nothing asks for it again.
TEST(WebviewFlowPage, StoppingTheDashboardsFirstLoadLeavesOurMessageWithAWayOn)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        bool answered; // the bank answered, a part of its page is held; else it holds its answer
        const char* message;
    } cases[] = {
        {"the bank holds its answer", false, "stopped"},
        {"the bank answered, a part of the page is held", true, "stoppedAnswered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.repository.activationClock = &rig.clock; // the SDK answers once the test moves the clock
        rig.repository.activationTime = std::chrono::seconds(1);
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        const std::string token = testTokenFor("demobank", "10004");
        page.webPage().load(QUrl(QString::fromStdString(rig.redirectUri + "#access_token=" + token + "&code=c9")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.repository.activations.size() == 1; }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading(); }, kWaitLimit));
        hangSoon(page, rig.sites);
        rig.sites.dashboardHeld = !c.answered;
        rig.sites.dashboardPartHeld = c.answered;
        rig.sites.held = c.answered;
        rig.clock.advance(std::chrono::seconds(1)); // signed in: the dashboard is asked for
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.isLoaderShown(); }, kWaitLimit));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.answered ? rig.sites.heldVisits == 1 : rig.sites.dashboardVisits == 1; },
                                    kWaitLimit));
        QTest::qWait(500); // the engine's word of the document that came
        now += std::chrono::seconds(5);
        page.handleEscape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failureShown(page).isEmpty(); }, kWaitLimit));
        EXPECT_EQ(failureShown(page).section(QLatin1Char(' '), 0, 0).toStdString(), c.message);
        rig.sites.dashboardHeld = false;
        rig.sites.held = false;
        EXPECT_FALSE(page.isLoaderShown());
        EXPECT_FALSE(coverShown(page));
        EXPECT_EQ(shownButton(page, "To the dashboard"), nullptr);
        EXPECT_EQ(shownButton(page, "Retry"), nullptr);
        ASSERT_NE(shownButton(page, "Log out"), nullptr);
        now += std::chrono::seconds(5);
        if (QWidget* focused = QApplication::focusWidget())
            QTest::keyClick(focused, Qt::Key_Return);
        QTest::qWait(1000);
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// The first load's redirect reaches the redirect address, but with words that name nobody (no
// token, a token of no one): the sign-in holder signs nobody in and says nothing of it. No page
// came, and none will: the page does not stand empty for good, our message offers Retry.
TEST(WebviewFlowPage, AFirstLoadsRedirectThatNamesNobodyLeavesOurMessageWithRetry)
{
    const struct
    {
        const char* name;
        std::string fragment;
    } cases[] = {
        {"a token of no one", "#access_token=t&code=c1"},
        {"no token", "#code=c1"},
        {"no words at all", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to", rig.redirectUri + c.fragment)
                               .toStdString();
        WebviewFlowPage page(rig.args);
        ASSERT_TRUE(shownActive(page));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, kWaitLimit))
            << "at " << page.webPage().url().toString().toStdString() << ", shown '"
            << failureShown(page).toStdString() << "'";
        EXPECT_FALSE(coverShown(page));
        EXPECT_TRUE(rig.repository.logins.empty());
        EXPECT_TRUE(rig.repository.activations.empty());
    }
}

// The user stops the sign-in page's first load (the cover's Stop, Escape): what stands is our
// "stopped" message, and it stays so, whatever the page or the sign-in holder say after; its ways
// (Retry, the way back) lead on without a message of another kind flashing in between.
TEST(WebviewFlowPage, AFirstLoadStoppedByTheUserShowsOnlyTheStoppedMessage)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        std::function<void(WebviewFlowPage&)> stop;
        std::function<void(WebviewFlowPage&, FlowRig&)> after; // over the stopped message
    } cases[] = {
        {"Stop, then Retry", [](WebviewFlowPage& p) { tap(shownButton(p, "Stop")); },
         [](WebviewFlowPage& p, FlowRig&) { tap(shownButton(p, "Retry")); }},
        {"Escape, then Escape again", [](WebviewFlowPage& p) { p.handleEscape(); },
         [](WebviewFlowPage& p, FlowRig&) { p.handleEscape(); }},
        {"Stop, then the page's clocks run out", [](WebviewFlowPage& p) { tap(shownButton(p, "Stop")); },
         [](WebviewFlowPage&, FlowRig& r) { r.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        rig.sites.held = true;
        rig.args.authUrl = rig.sites.trustedUrl("/held");
        WebviewFlowPage page(rig.args);
        QStringList said; // every message of ours shown
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (const QString shown = failureShown(page); !shown.isEmpty() && (said.isEmpty() || said.back() != shown))
                said << shown;
        });
        watch.start(2);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return coverShown(page); }, kWaitLimit));
        now += std::chrono::seconds(5);
        c.stop(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).startsWith("stopped"); }, kWaitLimit));
        QTest::qWait(500);
        now += std::chrono::seconds(5);
        rig.sites.held = false;
        c.after(page, rig);
        QTest::qWait(1500);
        for (const QString& shown : said)
            EXPECT_TRUE(shown.startsWith("stopped")) << said.join(", ").toStdString();
    }
}

// Our message over a first load that ended with no page (a navigation refused on its way): the
// ways back and Retry, pressed once or twice, leave the window with our message or a page, never
// empty without a word, and Retry asks for the sign-in page once per press.
TEST(WebviewFlowPage, TheWaysOverTheMessageOfAFirstLoadWithNoPageNeverLeaveItEmpty)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    const struct
    {
        const char* name;
        std::function<void(WebviewFlowPage&)> press;
    } cases[] = {
        {"Escape", [](WebviewFlowPage& p) { p.handleEscape(); }},
        {"Alt+Left", [](WebviewFlowPage& p) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &p, Qt::Key_Left, Qt::AltModifier); }},
        {"Retry twice", [](WebviewFlowPage& p) {
             QAbstractButton* retry = shownButton(p, "Retry");
             ASSERT_NE(retry, nullptr);
             tap(retry);
             tap(retry);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig rig;
        const std::string evil = rig.redirectUri + "#access_token=t&code=evil";
        rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                         withParameter(rig.sites.foreignUrl("/bounce"), "to", evil).toStdString())
                               .toStdString();
        WebviewFlowPage page(rig.args);
        QStringList started;
        recordStarts(page, started);
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failureShown(page).startsWith("badAddress"); }, kWaitLimit));
        const qsizetype starts = started.count("/bounce");
        now += std::chrono::seconds(5);
        c.press(page);
        QTest::qWait(300);
        for (int round = 0; round < 3 && page.pageLoad().waiting(); ++round) {
            QTest::qWait(500);
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page.pageLoad().waiting() && !failureShown(page).isEmpty(); }, kWaitLimit))
            << "at " << page.webPage().url().toString().toStdString();
        EXPECT_FALSE(coverShown(page));
        EXPECT_LE(started.count("/bounce"), starts + 1) << started.join(",").toStdString();
    }
}

// The first load's redirect signs the user in, the sign-in's answer slow to come (past the page's
// own clocks): while it is awaited, and once it went through, no message of ours flashes before
// the web dashboard.
TEST(WebviewFlowPage, ASlowSignInByTheFirstLoadsRedirectShowsNoMessageBeforeTheDashboard)
{
    FlowRig rig;
    rig.repository.activationClock = &rig.clock;
    rig.repository.activationTime = 3 * (WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
    const std::string token = testTokenFor("demobank", "10004");
    rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                     rig.redirectUri + "#access_token=" + token + "&code=c1")
                           .toStdString();
    WebviewFlowPage page(rig.args);
    QStringList said; // every message of ours shown
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (const QString shown = failureShown(page); !shown.isEmpty() && (said.isEmpty() || said.back() != shown))
            said << shown;
    });
    watch.start(2);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.webPage().isLoading() && page.webPage().url().isEmpty() == false; }, kWaitLimit));
    QTest::qWait(500);
    for (int round = 0; round < 3; ++round) {
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout + kQuestionTime);
        QTest::qWait(300);
    }
    // (the dashboard's load is timed too: its time passes once it came, which a busy machine makes
    // wait a while)
    ASSERT_TRUE(loaded(page, "/index.html"));
    rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
    QTest::qWait(300);
    EXPECT_TRUE(said.isEmpty()) << said.join(", ").toStdString();
}

// The sign-in by the first load's redirect was refused, our message stands; Retry asks for the
// sign-in page again, whose redirect now signs the user in, the answer slow to come: once that
// sign-in is reported our message gives way to it, and no message of ours comes while its answer
// is awaited, nor before the web dashboard.
TEST(WebviewFlowPage, ARetriedSignInByTheFirstLoadsRedirectShowsNoMessageWhileItsAnswerIsAwaited)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.repository.activateAnswer = authentication::ActivationFailure{};
    const std::string token = testTokenFor("demobank", "10004");
    rig.args.authUrl = withParameter(rig.sites.trustedUrl("/bounce"), "to",
                                     rig.redirectUri + "#access_token=" + token + "&code=c1")
                           .toStdString();
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButton(page, "Retry") != nullptr; }, kWaitLimit));
    rig.repository.activateAnswer = true;
    rig.repository.activationClock = &rig.clock;
    rig.repository.activationTime = std::chrono::seconds(1);
    // every message of ours shown once the sign-in was reported (till then Retry's load goes on
    // under its cover over the message, as every Retry does)
    QStringList said;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (rig.repository.activations.size() < 2)
            return;
        if (const QString shown = failureShown(page); !shown.isEmpty() && (said.isEmpty() || said.back() != shown))
            said << shown;
    });
    now += std::chrono::seconds(5);
    tap(shownButton(page, "Retry"));
    watch.start(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.repository.activations.size() == 2; }, kWaitLimit));
    QTest::qWait(800);
    EXPECT_TRUE(said.isEmpty()) << "while the sign-in is awaited: " << said.join(", ").toStdString();
    said.clear();
    rig.clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(loaded(page, "/index.html"));
    QTest::qWait(300);
    EXPECT_TRUE(said.isEmpty()) << said.join(", ").toStdString() << " now shown: '" << failureShown(page).toStdString() << "' at " << page.webPage().url().toString().toStdString();
}

} // namespace
} // namespace webview_flow::test
