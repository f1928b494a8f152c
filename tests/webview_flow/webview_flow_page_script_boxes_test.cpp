// The boxes of a page's script (alert, confirm, prompt, the question before leaving a page): their
// texts, what they hold while open, and the ways out of them.

#include "webview_flow_page_rig.h"

namespace webview_flow::test {
namespace {

QAbstractButton* okButton(QDialog& box)
{
    auto* buttons = box.findChild<QDialogButtonBox*>();
    return buttons != nullptr ? buttons->button(QDialogButtonBox::Ok) : nullptr;
}

void pressOk(QDialog& box)
{
    okButton(box)->click();
}

// The application's texts for the boxes of a page's script.
ScriptDialogTexts scriptTexts(const QString& site)
{
    const QString of = site.isEmpty() ? QStringLiteral("no site") : site;
    return {"Alert of " + of, "Confirm of " + of, "Prompt of " + of, of + " says:", "Stop the page's boxes"};
}

// Ticks the box's offer to stop the page's further boxes, as a click does, then answers the box.
ScriptBoxes::Answer stopping(ScriptBoxes::Answer answer)
{
    return [answer](QDialog& box) {
        auto* stop = box.findChild<QCheckBox*>();
        if (stop == nullptr) {
            ADD_FAILURE() << "the box offers no stop";
        } else {
            QTest::mouseClick(stop, Qt::LeftButton, {}, QPoint(stop->height() / 2, stop->height() / 2));
            EXPECT_TRUE(stop->isChecked());
        }
        answer(box);
    };
}

// The boxes a page's script opens (alert, confirm, prompt) are titled with the application's texts
// and name the site of the document that asks: its origin, never the page's address with its
// query; a document whose origin names no site (a sandboxed frame's) is named by nobody. Each
// box is modal over the page, shows the script's message as plain text, and hands the script the
// user's answer; a prompt opens with the script's default text as given. Where the application
// gave no texts the titles are English, and a frame of another site is named as itself. A page
// that goes while a box is open takes the box along, and nothing of it is used once it has gone.
TEST(WebviewFlowPage, APagesScriptBoxesNameTheirSiteInTheApplicationsTexts)
{
    FlowRig rig;
    rig.args.describeScriptDialogs = scriptTexts;
    // on the heap, as the route stack holds it, which deletes it later when it goes
    auto& page = *new WebviewFlowPage(rig.args);
    const QPointer<WebviewFlowPage> alive(&page);
    const auto cleanUp = qScopeGuard([&] { delete alive.data(); });
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const std::string trusted = rig.sites.trustedUrl("");
    const std::string foreign = rig.sites.foreignUrl("");
    const std::string message = "<b>Note</b> & more\nsecond line";

    ScriptBoxes boxes(page, {
        pressOk,
        pressOk,
        [](QDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); },
        [](QDialog& box) {
            box.findChild<QLineEdit*>()->setText(QStringLiteral("Ann & <Bob>"));
            box.accept();
        },
        pressOk,
        pressOk,
    });
    page.webPage().load(QUrl(QString::fromStdString(trusted + "/dialogs?otp=123456")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 6; }, kWaitLimit)) << boxes.seen.size();
    const std::string saysTrusted = trusted + " says:";
    const std::array<std::string, 3> expected[] = {
        {"Alert of " + trusted, saysTrusted, message},
        {"Confirm of " + trusted, saysTrusted, "Go on?"},
        {"Confirm of " + trusted, saysTrusted, "Go on?"},
        {"Prompt of " + trusted, saysTrusted, "Your <i>name</i>?"},
        {"Alert of " + trusted, saysTrusted, R"(answers [true,false,"Ann & <Bob>"])"},
        {"Alert of no site", "no site says:", "sandboxed"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes.seen[i].title, expected[i][0]);
        EXPECT_EQ(boxes.seen[i].site, expected[i][1]);
        EXPECT_EQ(boxes.seen[i].message, expected[i][2]);
        EXPECT_TRUE(boxes.seen[i].plainText);
        EXPECT_TRUE(boxes.seen[i].overThePage);
    }
    EXPECT_EQ(boxes.seen[3].promptText, "<i>default</i>");

