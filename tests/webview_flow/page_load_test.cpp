// The page's loads and waits as one model: every event in every state, over an engine of the
// test's own that does what the engine does (a stop is followed by its word that the load
// stopped, a renderer ended goes), and a clock the test moves.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bloc/manual_clock.h"
#include "webview_flow/page/page_load.h"

namespace webview_flow {
namespace {

using State = PageLoad::State;
using End = PageLoad::End;
using Kind = LoadFailure::Kind;

// The engine and the page on screen, as the model reads them, and what it was told to do.
struct FakeHost final : PageLoad::Host
{
    bool loading = false;      // the engine's load under way
    bool awaiting = false;     // the document's word on the server's redirect awaited
    bool gone = false;         // the renderer went
    bool running = true;       // a renderer runs
    bool form = false;         // the navigation under way is a form's sending
    bool answerDocument = false; // the document of the navigation under way came
    bool shown = true;         // a page stands on screen
    bool box = false;          // a box of the page's script is open
    bool killed = false;       // the renderer was ended, its end not yet told
    bool stopAsked = false;    // a stop of the engine's navigation, its word not yet told
    bool stopHeard = true;     // the engine tells a stop's end (not where the renderer holds the load)
    std::vector<std::function<void()>> questions; // the document's answers, not yet given
    std::vector<std::string> said;                // what the model did, in order
    std::optional<LoadFailure> message;
    QUrl messageAddress;

    bool engineLoading() const override { return loading; }
    bool awaitingDocument() const override { return awaiting; }
    bool rendererGone() const override { return gone; }
    bool rendererRunning() const override { return running && !gone; }
    bool sendingForm() const override { return form; }
    bool answerCame() const override { return answerDocument; }
    bool pageShown() const override { return shown && !gone && !killed; }
    bool scriptBoxOpen() const override { return box; }
    QUrl shownAddress() const override { return QUrl(QStringLiteral("https://bank.example/coming")); }
    QUrl shownUrl() const override { return QUrl(QStringLiteral("https://bank.example/shown")); }
    void askDocument(std::function<void()> answered) override
    {
        said.push_back("ask");
        questions.push_back(std::move(answered));
    }
    bool endRenderer() override
    {
        if (!running || gone || killed)
            return false;
        said.push_back("kill");
        killed = true;
        return true;
    }
    void stopNavigation(bool asFailed) override
    {
        said.push_back(asFailed ? "stop as failed" : "stop");
        awaiting = false; // the page's own wait ends at once
        stopAsked = loading && stopHeard;
    }
    void showMessage(const LoadFailure& failure, const QUrl& address) override
    {
        said.push_back("message");
        message = failure;
        messageAddress = address;
    }
    void hideMessage() override
    {
        said.push_back("hide");
        message.reset();
    }
    void askedDropped() override { said.push_back("dropped"); }
    void changed() override {}
};

// A model over the fake engine, with its clock, and the loads it started.
struct Rig
{
    bloc::ManualClock clock;
    FakeHost host;
    PageLoad load{host, clock};
    int loadsStarted = 0;
    const QUrl target{QStringLiteral("https://bank.example/asked")};

