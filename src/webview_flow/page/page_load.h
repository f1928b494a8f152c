#pragma once

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

#include "bloc/clock.h"

namespace webview_flow {

// Why a page of the web view could not be shown.
struct LoadFailure
{
    enum class Kind
    {
        unreachable, // no answer: the server is down or cannot be reached
        untrusted,   // the server's certificate was refused
        httpError,   // the server answered with an HTTP error status
        noAnswer,    // the server took the request and gave no answer in time
        stopped,     // the user stopped the wait for the server's answer
        badAddress,  // the load led to an address the engine does not open (an invalid one, a
                     // redirect it cannot follow, too many redirects): no fault of the network
        pageStopped, // the page stopped working: its renderer went (killed, crashed, out of
                     // memory) or did not answer in time; no fault of the network either
        stoppedAnswered, // the user stopped the page while it was still at work on the server's
                         // answer: the server had answered, a form it took was taken
        notResponding,   // the page at rest has not answered the user for a while: it may be busy,
                         // or hang; it is kept until the user leaves it (Wait keeps it on screen)
        oneTimeUsed,     // the load asked again for the dashboard's address, whose one-time
                         // password went out: the application kept the request from going out
        dashboardElsewhere // the dashboard's first load ended at another page of the bank (its
                           // page for a sign-in that expired): shown, with Log out below it
    };
    Kind kind = Kind::unreachable;
    int httpStatus = 0;  // httpError only
    int engineError = 0; // badAddress only: the engine's error number
    bool operator==(const LoadFailure&) const = default;
};

// The page's loads and waits, as one model: what is under way, what the document on screen is
// asked, and whether our message stands in place of the page; and, here in one place, what
// every event does in each state. The page's widget hands each event on (the engine's words,
// the document's answers, the presses of the user) and shows what the model says: the cover
// while it waits, our message where it says so. The engine itself and what is on screen are
// read and moved through the Host.
//
// Every state has a way on: a wait ends by its answer, by the user's stop, or by the time-out
// (kNoAnswerTimeout, counted from the asking, afresh after each answer of the server and after
// each box of the page's script); a question to the document ends by its answer or by its
// silence (kDocumentAnswerTimeout). A renderer is ended only where the page it runs is being
// left: a load asked for whose document stays silent, a wait given up; a renderer ended here is
// waited for no longer than the wait's own time. A page at rest that stays silent after the
// user's press is never ended for it: our message says that it is not responding, with Wait,
// and goes by itself as soon as the page answers (as browsers' "Wait / Exit page").
class PageLoad final : public QObject
{
    Q_OBJECT

public:
    // How long a load may go without an answer before the page gives up on it and says so.
    static constexpr std::chrono::seconds kNoAnswerTimeout{45};
    // How long the document on screen has to answer a short question before the page takes its
    // renderer for one that hangs (a script that never ends): then its renderer is ended.
    static constexpr std::chrono::seconds kDocumentAnswerTimeout{3};
    // How long a page at rest may stay silent after a press of the user in or over it, before our
    // message says that it is not responding: counted from the press, afresh at each input of
    // the user the page takes and once a box of its script has gone.
    static constexpr std::chrono::seconds kUnresponsiveTimeout{5};

    // The named states (state()), one at a time, by what the page waits for.
    enum class State
    {
        atRest,           // nothing under way, the page (or nothing) on screen
        probing,          // at rest; the user pressed, and the document is asked whether it answers
        askingDocument,   // a load asked for: the document on screen is asked first whether it answers
        endingRenderer,   // a load asked for: the renderer that did not answer is ending, the load
                          // goes out once it went
        asked,            // the load asked for is out to the engine, which has not said it started
        underWay,         // the engine's load is under way
        judging,          // the wait got no answer in time: the document is asked whether it is
                          // the page's fault or the server's
        awaitingDocument, // the server redirected to the redirect address: the document's word on
                          // it is awaited (FlowWebPage)
        message           // our message stands in place of the page, nothing under way
    };