    // without the application's texts: English ones, naming the other site's frame as itself
    page.webPage().setScriptDialogTexts({});
    ScriptBoxes framed(page, {pressOk, pressOk, pressOk, pressOk, pressOk, pressOk});
    page.webPage().load(QUrl(withParameter(rig.sites.trustedUrl("/framed"), "src", rig.sites.foreignUrl("/dialogs"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed.seen.size() == 6; }, kWaitLimit)) << framed.seen.size();
    EXPECT_EQ(framed.seen[0].title, "Message from " + foreign);
    EXPECT_EQ(framed.seen[0].site, foreign + " says:");
    EXPECT_EQ(framed.seen[1].title, "Question from " + foreign);
    EXPECT_EQ(framed.seen[3].title, "Input requested by " + foreign);
    EXPECT_EQ(framed.seen[3].promptText, "<i>default</i>");
    EXPECT_EQ(framed.seen[4].message, R"(answers [true,true,"<i>default</i>"])");
    EXPECT_EQ(framed.seen[5].title, "Message from a page of unknown origin");
    EXPECT_EQ(framed.seen[5].site, "A page of unknown origin says:");

    // The page goes while a box is open (the inactivity time-out signed the user out): the box goes
    // with it, and the engine, which waits for the box's answer, still finds the page it asked from.
    ScriptBoxes going(page, {[&](QDialog&) { page.deleteLater(); }});
    page.webPage().runJavaScript(QStringLiteral("setTimeout(function () { alert('still there?'); }, 0);"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit));
    EXPECT_EQ(going.seen.size(), 1u);
    QTest::qWait(500); // whatever the engine still does with the page
}

// While a box of a page's script is open the engine runs nothing of the page, and nothing done
// to the page behind the box reaches it (but the ways back, EveryWayBackLeavesAPageWhileItsBoxIsOpen):
// a press on the page's button beside the box, a key typed to its window, nor the rest of a double press of the box's button (a click, Return) on the page's own button that
// lies under it. The page's wait for an answer is not timed meanwhile: a load that shows a box
// the user reads is not said to have got no answer, and its time counts afresh once the box has
// gone. A renderer that goes while a box is open, or a navigation asked for meanwhile, takes its
// course once the box has gone. The box names the site alone: an international host in its ASCII
// form with its port, never the address's user name and password; a data: page names none.
TEST(WebviewFlowPage, AnOpenScriptBoxHoldsThePageBehindIt)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.describeScriptDialogs = scriptTexts;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const std::string box = rig.sites.trustedUrl("/box");
    {
        SCOPED_TRACE("the site named");
        const int port = QUrl(QString::fromStdString(box)).port();
        ScriptBoxes boxes(page, {pressOk, pressOk});
        const QString international = QStringLiteral("http://ann:secret@b\u00fccher.example:%1/box").arg(port);
        page.webPage().load(boxPage(international.toStdString(), {{"js", "alert('international')"}, {"ms", "0"}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        page.webPage().load(QUrl(QStringLiteral("data:text/html,<script>alert('data')</script>")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        EXPECT_EQ(boxes.seen[0].title, "Alert of http://xn--bcher-kva.example:" + std::to_string(port));
        EXPECT_EQ(boxes.seen[1].title, "Alert of no site");
    }
    {
        SCOPED_TRACE("presses on the page behind");
        std::optional<QSignalSpy> started;
        QPoint at; // the box's button, over the page's
        ScriptBoxes boxes(page, {
            [&](QDialog& shown) {
                started.emplace(&page.webPage(), &QWebEnginePage::loadStarted);
                // the page's own button beside the box, a key typed to the window behind
                QWindow* window = page.windowHandle();
                QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(30, page.height() - 30));
                QTest::keyClick(window, Qt::Key_Space);
                now += std::chrono::seconds(1); // the user reads the box
                QAbstractButton* ok = okButton(shown);
                at = page.mapFromGlobal(ok->mapToGlobal(ok->rect().center()));
                QTest::mouseClick(shown.windowHandle(), Qt::LeftButton, {}, ok->mapTo(&shown, ok->rect().center()));
                // the second click of a double click, once the box has gone
                QTimer::singleShot(0, &page, [&] {
                    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 300;
                    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
                });
            },
            [&](QDialog& shown) {
                now += std::chrono::seconds(1);
                QTest::keyClick(shown.windowHandle(), Qt::Key_Return);
                QTimer::singleShot(0, &page, [&] { QTest::keyClick(page.windowHandle(), Qt::Key_Return); });
            },
        });
        page.webPage().load(boxPage(box, {{"js", "alert('one'); alert('two');"}, {"ms", "300"}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        QTest::qWait(1000); // a press that reached the page would be counted by now
        EXPECT_EQ(rig.sites.linkClicks, 0);
        EXPECT_EQ(started->count(), 0);
        EXPECT_EQ(page.webPage().url().path(), "/box");
        // a press once the page has settled reaches its button
        now += std::chrono::seconds(1);
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.linkClicks == 1; }, kWaitLimit));
    }
    {
        SCOPED_TRACE("the wait for an answer");
        rig.sites.held = true; // the page's picture does not come: its load goes on
        QString behind = QStringLiteral("unseen");
        ScriptBoxes boxes(page, {[&](QDialog& shown) {
            rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout);
            QTest::qWait(300);
            behind = failureShown(page);
            pressOk(shown);
        }});
        page.webPage().load(boxPage(box, {{"js", "alert('while loading')"}, {"img", rig.sites.trustedUrl("/held")}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        EXPECT_EQ(behind, "");
        QTest::qWait(300);
        EXPECT_TRUE(coverShown(page));
        rig.clock.advance(WebviewFlowPage::kNoAnswerTimeout - std::chrono::seconds(1));
        QTest::qWait(300);
        EXPECT_EQ(failureShown(page), "");
        rig.clock.advance(std::chrono::seconds(1));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "noAnswer 0" && !coverShown(page); }, kWaitLimit)) << failureShown(page).toStdString();
        rig.sites.held = false;
    }
    {
        SCOPED_TRACE("the renderer goes while a box is open");
        ScriptBoxes boxes(page, {[&](QDialog& shown) {
            ::kill(static_cast<pid_t>(page.webPage().renderProcessPid()), SIGKILL);
            QTest::qWait(500);
            pressOk(shown);
        }});
        page.webPage().load(boxPage(box, {{"js", "alert('going')"}, {"ms", "0"}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failureShown(page) == "pageStopped 0"; }, kWaitLimit));
    }
    {
        SCOPED_TRACE("a navigation asked for while a box is open");
        QAbstractButton* retry = shownButton(page, "Retry");
        ASSERT_NE(retry, nullptr);
        ScriptBoxes boxes(page, {[&](QDialog& shown) {
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
            QTest::qWait(300);
            pressOk(shown);
        }});
        now += std::chrono::seconds(1); // the user reads the message
        tap(retry); // loads the page with its box afresh
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
        EXPECT_TRUE(loaded(page, "/login"));
        EXPECT_EQ(failureShown(page), "");
    }
}

// A page that goes while a box of its script is open (the inactivity time-out signs the user out)
// takes the box along and leaves nothing behind: during a load under the cover, after its
// renderer went, with a navigation asked for meanwhile, and with another frame's box waiting for
// its turn.
TEST(WebviewFlowPage, APageThatGoesWhileItsScriptsBoxIsOpenLeavesNothing)
{
    enum class Meanwhile
    {
        nothing,
        rendererGone,
        navigation,
        anotherBoxWaits,
    };
    for (const Meanwhile meanwhile :
         {Meanwhile::nothing, Meanwhile::rendererGone, Meanwhile::navigation, Meanwhile::anotherBoxWaits}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        FlowRig rig;
        rig.sites.held = true;
        // on the heap, as the route stack holds it
        auto& page = *new WebviewFlowPage(rig.args);
        const QPointer<WebviewFlowPage> alive(&page);
        const auto cleanUp = qScopeGuard([&] { delete alive.data(); });
        ASSERT_TRUE(shownActive(page));
        ASSERT_TRUE(loaded(page, "/login"));
        const QPointer<FlowWebPage> web(&page.webPage());
        ScriptBoxes boxes(page, {
            [&](QDialog&) {
                if (meanwhile == Meanwhile::rendererGone) {
                    ::kill(static_cast<pid_t>(page.webPage().renderProcessPid()), SIGKILL);
                    QTest::qWait(300);
                }
                if (meanwhile == Meanwhile::navigation)
                    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
                page.deleteLater();
            },
            pressOk,
        });
        if (meanwhile == Meanwhile::anotherBoxWaits) {
            const QUrl framed = boxPage(rig.sites.foreignNamed("/box"), {{"js", "alert('framed')"}, {"ms", "200"}});
            page.webPage().load(boxPage(rig.sites.trustedNamed("/box"),
                                        {{"js", "prompt('Name?', 'Ann')"}, {"ms", "100"}, {"frame", framed.toString().toStdString()}}));
        } else {
            page.webPage().load(boxPage(rig.sites.trustedUrl("/box"),
                                        {{"js", "alert('loading')"}, {"img", rig.sites.trustedUrl("/held")}}));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit)) << boxes.seen.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return web.isNull(); }, kWaitLimit));
        QTest::qWait(500); // whatever the engine still does with the page
        EXPECT_EQ(boxes.seen.size(), 1u);
        rig.sites.held = false;
    }
}