    void leadOn()
    {
        load.leadOn(target, [this] {
            ++loadsStarted;
            host.loading = true; // the engine takes it; whether it says that it started is its own
        });
    }
    void answer()
    {
        auto answers = std::exchange(host.questions, {});
        for (auto& answered : answers)
            answered();
    }
    void started()
    {
        host.loading = true;
        load.engineStarted();
    }
    void ended(End end, Kind kind = Kind::unreachable)
    {
        host.loading = false;
        load.engineEnded(end, LoadFailure{kind}, QUrl(QStringLiteral("https://bank.example/ended")));
    }
    // What the engine says by itself once asked: a stopped load's word, a renderer's end.
    void engineWords()
    {
        if (std::exchange(host.stopAsked, false))
            ended(End::stopped);
        if (std::exchange(host.killed, false)) {
            host.gone = true;
            host.loading = false;
            const bool awaited = std::exchange(host.awaiting, false);
            load.rendererGone(awaited);
            // a new renderer comes with the next load
            if (loadsStarted > 0)
                host.gone = false;
        }
    }
    // The engine's words, then time, until the page waits no longer: true where it came to rest.
    bool settles()
    {
        for (int step = 0; step < 8; ++step) {
            engineWords();
            if (!load.waiting() && !load.coverShown() && load.state() != State::probing)
                return true;
            clock.advance(PageLoad::kNoAnswerTimeout + std::chrono::seconds(1));
        }
        return false;
    }
};

// Each named state, reached from a page at rest as the engine and the user reach it.
struct Setup
{
    const char* name;
    State state;
    std::function<void(Rig&)> reach;
};

const std::vector<Setup>& setups()
{
    static const std::vector<Setup> all{
        {"at rest", State::atRest, [](Rig&) {}},
        {"probing a press", State::probing, [](Rig& r) { r.load.userPressed(); }},
        {"asking the document", State::askingDocument, [](Rig& r) { r.leadOn(); }},
        {"ending a silent renderer", State::endingRenderer,
         [](Rig& r) {
             r.leadOn();
             r.clock.advance(PageLoad::kDocumentAnswerTimeout);
         }},
        {"asked of the engine", State::asked,
         [](Rig& r) {
             r.leadOn();
             r.answer();
         }},
        {"asked over the dashboard's first cover", State::asked,
         [](Rig& r) {
             r.host.shown = false;
             r.leadOn();
             r.answer();
         }},
        {"under way", State::underWay, [](Rig& r) { r.started(); }},
        {"a form under way", State::underWay,
         [](Rig& r) {
             r.host.form = true;
             r.started();
         }},
        {"judging a wait without answer", State::judging,
         [](Rig& r) {
             r.started();
             r.clock.advance(PageLoad::kNoAnswerTimeout);
         }},
        {"awaiting the document's word", State::awaitingDocument,
         [](Rig& r) {
             r.started();
             r.host.awaiting = true;
             r.load.documentWaitChanged();
             r.ended(End::stopped);
         }},
        {"our message", State::message,
         [](Rig& r) {
             r.started();
             r.ended(End::failed);
         }},
        {"our message that the page is not responding", State::message,
         [](Rig& r) {
             r.load.userPressed();
             r.clock.advance(PageLoad::kUnresponsiveTimeout);
         }},
        {"Retry's load under way over our message", State::underWay,
         [](Rig& r) {
             r.started();
             r.ended(End::failed);
             r.started();
         }},
    };
    return all;
}

struct Event
{
    const char* name;
    std::function<void(Rig&)> happen;
};

const std::vector<Event>& events()
{
    static const std::vector<Event> all{
        {"the engine's start", [](Rig& r) { r.started(); }},
        {"an end, succeeded", [](Rig& r) { r.ended(End::succeeded); }},
        {"an end with the server's own page", [](Rig& r) { r.ended(End::serversOwnPage); }},
        {"an end, failed", [](Rig& r) { r.ended(End::failed); }},
        {"an end, stopped", [](Rig& r) { r.ended(End::stopped); }},
        {"an end, stopped, the engine still loading",
         [](Rig& r) { r.load.engineEnded(End::stopped, {}, QUrl(QStringLiteral("https://bank.example/replaced"))); }},
        {"a load cut short", [](Rig& r) {
             r.host.loading = false;
             r.load.loadCutShort();
         }},
        {"a navigation let through", [](Rig& r) { r.load.navigationAccepted(); }},
        {"a move within the document", [](Rig& r) { r.load.urlChangedInPlace(); }},
        {"a refused redirect awaits the document's word",
         [](Rig& r) {
             r.host.awaiting = true;
             r.load.documentWaitChanged();
         }},
        {"the document's word came", [](Rig& r) {
             r.host.awaiting = false;
             r.load.documentWaitChanged();
         }},
        {"the renderer went", [](Rig& r) {
             r.host.gone = true;
             r.host.loading = false;
             r.load.rendererGone(std::exchange(r.host.awaiting, false));
         }},
        {"the user chose to stay", [](Rig& r) {
             r.host.loading = false;
             r.load.stayChosen();
         }},
        {"a box of the page opened and closed", [](Rig& r) {
             r.host.box = true;
             r.clock.advance(PageLoad::kNoAnswerTimeout);
             r.host.box = false;
             r.load.scriptBoxesClosed();
         }},
        {"the document answered", [](Rig& r) { r.answer(); }},
        {"the document's question's time", [](Rig& r) { r.clock.advance(PageLoad::kDocumentAnswerTimeout); }},
        {"a press's question's time", [](Rig& r) { r.clock.advance(PageLoad::kUnresponsiveTimeout); }},
        {"the wait's time", [](Rig& r) { r.clock.advance(PageLoad::kNoAnswerTimeout); }},
        {"Stop", [](Rig& r) { r.load.stop(); }},
        {"Stop twice", [](Rig& r) {
             r.load.stop();
             r.load.stop();
         }},
        {"a way back (a load asked for)", [](Rig& r) { r.leadOn(); }},
        {"Retry of the load asked for", [](Rig& r) { r.load.retryAsked(); }},
        {"a press of the user", [](Rig& r) { r.load.userPressed(); }},
        {"an input the page took", [](Rig& r) { r.load.inputTaken(); }},
        {"Wait", [](Rig& r) { r.load.wait(); }},
        {"a document without the application's script", [](Rig& r) { r.load.documentUnfit(); }},
        {"a load asked for over the page", [](Rig& r) {
             r.load.leadOn(r.target, [&r] {
                 ++r.loadsStarted;
                 r.host.loading = true;
             }, true);
         }},
        {"the page behind the message shown", [](Rig& r) { r.load.pageRevealed(); }},
        // a load stopped before any page came (a navigation refused on its way): our message,
        // where nothing waits any longer, and Retry asks for the page again
        {"a load ended with no page where none stands", [](Rig& r) {
             r.host.shown = false;
             r.load.endedWithNothingShown(LoadFailure{Kind::badAddress}, r.target, [&r] {
                 ++r.loadsStarted;
                 r.host.loading = true;
             });
             if (!r.load.waiting())
                 EXPECT_TRUE(r.load.messageShown());
             if (r.load.messageForAsked()) {
                 const int loads = r.loadsStarted;
                 r.load.retryAsked();
                 r.answer();
                 EXPECT_EQ(r.loadsStarted, loads + 1);
             }
         }},
        // the dashboard kept below the page over it comes back: the engine of the page that went
        // says nothing more, and its document's late answers answer nothing
        {"another page, loaded, took its place", [](Rig& r) {
             r.host.loading = false;
             r.host.awaiting = false;
             r.host.gone = false;
             r.host.killed = false;
             r.host.stopAsked = false;
             r.host.box = false;
             r.host.shown = true;
             r.load.pageReplaced();
             EXPECT_EQ(r.load.state(), State::atRest);
             EXPECT_FALSE(r.host.message.has_value());
         }},
    };
    return all;
}

// Every event in every state: the model ends in a state from which the page goes on, by the
// engine's own words and the time-outs alone, and where it waits, Stop ends the wait.
TEST(PageLoad, EveryEventInEveryStateLeavesAWayOn)
{
    for (const auto& setup : setups()) {
        for (const auto& event : events()) {
            SCOPED_TRACE(std::string(setup.name) + ", then " + event.name);
            {
                Rig rig;
                setup.reach(rig);
                ASSERT_EQ(rig.load.state(), setup.state);
                event.happen(rig);
                EXPECT_TRUE(rig.settles());
                EXPECT_EQ(rig.clock.activeTimers(), 0);
                // at rest the page shows what it has: a page, or our message in its place
                EXPECT_EQ(rig.load.messageShown(), rig.host.message.has_value());
                EXPECT_TRUE(rig.load.state() == State::atRest || rig.load.state() == State::message);
            }
            {
                Rig rig;
                setup.reach(rig);
                event.happen(rig);
                if (rig.load.waiting()) {
                    rig.load.stop();
                    rig.engineWords();
                    EXPECT_FALSE(rig.load.waiting());
                    EXPECT_FALSE(rig.load.coverShown());
                }
            }
        }
    }
}

// The roads that left the page waiting for good, or said the wrong thing.
TEST(PageLoad, TheRoadsThatLeftAWaitWithoutEnd)
{
    {
        SCOPED_TRACE("the load asked for replaced one still under way, and the engine told no start of its own");
        Rig rig;
        rig.started(); // the sign-in page's form, whose redirect was refused
        rig.leadOn();  // the dashboard
        rig.answer();
        ASSERT_EQ(rig.load.state(), State::asked);
        rig.load.engineEnded(End::stopped, {}, QUrl(QStringLiteral("https://bank.example/signin")));
        rig.ended(End::succeeded); // the dashboard came
        EXPECT_EQ(rig.load.state(), State::atRest);
        EXPECT_FALSE(rig.load.coverShown());
        EXPECT_EQ(rig.clock.activeTimers(), 0);
        rig.clock.advance(PageLoad::kNoAnswerTimeout * 2);
        EXPECT_FALSE(rig.host.message.has_value());
    }
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "Stop once the dashboard's first load went to the engine"
                              : "Stop while the page before the dashboard's first load is asked");
        Rig rig;
        rig.host.shown = false; // the white cover of the dashboard's first load
        rig.leadOn();
        if (answered)
            rig.answer();
        rig.load.stop();
        rig.engineWords();
        EXPECT_FALSE(rig.load.coverShown());
        ASSERT_TRUE(rig.host.message.has_value());
        EXPECT_EQ(rig.host.message->kind, Kind::stopped);
        EXPECT_EQ(rig.host.messageAddress, rig.target);
        EXPECT_TRUE(rig.load.messageForAsked());
        const int loads = rig.loadsStarted;
        rig.load.retryAsked();
        rig.answer();
        EXPECT_EQ(rig.loadsStarted, loads + 1);
    }
    {
        SCOPED_TRACE("the wait's time: the renderer is ended before our message reads its ways");
        Rig rig;
        rig.started();
        rig.clock.advance(PageLoad::kNoAnswerTimeout);
        rig.clock.advance(PageLoad::kDocumentAnswerTimeout);
        const auto kill = std::find(rig.host.said.begin(), rig.host.said.end(), "kill");
        const auto message = std::find(rig.host.said.begin(), rig.host.said.end(), "message");
        ASSERT_NE(kill, rig.host.said.end());
        EXPECT_LT(kill, message);
        EXPECT_TRUE(rig.load.rendererEnding());
        EXPECT_EQ(rig.host.message->kind, Kind::pageStopped);
    }
    {
        SCOPED_TRACE("Stop after the server's redirect, the page still at work on it");
        Rig rig;
        rig.started();
        rig.host.awaiting = true;
        rig.load.documentWaitChanged();
        rig.load.stop();
        rig.engineWords();
        ASSERT_TRUE(rig.host.message.has_value());
        EXPECT_EQ(rig.host.message->kind, Kind::stoppedAnswered);
    }
    {
        // the message says whether the server had answered: the answer's document came, a part of
        // it still loading; a page on screen left by a load that is not a form's stops quietly
        const struct
        {
            const char* name;
            bool form;
            bool shown;
            bool answerCame;
            std::optional<Kind> message;
        } cases[] = {
            {"a form's answer not come", true, true, false, Kind::stopped},
            {"a form's answer come, a part of it loading", true, true, true, Kind::stoppedAnswered},
            {"the first page not come", false, false, false, Kind::stopped},
            {"the first page come, a part of it loading", false, false, true, Kind::stoppedAnswered},
            {"a link's page come over the page on screen", false, true, true, std::nullopt},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Rig rig;
            rig.host.shown = c.shown;
            rig.started();
            rig.host.form = c.form;
            rig.host.answerDocument = c.answerCame;
            rig.load.stop();
            rig.engineWords();
            EXPECT_EQ(rig.host.message ? std::optional<Kind>(rig.host.message->kind) : std::nullopt, c.message);
        }
    }
    {
        SCOPED_TRACE("Stop while the document's word is awaited and a load is asked for drops that load wholly");
        Rig rig;
        rig.started();
        rig.host.awaiting = true;
        rig.load.documentWaitChanged();
        rig.leadOn();
        rig.load.stop();
        EXPECT_NE(std::find(rig.host.said.begin(), rig.host.said.end(), "dropped"), rig.host.said.end());
        rig.answer(); // the document's late answer sends nothing out
        EXPECT_EQ(rig.loadsStarted, 0);
    }
    {
        SCOPED_TRACE("the user chose to stay: the page on screen is the one the ways read again");
        Rig rig;
        rig.leadOn();
        rig.answer();
        rig.load.stayChosen();
        EXPECT_EQ(rig.host.said.back(), "stop");
        EXPECT_EQ(rig.load.state(), State::atRest);
        EXPECT_FALSE(rig.host.message.has_value());
    }
    {
        SCOPED_TRACE("a load cut short while a load asked for is on its way keeps that load's clock");
        Rig rig;
        rig.started();
        rig.leadOn();
        rig.host.loading = false;
        rig.load.loadCutShort();
        ASSERT_EQ(rig.load.state(), State::askingDocument);
        EXPECT_GT(rig.clock.activeTimers(), 0);
    }
}