    // What the model reads of the engine and moves in it: the page's widget.
    class Host
    {
    public:
        virtual ~Host() = default;
        // the engine says that a main-frame load is under way
        [[nodiscard]] virtual bool engineLoading() const = 0;
        // the page awaits its document's word on the server's redirect (FlowWebPage)
        [[nodiscard]] virtual bool awaitingDocument() const = 0;
        // the renderer went, and no document came since
        [[nodiscard]] virtual bool rendererGone() const = 0;
        // a renderer runs that can be asked (started, and not gone)
        [[nodiscard]] virtual bool rendererRunning() const = 0;
        // the navigation under way began with a form's sending
        [[nodiscard]] virtual bool sendingForm() const = 0;
        // the navigation under way has its server's answer: its document came, and is at work
        [[nodiscard]] virtual bool answerCame() const = 0;
        // a page stands on screen that the user can go on from
        [[nodiscard]] virtual bool pageShown() const = 0;
        [[nodiscard]] virtual bool scriptBoxOpen() const = 0;
        // the address the navigation under way, or stopped, stands for
        [[nodiscard]] virtual QUrl shownAddress() const = 0;
        // the address of the page on screen
        [[nodiscard]] virtual QUrl shownUrl() const = 0;
        // asks the document on screen a short question; `answered` is called with its answer,
        // never where the page went
        virtual void askDocument(std::function<void()> answered) = 0;
        // ends the renderer, which does not answer; false where there is none to end
        virtual bool endRenderer() = 0;
        // stops the engine's navigation (FlowWebPage::stopNavigation)
        virtual void stopNavigation(bool asFailed) = 0;
        // shows our message in place of the page, for `address`
        virtual void showMessage(const LoadFailure& failure, const QUrl& address) = 0;
        // the page again in place of our message
        virtual void hideMessage() = 0;
        // the load asked for was dropped before it started
        virtual void askedDropped() = 0;
        // what the model says changed: the cover, the back bar
        virtual void changed() = 0;
    };

    // The main frame's load ended, as the engine tells it.
    enum class End
    {
        succeeded,
        serversOwnPage, // an HTTP error with the server's own page: a page, shown
        failed,         // in place of a page of the engine's own: our message stands for it
        stopped         // stopped, replaced, refused: no page of its own
    };

    PageLoad(Host& host, bloc::Clock& clock, QObject* parent = nullptr);
    ~PageLoad() override;

    [[nodiscard]] State state() const;
    // The page waits: a load asked for or under way, or the document's word; the cover shows.
    [[nodiscard]] bool waiting() const;
    // The engine's load is under way (its start heard, its end not yet).
    [[nodiscard]] bool loadUnderWay() const;
    // The cover lies over the page: while it waits.
    [[nodiscard]] bool coverShown() const;
    [[nodiscard]] bool messageShown() const { return m_message; }
    [[nodiscard]] const LoadFailure& failure() const { return m_failure; }
    [[nodiscard]] const QUrl& failedAddress() const { return m_failedAddress; }
    // Our message stands for the load asked for, which never started: Retry asks it again.
    [[nodiscard]] bool messageForAsked() const { return m_message && m_askedFailed; }
    [[nodiscard]] const QUrl& askedTarget() const { return m_askedTarget; }
    // The renderer was ended here and its end has not come yet: nothing of its page is shown again.
    [[nodiscard]] bool rendererEnding() const { return m_rendererEnding; }
    // Loads asked for so far (leadOn): a word about the renderer heard late is none of a load
    // asked for after it.
    [[nodiscard]] quint64 loadsAsked() const { return m_loadsAsked; }
    // Our message says that the page on screen is not responding (Wait keeps it).
    [[nodiscard]] bool notResponding() const { return m_message && m_failure.kind == LoadFailure::Kind::notResponding; }

    // --- the application's asks and the user's presses ---
    // A load the application asks for (Retry, a way back, the holders' own loads), leading to
    // `target`: timed from its asking, under the cover, after the document on screen answered.
    // One whose page opens over the page on screen (`over`: change PIN over the dashboard) leaves
    // nothing of that page and asks it nothing. A document that has not answered the user's press
    // is not asked again: its renderer is ended at once, the user leaving it.
    void leadOn(const QUrl& target, std::function<void()> load, bool over = false);
    // Retry over our message for the load asked for that never started.
    void retryAsked();
    // Stop, and every way back while the page waits; a press of the user too (userPressed).
    void stop();
    // A press of the user in or over the page (a key, a click): at rest the document is asked
    // whether it answers.
    void userPressed();
    // The document on screen took an input of the user (the keys queued before a press's question
    // go first): it is at work, and its silence counts from here. Over our message that it is not
    // responding, it answers again: the message goes.
    void inputTaken();
    // Wait, on our message that the page is not responding: the page again, as it was; our message
    // comes back where it stays silent for another kUnresponsiveTimeout.
    void wait();
    // A document of the flow came without the application's script (FlowWebPage): nothing of the
    // application answers in it. Our message takes its place, with Retry, which loads it afresh.
    void documentUnfit();