// Presses the page where its button fills it, as the user does, until `pressed` (the engine may
// take the first press of a window that just showed for its focus alone).
bool pressPage(WebviewFlowPage& page, std::chrono::milliseconds& now, const std::function<bool()>& pressed)
{
    for (int press = 0; press < 3; ++press) {
        now += std::chrono::seconds(1);
        QTest::mouseMove(page.windowHandle(), QPoint(30, page.height() - 30));
        QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(30, page.height() - 30));
        QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval + 100;
        if (QTest::qWaitFor(pressed, kQuietWindow)) // a press taken shows by then: none is sent twice
            return true;
    }
    return false;
}

// The sign-in page asks not to be left once its form went (its beforeunload), as some banks'
// pages do. Once the sign-in is reported the user is not held there: the dashboard comes, with no
// box asking whether to leave. A way back the user asks for from a page that asks to stay shows
// the page's question: Stay leaves the page as it was, nothing held under a cover; Leave leads on.
TEST(WebviewFlowPage, APageThatAsksToStayHoldsNoLoadTheApplicationAsksFor)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    rig.args.authUrl = heldSignIn(rig);
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/signin"));
    const auto cancel = [](QDialog& box) { box.reject(); };
    const QString asksToStay = QStringLiteral("addEventListener('beforeunload', function (e) {"
                                              " e.preventDefault(); e.returnValue = ''; });");
    {
        ScriptBoxes boxes(page, {cancel, cancel, cancel});
        page.webPage().runJavaScript(QStringLiteral("document.forms[0].addEventListener('submit', function () {"
                                                    " setTimeout(function () { %1 }, 100); });")
                                         .arg(asksToStay));
        // the user types into the form and sends it with Return (a page asks to stay only once the
        // user did something there)
        ASSERT_TRUE(pressPage(page, now, [&] { return rig.sites.heldPosts == 1; }));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page.dashboardBloc().state().kind == DashboardStateKind::initialized; }, kWaitLimit));
        EXPECT_TRUE(loaded(page, "/index.html"));
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_FALSE(page.isLoaderShown());
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
    // signed in, a page that asks to stay once the user pressed on it opens over the dashboard,
    // which is never left: the way back closes that page at once, and nobody is asked anything
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", asksToStay.toStdString()}}));
    ASSERT_TRUE(loaded(page, "/box"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    const int clicks = rig.sites.linkClicks;
    ASSERT_TRUE(pressPage(page, now, [&] { return rig.sites.linkClicks > clicks; })); // its button
    QTest::qWait(300);
    {
        ScriptBoxes boxes(page, {cancel});
        now += std::chrono::seconds(5);
        page.handleEscape();
        EXPECT_TRUE(loaded(page, "/index.html"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !coverShown(page) && !backShown(page); }, kWaitLimit));
        QTest::qWait(500);
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_EQ(failureShown(page), "");
        EXPECT_EQ(rig.sites.dashboardVisits, 1);
    }
}