// Stop is a press of the user too: where it leaves the page at rest over a document that stopped
// answering, the engine still saying that it loads (the renderer holds its load), the page is not
// left standing there without a word; our message comes, as after any press. Over a document that
// answers, the page stays as it was.
TEST(PageLoad, AStopOverADocumentThatStoppedAnsweringEndsInOurMessage)
{
    for (const auto& setup : setups()) {
        {
            Rig rig;
            setup.reach(rig);
            if (!rig.load.waiting())
                continue;
            SCOPED_TRACE(std::string(setup.name) + ", the document silent, the engine never telling the stop");
            rig.host.stopHeard = false;
            rig.load.stop();
            EXPECT_FALSE(rig.load.coverShown());
            for (int step = 0; step < 4; ++step) {
                rig.engineWords();
                rig.clock.advance(PageLoad::kNoAnswerTimeout);
            }
            EXPECT_TRUE(rig.host.message.has_value());
            EXPECT_EQ(rig.load.state(), State::message);
        }
        {
            Rig rig;
            setup.reach(rig);
            if (!rig.load.waiting())
                continue;
            SCOPED_TRACE(std::string(setup.name) + ", the document answering");
            const bool messageBefore = rig.host.message.has_value();
            rig.load.stop();
            rig.engineWords();
            rig.answer();
            rig.clock.advance(PageLoad::kNoAnswerTimeout);
            EXPECT_FALSE(rig.load.waiting());
            EXPECT_EQ(rig.clock.activeTimers(), 0);
            if (!messageBefore && rig.host.message.has_value())
                EXPECT_NE(rig.host.message->kind, Kind::pageStopped);
        }
    }
}