    // --- the engine's words ---
    void engineStarted();
    void engineEnded(End end, const LoadFailure& failure, const QUrl& address);
    // The document on screen ended its load, cut short by its own refused navigation.
    void loadCutShort();
    // A main-frame navigation was let through, or a server's redirect answered one.
    void navigationAccepted();
    // The address changed within the document on screen (a fragment, pushState).
    void urlChangedInPlace();
    void documentWaitChanged();
    void rendererGone(bool documentAwaited);
    // The user chose to stay on a page that asked not to be left: the load asked for goes nowhere.
    void stayChosen();
    void scriptBoxesClosed();

    // The message gave way to the page still behind it (the way back from a stopped load).
    void pageRevealed();
    // Another page took the place of the page on screen, loaded and at rest (the dashboard kept
    // below the page over it): nothing of the page that went is waited for, asked or said any
    // longer, and the engine says nothing more of it.
    void pageReplaced();
    // Our message is shown again, its ways read anew; what it stands for is kept.
    void messageShownAgain();
    // A load ended with no page of its own where none has ever stood (the engine's first document:
    // a navigation refused on the way, such as another site's redirect to the redirect address).
    // The page would stand empty, with nothing to go on from: our message takes its place, for
    // the page `target` that `load` asks for again, which Retry asks for.
    void endedWithNothingShown(const LoadFailure& failure, const QUrl& target, std::function<void()> load);

private:
    enum class Asked
    {
        none,
        asking,  // the document on screen is asked whether it answers, or its renderer is ending
        started  // asked of the engine, which has not said that it started
    };
    enum class Question
    {
        none,
        leadOn,  // whether the load asked for may go on in the document's renderer
        verdict, // whether a wait that got no answer was the document's or the server's
        probe    // whether a page at rest answers the user's press
    };

    void onNoAnswer();
    void onQuestionTime();
    // Where nothing is waited for any longer, the wait's clock and its verdict stop.
    void endWaitWhereOver();
    void ask(Question purpose);
    void onAnswered(quint64 question);
    void giveUp(bool documentSilent);
    void startAsked();
    void dropAsked();
    // Ends the load asked for where a wait ends with it (no clock, no cover of its own).
    void forgetAsked();
    void endQuestion();
    // Ends the renderer that does not answer; false where there is none to end.
    bool endRenderer();
    void show(const LoadFailure& failure, const QUrl& address, bool forAsked = false);
    void hide();
    // The time a question of `purpose` is given.
    static std::chrono::seconds questionTime(Question purpose);

    Host& m_host;
    std::unique_ptr<bloc::Timer> m_noAnswer;
    std::unique_ptr<bloc::Timer> m_questionTime;
    std::function<void()> m_asked; // the load asked for last: what Retry asks again where it never started
    QUrl m_askedTarget;
    Asked m_askedState = Asked::none;
    bool m_loading = false; // the engine's start of a main-frame load heard, its end not yet
    // the load under way went with its renderer as the load asked for went out: the engine may
    // still tell its end (a failure of its own), which is not the end of the load asked for
    bool m_lostLoadOwed = false;
    Question m_question = Question::none;
    quint64 m_questions = 0;        // questions asked so far: a late answer answers nothing
    // the press's question went unanswered in its time: the document on screen is silent, the
    // question still out (its answer takes our message that says so away)
    bool m_unresponsive = false;
    quint64 m_loadsAsked = 0; // see loadsAsked
    bool m_rendererEnding = false;  // the renderer was ended here, its end not heard yet
    bool m_message = false;         // our message stands in place of the page
    bool m_askedFailed = false;     // it stands for the load asked for, which never started
    LoadFailure m_failure;
    QUrl m_failedAddress;
};

} // namespace webview_flow