// A page whose script opens box after box holds nobody: from the page's second box on, the box
// offers to stop the page's further boxes beside its own buttons (Return and keypad Enter press
// OK, Escape cancels, and the choice holds however the box is closed). Once stopped, the page's
// alerts show nothing and its confirms and prompts are refused, also after the page moved within
// its document, a navigation of it got no page (a 204), while the next page is on its way, and on
// the site's next pages. The way back (the back bar, Alt+Left, the mouse's back button) leads
// home, without the engine's question of a page that asks not to be left; after it, or after
// another site's page, the site's next page opens its boxes again, the first without the offer.
TEST(WebviewFlowPage, APageThatOpensBoxesAgainAndAgainCanBeStopped)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const std::string box = rig.sites.trustedUrl("/box");
    // fifty alerts, then a confirm and a prompt, whose answers the page's title tells after the
    // number of its run
    const auto burst = [&](int run) {
        return boxPage(box, {{"js", "for (let i = 1; i <= 50; ++i) alert('box ' + i); document.title = "
                                    "new URLSearchParams(location.search).get('run') + ' '"
                                    " + JSON.stringify([confirm('more?'), prompt('name?', 'Ann')]);"},
                             {"ms", "0"},
                             {"run", std::to_string(run)}});
    };
    const QUrl timer = boxPage(box, {{"js", "setInterval(function () { alert('again'); }, 20);"}, {"ms", "0"}});
    const auto key = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        return [key, modifiers](QDialog& shown) { QTest::keyClick(shown.windowHandle(), key, modifiers); };
    };
    {
        SCOPED_TRACE("a burst");
        struct Case
        {
            const char* name;
            std::vector<ScriptBoxes::Answer> answers;
        };
        const Case cases[] = {
            {"stopped with Return", {pressOk, stopping(key(Qt::Key_Return))}},
            {"stopped with keypad Enter", {pressOk, stopping(key(Qt::Key_Enter, Qt::KeypadModifier))}},
            {"stopped with Escape", {pressOk, stopping(key(Qt::Key_Escape))}},
            {"stopped with a click on OK", {pressOk, stopping(pressOk)}},
            {"not stopped on the second box, then stopped", {pressOk, key(Qt::Key_Return), stopping(pressOk)}},
        };
        for (std::size_t run = 0; run < std::size(cases); ++run) {
            const Case& c = cases[run];
            SCOPED_TRACE(c.name);
            // the stop of the run before holds for the site until another site's page came
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.foreignUrl("/ad"))));
            ASSERT_TRUE(loaded(page, "/ad"));
            rig.clock.advance(std::chrono::minutes(1)); // long after the last box
            ScriptBoxes boxes(page, c.answers, pressOk);
            page.webPage().load(burst(static_cast<int>(run)));
            const QString ran = QString::number(run) + ' ';
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title().startsWith(ran); }, kWaitLimit))
                << boxes.seen.size();
            EXPECT_EQ(page.webPage().title(), ran + "[false,null]");
            ASSERT_EQ(boxes.seen.size(), c.answers.size());
            for (std::size_t i = 0; i < boxes.seen.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(boxes.seen[i].message, "box " + std::to_string(i + 1));
                EXPECT_EQ(boxes.seen[i].stopOffered, i > 0);
            }
        }
    }
    {
        SCOPED_TRACE("boxes by timer, and the way back");
        struct Way
        {
            const char* name;
            std::function<void()> press;
        };
        const Way ways[] = {
            {"the back bar",
             [&] {
                 QWidget* back = backControl(page);
                 ASSERT_NE(back, nullptr);
                 QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, back->mapTo(&page, back->rect().center()));
             }},
            {"Alt+Left", [&] { QTest::keyClick(page.windowHandle(), Qt::Key_Left, Qt::AltModifier); }},
            {"the mouse's back button",
             [&] { QTest::mouseClick(page.windowHandle(), Qt::BackButton, {}, QPoint(400, 300)); }},
        };
        // the last burst's stop holds for the site until another site's page came
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.foreignUrl("/ad"))));
        ASSERT_TRUE(loaded(page, "/ad"));
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            rig.clock.advance(std::chrono::minutes(1)); // long after the last box
            ScriptBoxes boxes(page, {pressOk, stopping(pressOk)}, pressOk);
            page.webPage().load(timer);
            ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
            QTest::qWait(500); // the page's timer went on meanwhile
            EXPECT_EQ(boxes.seen.size(), 2u);
            // the offscreen platform activates no window once the box has gone, as a desktop does
            page.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
            way.press();
            ASSERT_TRUE(loaded(page, "/login"));
            EXPECT_EQ(boxes.seen.size(), 2u);
            rig.clock.advance(std::chrono::minutes(1)); // long after the last box
            page.webPage().load(boxPage(box, {{"js", "alert('next')"}, {"ms", "0"}}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 3; }, kWaitLimit));
            EXPECT_EQ(boxes.seen[2].message, "next");
            EXPECT_FALSE(boxes.seen[2].stopOffered);
        }
    }
    {
        SCOPED_TRACE("no new page");
        ScriptBoxes boxes(page, {pressOk, stopping(pressOk), pressOk, stopping(pressOk), pressOk, stopping(pressOk)},
                          pressOk);
        page.webPage().load(timer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        for (const char* move : {"history.pushState(null, '', '/box?moved');", "location.hash = 'here';",
                                 "location.href = '/nocontent';"}) {
            SCOPED_TRACE(move);
            page.webPage().runJavaScript(QString::fromLatin1(move));
            QTest::qWait(500);
            EXPECT_EQ(boxes.seen.size(), 2u);
        }
        // the next page does not come yet: the page on screen still runs its timer
        rig.sites.held = true;
        const int visits = rig.sites.heldVisits;
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/held"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.sites.heldVisits == visits + 1; }, kWaitLimit));
        QTest::qWait(500);
        EXPECT_EQ(boxes.seen.size(), 2u);
        rig.sites.held = false;
        ASSERT_TRUE(loaded(page, "/held"));
        // the next pages of the site, the same address loaded again too, keep the stop
        page.webPage().load(timer);
        ASSERT_TRUE(loaded(page, "/box"));
        QTest::qWait(500);
        EXPECT_EQ(boxes.seen.size(), 2u);
        // another site's page opens its boxes again, the first without the offer; stopped again,
        // the site's next page keeps the stop
        rig.clock.advance(std::chrono::minutes(1));
        const QUrl foreignTimer = boxPage(rig.sites.foreignUrl("/box"), {{"js", "setInterval(function () { alert('again'); }, 20);"}, {"ms", "0"}});
        page.webPage().load(foreignTimer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 4; }, kWaitLimit));
        EXPECT_FALSE(boxes.seen[2].stopOffered);
        EXPECT_TRUE(boxes.seen[3].stopOffered);
        page.webPage().load(foreignTimer);
        QTest::qWait(1000);
        EXPECT_EQ(boxes.seen.size(), 4u);
        // and the configured site's page, of another site than the stopped one, opens its boxes again
        rig.clock.advance(std::chrono::minutes(1));
        page.webPage().load(timer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 6; }, kWaitLimit));
        EXPECT_FALSE(boxes.seen[4].stopOffered);
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.foreignUrl("/ad"))));
        ASSERT_TRUE(loaded(page, "/ad"));
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
        ASSERT_TRUE(loaded(page, "/login"));
        rig.clock.advance(std::chrono::minutes(1));
    }
    {
        // The engine asks whether to leave a page that asks not to be left (its beforeunload, once
        // the user pressed on it) with a confirm of its own; once the page's boxes are stopped,
        // the way back leaves without asking, as a browser does.
        SCOPED_TRACE("a page that asks not to be left");
        ScriptBoxes boxes(page, {pressOk, stopping(pressOk)}, pressOk);
        page.webPage().load(boxPage(box, {{"js", "addEventListener('beforeunload', function (e) {"
                                                 " e.preventDefault(); e.returnValue = ''; });"
                                                 " document.querySelector('button').addEventListener('click',"
                                                 " function () { setInterval(function () { alert('stay'); }, 20); });"}}));
        ASSERT_TRUE(loaded(page, "/box"));
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        // the engine may take the first press of a window for its focus alone
        const int clicks = rig.sites.linkClicks;
        for (int press = 0; press < 3 && rig.sites.linkClicks == clicks; ++press) {
            QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(30, page.height() - 30));
            QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval + 100;
            static_cast<void>(QTest::qWaitFor([&] { return rig.sites.linkClicks > clicks; }, kQuietWindow));
        }
        ASSERT_GT(rig.sites.linkClicks, clicks);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        QTest::keyClick(page.windowHandle(), Qt::Key_Left, Qt::AltModifier);
        EXPECT_TRUE(loaded(page, "/login"));
        EXPECT_EQ(boxes.seen.size(), 2u);
        page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/login"))));
        ASSERT_TRUE(loaded(page, "/login"));
    }
}