// A page at rest that stops answering is noticed at the user's press; one busy for a moment,
// again and again, is left alone, and so is one that holds a box of its script open.
TEST(PageLoad, APageAtRestThatStopsAnsweringIsNoticedAtThePress)
{
    {
        SCOPED_TRACE("silent: our message says so, and the page is kept");
        Rig rig;
        rig.load.userPressed();
        ASSERT_EQ(rig.load.state(), State::probing);
        rig.load.userPressed(); // one question at a time
        EXPECT_EQ(rig.host.questions.size(), 1u);
        rig.clock.advance(PageLoad::kUnresponsiveTimeout);
        ASSERT_TRUE(rig.host.message.has_value());
        EXPECT_EQ(rig.host.message->kind, Kind::notResponding);
        EXPECT_EQ(rig.host.messageAddress, QUrl(QStringLiteral("https://bank.example/shown")));
        EXPECT_TRUE(rig.load.notResponding());
        rig.clock.advance(PageLoad::kNoAnswerTimeout * 4); // no clock ends it
        EXPECT_FALSE(rig.host.killed);
        EXPECT_EQ(rig.clock.activeTimers(), 0);
        rig.answer(); // the page answers again: the message goes by itself
        EXPECT_FALSE(rig.host.message.has_value());
        EXPECT_EQ(rig.load.state(), State::atRest);
        EXPECT_FALSE(rig.host.killed);
    }
    {
        SCOPED_TRACE("Wait: the page again, our message back after another silence, gone at the answer");
        Rig rig;
        rig.load.userPressed();
        rig.clock.advance(PageLoad::kUnresponsiveTimeout);
        rig.load.wait();
        EXPECT_FALSE(rig.host.message.has_value());
        EXPECT_EQ(rig.load.state(), State::probing);
        rig.clock.advance(PageLoad::kUnresponsiveTimeout);
        ASSERT_TRUE(rig.load.notResponding());
        rig.load.wait();
        rig.answer();
        rig.clock.advance(PageLoad::kUnresponsiveTimeout * 2);
        EXPECT_FALSE(rig.host.message.has_value());
        EXPECT_EQ(rig.load.state(), State::atRest);
        EXPECT_FALSE(rig.host.killed);
    }
    for (const bool waited : {false, true}) {
        SCOPED_TRACE(waited ? "Wait, then a way out: the silent page is left at once"
                            : "a way out of our message: the silent page is left at once");
        Rig rig;
        rig.load.userPressed();
        rig.clock.advance(PageLoad::kUnresponsiveTimeout);
        if (waited)
            rig.load.wait();
        rig.leadOn();
        EXPECT_TRUE(rig.host.killed); // the user leaves it: it is asked nothing more
        EXPECT_EQ(rig.load.state(), State::endingRenderer);
        rig.engineWords();
        EXPECT_EQ(rig.loadsStarted, 1);
    }
    {
        SCOPED_TRACE("the page's renderer went under our message: it stopped working now");
        Rig rig;
        rig.load.userPressed();
        rig.clock.advance(PageLoad::kUnresponsiveTimeout);
        rig.host.gone = true;
        rig.load.rendererGone(false);
        ASSERT_TRUE(rig.host.message.has_value());
        EXPECT_EQ(rig.host.message->kind, Kind::pageStopped);
    }
    {
        SCOPED_TRACE("typing on into a page that takes a while over each key (0.7 s a key, a key every 150 ms)");
        Rig rig;
        std::chrono::milliseconds now{0};
        std::chrono::milliseconds taken{0};
        for (int key = 0; key < 120; ++key) { // 18 s of typing; the page takes its keys one by one
            rig.load.userPressed();
            rig.clock.advance(std::chrono::milliseconds(150));
            now += std::chrono::milliseconds(150);
            if (now - taken >= std::chrono::milliseconds(700)) {
                taken = now;
                rig.load.inputTaken();
            }
        }
        EXPECT_FALSE(rig.host.message.has_value());
        EXPECT_FALSE(rig.host.killed);
    }
    {
        SCOPED_TRACE("busy a moment before and after a box the user read for 4 s");
        Rig rig;
        rig.load.userPressed();
        rig.clock.advance(std::chrono::seconds(1));
        rig.host.box = true;
        rig.clock.advance(std::chrono::milliseconds(3900));
        rig.host.box = false;
        rig.load.scriptBoxesClosed();
        rig.clock.advance(std::chrono::milliseconds(1500));
        EXPECT_FALSE(rig.host.message.has_value());
        rig.answer();
        EXPECT_EQ(rig.load.state(), State::atRest);
        EXPECT_FALSE(rig.host.killed);
    }
    {
        SCOPED_TRACE("busy for 3 s at each press");
        Rig rig;
        for (int press = 0; press < 10; ++press) {
            rig.load.userPressed();
            rig.clock.advance(std::chrono::seconds(3));
            rig.answer();
            rig.clock.advance(std::chrono::seconds(1));
        }
        EXPECT_FALSE(rig.host.message.has_value());
        EXPECT_FALSE(rig.host.killed);
    }
    {
        SCOPED_TRACE("a box of its script open");
        Rig rig;
        rig.load.userPressed();
        rig.host.box = true;
        rig.clock.advance(PageLoad::kUnresponsiveTimeout * 3);
        EXPECT_FALSE(rig.host.message.has_value());
        rig.host.box = false;
        rig.answer();
        rig.clock.advance(PageLoad::kUnresponsiveTimeout);
        EXPECT_FALSE(rig.host.message.has_value());
        EXPECT_EQ(rig.load.state(), State::atRest);
    }
    {
        SCOPED_TRACE("a load that opens over the page asks the page below nothing, however busy");
        Rig rig;
        rig.load.userPressed();
        rig.load.leadOn(rig.target, [&rig] { ++rig.loadsStarted; }, true);
        EXPECT_EQ(rig.loadsStarted, 1);
        EXPECT_EQ(rig.load.state(), State::asked);
        rig.clock.advance(PageLoad::kDocumentAnswerTimeout * 2);
        EXPECT_FALSE(rig.host.killed);
    }
    {
        SCOPED_TRACE("a wait has its own clock: no question at a press");
        Rig rig;
        rig.started();
        rig.load.userPressed();
        EXPECT_TRUE(rig.host.questions.empty());
    }
}