// A window's frame cuts a box's title (in the middle, or at its end), so a box of a page's script
// names the site that asks in a line of its own: in full where it fits the box, else cut at its
// start, so that its end, which another site cannot borrow, shows; a host that begins as the
// bank's but belongs to another site is never shown as the bank's. The line is whole within the
// box, the box within the screen, and the line's tool tip is the site in full. Every box does so
// (alert, confirm, prompt); a page of no site is named as such.
TEST(WebviewFlowPage, AScriptBoxNamesItsSiteWhereItCanBeRead)
{
    FlowRig rig;
    rig.args.describeScriptDialogs = scriptTexts;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const std::string port = std::to_string(rig.sites.trustedPort);
    const std::string borrowed = "id.bank.example." + std::string(60, 'a') + "." + std::string(60, 'b') + "."
                                 + std::string(60, 'c') + ".attacker.example";
    const std::string asks = "alert('a'); confirm('c'); prompt('p', 'd');";
    struct Case
    {
        const char* name;
        QUrl page;
        std::string site;
        std::string line; // whole, or its end where the site is cut
        bool cut;
    };
    const Case cases[] = {
        {"the bank's site", boxPage("http://id.bank.example:" + port + "/box", {{"js", asks}}),
         "http://id.bank.example:" + port, "http://id.bank.example:" + port + " says:", false},
        {"a host beginning as the bank's", boxPage("http://" + borrowed + ":" + port + "/box", {{"js", asks}}),
         "http://" + borrowed + ":" + port, ".attacker.example:" + port + " says:", true},
        {"a page of no site", QUrl("data:text/html,<script>" + QString::fromStdString(asks) + "</script>"), "",
         "no site says:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptBoxes boxes(page, {pressOk, pressOk, pressOk});
        page.webPage().load(c.page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 3; }, kWaitLimit));
        for (const ScriptBox& shown : boxes.seen) {
            SCOPED_TRACE(shown.title);
            EXPECT_TRUE(shown.siteFits);
            EXPECT_EQ(shown.fullSite, c.site);
            if (shown.site.size() < c.line.size() || shown.site.compare(shown.site.size() - c.line.size(), c.line.size(), c.line) != 0)
                ADD_FAILURE() << shown.site << " does not end with " << c.line;
            if (c.cut)
                EXPECT_TRUE(QString::fromStdString(shown.site).startsWith(QChar(0x2026))) << shown.site;
            else
                EXPECT_EQ(shown.site, c.line);
        }
    }
}

// Answers a box of a page's script with OK, stopping the page's further boxes where the box
// offers it.
void okStoppingWhereOffered(QDialog& box)
{
    if (box.findChild<QCheckBox*>() != nullptr)
        stopping(pressOk)(box);
    else
        pressOk(box);
}

// Presses a way back until the page shows `path`: the first press may only stop the load under way,
// which leaves the page where it is, and then the next press leads on.
bool leftFor(WebviewFlowPage& page, const QString& path, const std::function<void()>& press)
{
    const auto atRest = [&] { return !page.webPage().isLoading(); };
    for (int presses = 0; presses < 3; ++presses) {
        press();
        // at rest where the press led, or where it stopped the load (a load the press set off may
        // start a moment after it)
        do {
            if (!QTest::qWaitFor(atRest, kWaitLimit))
                return false;
            QTest::qWait(300);
        } while (!atRest());
        if (page.webPage().url().path() == path)
            return true;
    }
    return false;
}

// A page that opens a box at each of its loads (its script alerts and reloads the page as it
// loads) holds nobody: each box is the first of its document, but a box that comes within a few
// seconds of the last box of the same site closed (on the page's clock), across the site's
// reloads, offers to stop the page's further boxes, as one of the same document does. Once
// stopped, the page goes on without boxes, and so does every page of that site (its alerts show
// nothing, its confirms are refused), until the user leaves it: for another site's page, or by a
// way back. A box long after the last one, or after another site's, is a first box again.
TEST(WebviewFlowPage, APageThatOpensABoxAtEachOfItsLoadsCanBeStoppedAndLeft)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    const QUrl reloading = boxPage(rig.sites.trustedUrl("/box"), {{"js", "alert('again'); location.reload();"}});
    // alerts once and then tells that its script went on
    const auto once = [&](const std::string& box) {
        return boxPage(box, {{"js", "alert('once'); document.title = 'went on';"}, {"ms", "0"}});
    };
    const auto altLeft = [&] {
        page.activateWindow();
        QTest::keyClick(page.windowHandle(), Qt::Key_Left, Qt::AltModifier);
    };
    const auto quiet = [&](std::size_t seen, const ScriptBoxes& boxes) {
        QTest::qWait(1000); // a box would have come by now
        return boxes.seen.size() == seen;
    };
    struct Case
    {
        const char* name;
        std::chrono::milliseconds gap; // on the page's clock, from the first box's close to the next box
        bool offered;
    };
    const Case cases[] = {
        {"at once", 0ms, true},
        {"just within the limit", FlowWebPage::kBoxesInARow - 1ms, true},
        {"at the limit", FlowWebPage::kBoxesInARow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.clock.advance(std::chrono::minutes(1)); // long after the boxes before
        const auto gap = c.gap;
        ScriptBoxes boxes(page, {[&rig, gap](QDialog& box) {
                                     pressOk(box);
                                     // once the box has gone: its close is timed first
                                     QTimer::singleShot(0, [&rig, gap] { rig.clock.advance(gap); });
                                 }},
                          okStoppingWhereOffered);
        page.webPage().load(reloading);
        const std::size_t stopped = c.offered ? 2 : 3;
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == stopped; }, kWaitLimit)) << boxes.seen.size();
        EXPECT_FALSE(boxes.seen[0].stopOffered);
        EXPECT_EQ(boxes.seen[1].stopOffered, c.offered);
        EXPECT_TRUE(boxes.seen.back().stopOffered);
        // the page goes on reloading, without a box
        EXPECT_TRUE(quiet(stopped, boxes));
        // and the way back leaves it
        ASSERT_TRUE(leftFor(page, "/login", altLeft));
        EXPECT_EQ(boxes.seen.size(), stopped);
    }
    {
        SCOPED_TRACE("the stop holds for the site until the user leaves it");
        rig.clock.advance(std::chrono::minutes(1));
        ScriptBoxes boxes(page, {pressOk, stopping(pressOk), pressOk}, pressOk);
        page.webPage().load(reloading);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        // another page of the site, loaded by the application, opens no box
        page.webPage().load(once(rig.sites.trustedUrl("/box")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "went on"; }, kWaitLimit));
        EXPECT_TRUE(quiet(2, boxes));
        // another site's page opens its boxes, its first as a first box
        page.webPage().load(once(rig.sites.foreignUrl("/box")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 3; }, kWaitLimit));
        EXPECT_FALSE(boxes.seen[2].stopOffered);
        // and so does the site once the user left it
        page.webPage().load(once(rig.sites.trustedUrl("/box")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 4; }, kWaitLimit));
        EXPECT_FALSE(boxes.seen[3].stopOffered);
    }
    {
        SCOPED_TRACE("a way back leaves the site's stop");
        rig.clock.advance(std::chrono::minutes(1));
        ScriptBoxes boxes(page, {pressOk, stopping(pressOk), pressOk}, pressOk);
        page.webPage().load(reloading);
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 2; }, kWaitLimit));
        ASSERT_TRUE(leftFor(page, "/login", altLeft));
        page.webPage().load(once(rig.sites.trustedUrl("/box")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 3; }, kWaitLimit));
        EXPECT_EQ(boxes.seen[2].message, "once");
    }
}