// A load asked for while one of the page's own is under way, over a document that does not
// answer: its renderer is ended, and the engine tells of the renderer's end and of the end of
// the load that went with it in either order. The load asked for goes on under the cover until
// its own end, whichever word came first.
TEST(PageLoad, TheEndOfALoadThatWentWithItsRendererIsNotTheEndOfTheLoadAskedFor)
{
    for (const bool goneFirst : {true, false}) {
        SCOPED_TRACE(goneFirst ? "the renderer's end, then the load's" : "the load's end, then the renderer's");
        Rig rig;
        rig.started(); // the page's own load
        rig.leadOn();  // the holders' load (the dashboard, change PIN)
        rig.clock.advance(PageLoad::kDocumentAnswerTimeout);
        ASSERT_EQ(rig.load.state(), State::endingRenderer);
        const auto gone = [&] {
            rig.host.killed = false;
            rig.host.gone = true;
            rig.load.rendererGone(false);
            rig.host.gone = false; // a new renderer for the load asked for
        };
        const auto lostLoadEnds = [&] { rig.ended(End::failed, Kind::pageStopped); };
        if (goneFirst) {
            gone();
            lostLoadEnds();
        } else {
            lostLoadEnds();
            gone();
        }
        EXPECT_EQ(rig.loadsStarted, 1);
        EXPECT_TRUE(rig.load.waiting());
        EXPECT_TRUE(rig.load.coverShown());
        rig.started(); // the load asked for
        rig.ended(End::succeeded);
        EXPECT_EQ(rig.load.state(), State::atRest);
        EXPECT_FALSE(rig.host.message.has_value());
    }
}

// Our message that the page is not responding, then the page's own load (its script went on and
// sent the window on): the page answered. Where that load is stopped or replaced with no page of
// its own, the page on screen is the one that answered: the message that it does not respond goes.
TEST(PageLoad, ThePagesOwnLoadEndsOurMessageThatItIsNotResponding)
{
    for (const bool byStop : {false, true}) {
        SCOPED_TRACE(byStop ? "the user stops the load" : "the engine tells it stopped");
        Rig rig;
        rig.load.userPressed();
        rig.clock.advance(PageLoad::kUnresponsiveTimeout);
        ASSERT_TRUE(rig.load.notResponding());
        rig.started(); // the page's own navigation
        if (byStop) {
            rig.load.stop();
            rig.engineWords();
            rig.answer(); // Stop asks the page whether it answers: it does now
        } else {
            rig.ended(End::stopped);
        }
        rig.clock.advance(PageLoad::kNoAnswerTimeout);
        EXPECT_FALSE(rig.load.notResponding());
        EXPECT_FALSE(rig.host.message.has_value() && rig.host.message->kind == Kind::notResponding);
    }
}

} // namespace
} // namespace webview_flow