// Every way back works while a box of a page's script is open: the box goes with the page (its
// close counts as Cancel, and the page's script goes on with that answer) and the way back leads
// on, home, also from a page that opens a box at each of its loads under the cover of its load:
// the back bar's control and the mouse's back button over the page behind the box, Alt+Left and
// the mouse's back button in the box itself. Nothing else of the page behind the box takes a press.
TEST(WebviewFlowPage, EveryWayBackLeavesAPageWhileItsBoxIsOpen)
{
    std::chrono::milliseconds now{1000};
    const pym_ui::PressGuard guard([&] { return now; });
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    // a cancelled question is counted with the clicks (a request that outlives its page)
    const std::string asks = "if (!confirm('stay?')) fetch('/clicked', {method: 'POST', keepalive: true});";
    struct Way
    {
        const char* name;
        std::function<void(QDialog& box)> press;
    };
    const Way ways[] = {
        {"the back bar",
         [&](QDialog&) {
             QWidget* back = backControl(page);
             ASSERT_NE(back, nullptr);
             ASSERT_TRUE(back->isVisible());
             QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, back->mapTo(&page, back->rect().center()));
         }},
        {"the mouse's back button over the page",
         [&](QDialog&) { QTest::mouseClick(page.windowHandle(), Qt::BackButton, {}, QPoint(30, page.height() - 30)); }},
        {"Alt+Left in the box", [](QDialog& box) { QTest::keyClick(box.windowHandle(), Qt::Key_Left, Qt::AltModifier); }},
        {"the mouse's back button over the box",
         [](QDialog& box) { QTest::mouseClick(box.windowHandle(), Qt::BackButton, {}, QPoint(5, 5)); }},
    };
    struct Page
    {
        const char* name;
        std::string js;
        bool loading; // the box comes under the cover of the page's load
    };
    const Page pages[] = {
        {"a page that asks once it has loaded", asks, false},
        {"a page that asks and reloads as it loads", asks + " location.reload();", true},
    };
    for (const Page& shown : pages) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(shown.name) + ", " + way.name);
            rig.clock.advance(std::chrono::minutes(1));
            // from a page off the home page, which has the back bar
            page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
            ASSERT_TRUE(loaded(page, "/help"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
            const int clicks = rig.sites.linkClicks;
            bool covered = false;
            ScriptBoxes boxes(page, {[&](QDialog& box) {
                                  covered = coverShown(page);
                                  // a press on the page's own button behind the box goes nowhere
                                  QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(30, page.height() - 30));
                                  QTest::qWait(300);
                                  now += std::chrono::seconds(1);
                                  way.press(box);
                                  if (!QTest::qWaitFor([&] { return !box.isVisible(); }, 3000))
                                      box.reject(); // the test goes on
                              }},
                              pressOk);
            page.webPage().load(shown.loading ? boxPage(rig.sites.trustedUrl("/box"), {{"js", shown.js}})
                                              : boxPage(rig.sites.trustedUrl("/box"), {{"js", shown.js}, {"ms", "300"}}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
            EXPECT_EQ(covered, shown.loading);
            EXPECT_TRUE(loaded(page, "/login"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return rig.sites.linkClicks == clicks + 1; }, kWaitLimit)) << rig.sites.linkClicks - clicks;
            QTest::qWait(500);
            EXPECT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(page.webPage().url().path(), "/login");
            EXPECT_EQ(rig.sites.linkClicks, clicks + 1);
            EXPECT_FALSE(coverShown(page));
        }
    }
}

// The window's close works while a box of a page's script is open: nothing blocks the window (the
// window system's close reaches it), and the box goes with the closed window, as Cancel, the
// page's script going on.
TEST(WebviewFlowPage, TheWindowClosesWhileABoxIsOpen)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    bool blocked = true;
    bool boxWent = false;
    ScriptBoxes boxes(page, {[&](QDialog& box) {
        blocked = QGuiApplication::modalWindow() != nullptr;
        page.close();
        boxWent = QTest::qWaitFor([&] { return !box.isVisible(); }, 3000);
        if (!boxWent)
            box.reject(); // the test goes on
    }});
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"),
                                {{"js", "document.title = confirm('close?') ? 'OK' : 'Cancel';"}, {"ms", "0"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.seen.size() == 1; }, kWaitLimit));
    EXPECT_FALSE(blocked);
    EXPECT_TRUE(boxWent);
    EXPECT_FALSE(page.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "Cancel"; }, kWaitLimit)) << page.webPage().title().toStdString();
}

// The user stopped the sign-in page's boxes: the stop ends where the application leads on, the
// dashboard's load after the sign-in among them. The dashboard's own confirm is asked of the user,
// never answered "no" in their place.
TEST(WebviewFlowPage, AStopOfTheSignInPagesBoxesEndsWithTheDashboardsLoad)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    {
        ScriptBoxes boxes(page, {pressOk, stopping(pressOk)});
        page.webPage().runJavaScript(QStringLiteral("alert('one'); alert('two'); document.title = 'boxed'; 0"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "boxed"; }, kWaitLimit));
        ASSERT_EQ(boxes.seen.size(), 2u);
        // the stop holds on the sign-in page
        page.webPage().runJavaScript(QStringLiteral("document.title = 'then ' + confirm('again?'); 0"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "then false"; }, kWaitLimit));
        EXPECT_EQ(boxes.seen.size(), 2u);
    }
    signInThroughTheRedirect(rig, page);
    ASSERT_TRUE(loaded(page, "/index.html"));
    ScriptBoxes boxes(page, {pressOk});
    page.webPage().runJavaScript(QStringLiteral("document.title = 'asked ' + confirm('transfer?'); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title().startsWith("asked"); }, kWaitLimit));
    EXPECT_EQ(page.webPage().title(), "asked true");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].message, "transfer?");
}

// A load the application asked for that the user stopped before any page of it came leaves the
// document on screen, and with it the user's stop of its site's boxes: the site's own reload
// afterwards keeps it.
TEST(WebviewFlowPage, AStopOfBoxesHoldsWhereTheLoadThatWouldEndItWasStopped)
{
    FlowRig rig;
    rig.args.authUrl = rig.sites.trustedUrl("/held");
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/held"));
    {
        ScriptBoxes boxes(page, {pressOk, stopping(pressOk)});
        page.webPage().runJavaScript(QStringLiteral("alert('one'); alert('two'); document.title = 'boxed'; 0"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "boxed"; }, kWaitLimit));
        ASSERT_EQ(boxes.seen.size(), 2u);
    }
    // another page of the same site, then the way back to the sign-in page, whose answer does not
    // come; the user stops it
    page.webPage().load(QUrl(QString::fromStdString(rig.sites.trustedUrl("/help"))));
    ASSERT_TRUE(loaded(page, "/help"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backShown(page); }, kWaitLimit));
    rig.sites.held = true;
    const int visits = rig.sites.heldVisits;
    page.handleEscape();
    ASSERT_TRUE(waitingFor(page, rig.sites.heldVisits, visits + 1));
    page.handleEscape();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coverShown(page) && !page.webPage().isLoading(); }, kWaitLimit));
    rig.sites.held = false;
    ASSERT_EQ(page.webPage().url().path(), "/help");
    // the site reloads its page: its boxes stay stopped
    page.webPage().runJavaScript(QStringLiteral("document.title = 'before its reload'; location.reload();"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "/help"; }, kWaitLimit));
    ASSERT_TRUE(loaded(page, "/help"));
    ScriptBoxes boxes(page, {pressOk});
    page.webPage().runJavaScript(QStringLiteral("document.title = 'asked ' + confirm('again?'); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title().startsWith("asked"); }, kWaitLimit));
    EXPECT_EQ(page.webPage().title(), "asked false");
    EXPECT_TRUE(boxes.seen.empty());
}

// Another site's frame in a page of the configured site (an advert in the dashboard) opens box
// after box, and the user stops them on its second: the stop holds for that frame's site, whose
// further boxes show nothing, and never for the page's own site, whose confirm still asks the user.
TEST(WebviewFlowPage, AStopOfAFramesBoxesHoldsForTheFramesSiteOnly)
{
    FlowRig rig;
    WebviewFlowPage page(rig.args);
    ASSERT_TRUE(shownActive(page));
    ASSERT_TRUE(loaded(page, "/login"));
    // the frame tells the page once it listens for the page's word, and again once it has answered it
    const QUrl advert = boxPage(rig.sites.foreignUrl("/box"),
                                {{"js", "alert('ad 1'); alert('ad 2');"
                                        " addEventListener('message', function () { alert('ad 3');"
                                        " parent.postMessage('ad done', '*'); });"
                                        " parent.postMessage('ad ready', '*');"}});
    ScriptBoxes boxes(page, {pressOk, stopping(pressOk), pressOk});
    page.webPage().load(boxPage(rig.sites.trustedUrl("/box"),
                                {{"js", "addEventListener('message', function (e) { document.title = e.data; });"},
                                 {"frame", advert.toString().toStdString()}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "ad ready"; }, kWaitLimit)) << boxes.seen.size();
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].fullSite, rig.sites.foreignUrl(""));
    // the frame's further box: stopped
    page.webPage().runJavaScript(QStringLiteral("frames[0].postMessage('again', '*'); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title() == "ad done"; }, kWaitLimit));
    EXPECT_EQ(boxes.seen.size(), 2u);
    // the page's own confirm: asked, as its site's first box (it offers no stop)
    page.webPage().runJavaScript(QStringLiteral("document.title = 'asked ' + confirm('transfer?'); 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.webPage().title().startsWith("asked"); }, kWaitLimit));
    EXPECT_EQ(page.webPage().title().toStdString(), "asked true");
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.seen[2].message, "transfer?");
    EXPECT_FALSE(boxes.seen[2].stopOffered);
}


// page that went is touched.
TEST(WebviewFlowPage, APageWithABoxOpenOutlivesItsOwnerWithoutAClockGiven)
{
    FlowRig rig;
    rig.args.clock = nullptr;
    auto* page = new WebviewFlowPage(rig.args);
    const QPointer<WebviewFlowPage> alive(page);
    const auto cleanUp = qScopeGuard([&] { delete alive.data(); });
    ASSERT_TRUE(shownActive(*page));
    ASSERT_TRUE(loaded(*page, "/login"));
    const QPointer<FlowWebPage> webPage(&page->webPage());
    ScriptBoxes boxes(*page, {[&](QDialog&) { delete alive.data(); }});
    page->webPage().load(boxPage(rig.sites.trustedUrl("/box"), {{"js", "alert('going'); location.reload();"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, kWaitLimit)) << boxes.seen.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return webPage.isNull(); }, kWaitLimit));
    QTest::qWait(1000);
}

} // namespace
} // namespace webview_flow::test
