#include "webview_flow/page/page_load.h"

#include <QLoggingCategory>

#include <utility>

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.webview_flow.debug=true")
Q_LOGGING_CATEGORY(lcLoad, "corvane.webview_flow", QtInfoMsg)
} // namespace

namespace webview_flow {

PageLoad::PageLoad(Host& host, bloc::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_noAnswer(clock.createTimer())
    , m_questionTime(clock.createTimer())
{
    connect(m_noAnswer.get(), &bloc::Timer::timeout, this, &PageLoad::onNoAnswer);
    connect(m_questionTime.get(), &bloc::Timer::timeout, this, &PageLoad::onQuestionTime);
}

PageLoad::~PageLoad() = default;

bool PageLoad::loadUnderWay() const
{
    // The engine's start heard and its end not yet, and the engine's word that it has not
    // ended: the engine says so a moment before its end is heard.
    return m_loading && m_host.engineLoading();
}

bool PageLoad::waiting() const
{
    return loadUnderWay() || m_host.awaitingDocument() || m_askedState != Asked::none;
}

bool PageLoad::coverShown() const
{
    return waiting();
}

void PageLoad::endWaitWhereOver()
{
    // nothing is waited for: neither the wait's clock nor its verdict counts any longer
    if (waiting())
        return;
    m_noAnswer->stop();
    if (m_question == Question::verdict)
        endQuestion();
}

PageLoad::State PageLoad::state() const
{
    if (m_askedState == Asked::asking)
        return m_question == Question::leadOn ? State::askingDocument : State::endingRenderer;
    if (m_askedState == Asked::started)
        return State::asked;
    if (m_question == Question::verdict)
        return State::judging;
    if (m_host.awaitingDocument())
        return State::awaitingDocument;
    if (loadUnderWay())
        return State::underWay;
    if (m_message)
        return State::message;
    if (m_question == Question::probe)
        return State::probing;
    return State::atRest;
}

// --- the application's asks and the user's presses ---

void PageLoad::leadOn(const QUrl& target, std::function<void()> load, bool over)
{
    ++m_loadsAsked;
    m_asked = std::move(load);
    m_askedTarget = target;
    // the document did not answer the user's press: the user leaves it, and it is asked nothing more
    const bool silent = m_unresponsive;
    // a question of another purpose is over: this one asks what matters now
    endQuestion();
    m_askedState = Asked::asking;
    m_noAnswer->start(kNoAnswerTimeout);
    m_host.changed();
    // a page of its own over the one on screen: nothing of the page below is left
    if (over) {
        startAsked();
        return;
    }
    if (silent && !m_rendererEnding && m_host.rendererRunning() && endRenderer()) {
        m_host.changed();
        return;
    }
    if (m_host.rendererGone() || m_rendererEnding || !m_host.rendererRunning()) {
        // nothing answers, and the engine starts a new renderer for the load; one ended here
        // is waited for first, within the wait's time
        if (!m_rendererEnding)
            startAsked();
        return;
    }
    ask(Question::leadOn);
}

void PageLoad::retryAsked()
{
    if (messageForAsked() && m_asked)
        leadOn(m_askedTarget, m_asked);
}

void PageLoad::stop()
{
    // Stop is a press of the user too: where it leaves the page at rest, the document on screen is
    // asked whether it answers, as at any press. The engine may go on saying that it loads (a
    // renderer that no longer answers holds the load it was to give up), and the page would
    // stand there, at rest, over a document that answers nothing.
    if (!waiting()) {
        userPressed();
        return;
    }
    // a load asked for, nothing of the engine's under way: it goes nowhere, and what is on
    // screen stays; where nothing stands there to go on from (the white cover of the
    // dashboard's first load, a page that went), our message says that the user stopped it,
    // and Retry asks it again
    if (!loadUnderWay() && !m_host.awaitingDocument()) {
        const bool started = m_askedState == Asked::started;
        const QUrl target = m_askedTarget;
        dropAsked();
        if (started)
            m_host.stopNavigation(false);
        if (!m_message && !m_host.pageShown())
            show(LoadFailure{LoadFailure::Kind::stopped}, target, true);
        userPressed();
        m_host.changed();
        return;
    }
    const bool answered = m_host.awaitingDocument();
    forgetAsked();
    endQuestion();
    m_loading = false;
    m_noAnswer->stop();
    // A form's sending may have reached the server, whatever the page on screen still shows:
    // the message says that the user stopped it, and its ways bring the form back afresh. So
    // too where no page stood on screen yet. Where the server had answered with its redirect
    // and the page was still at work on it, the message says that, not that the server was
    // stopped; so too where the answer's document came and the page was at work on it (a part of
    // it still loading). Any other load leaves the page it started from, or the message it was to
    // replace.
    if (m_message) {
        m_host.stopNavigation(false);
    } else if (answered) {
        m_host.stopNavigation(true);
        show(LoadFailure{LoadFailure::Kind::stoppedAnswered}, m_host.shownAddress());
    } else if (m_host.sendingForm() || !m_host.pageShown()) {
        const bool answerCame = m_host.answerCame();
        m_host.stopNavigation(true);
        show(LoadFailure{answerCame ? LoadFailure::Kind::stoppedAnswered : LoadFailure::Kind::stopped},
             m_host.shownAddress());
    } else {
        m_host.stopNavigation(false);
    }
    userPressed();
    m_host.changed();
}

void PageLoad::userPressed()
{
    // only a page at rest on screen is asked: a wait has a clock of its own
    if (m_question != Question::none || waiting() || m_message || !m_host.rendererRunning() || !m_host.pageShown())
        return;
    ask(Question::probe);
}

void PageLoad::inputTaken()
{
    if (m_question != Question::probe)
        return;
    // the page is at work: silent or not, its silence counts from here
    m_unresponsive = false;
    if (notResponding()) {
        m_message = false;
        m_host.hideMessage();
    }
    m_questionTime->start(kUnresponsiveTimeout);
    m_host.changed();
}

void PageLoad::wait()
{
    if (!notResponding())
        return;
    // the press's question is still out: its answer ends the wait, its silence brings our message back
    m_message = false;
    m_host.hideMessage();
    if (m_question == Question::probe)
        m_questionTime->start(kUnresponsiveTimeout);
    m_host.changed();
}

void PageLoad::documentUnfit()
{
    if (waiting() || m_message || !m_host.pageShown())
        return;
    show(LoadFailure{LoadFailure::Kind::pageStopped}, m_host.shownUrl());
    m_host.changed();
}

void PageLoad::pageRevealed()
{
    hide();
    m_host.changed();
}

void PageLoad::pageReplaced()
{
    m_asked = nullptr;
    m_askedTarget.clear();
    m_askedState = Asked::none;
    m_loading = false;
    m_lostLoadOwed = false;
    m_rendererEnding = false;
    endQuestion();
    m_noAnswer->stop();
    hide();
    m_host.changed();
}

void PageLoad::messageShownAgain()
{
    if (m_message)
        show(m_failure, m_failedAddress, m_askedFailed);
}

void PageLoad::endedWithNothingShown(const LoadFailure& failure, const QUrl& target, std::function<void()> load)
{
    if (waiting() || m_message || m_host.pageShown())
        return;
    m_asked = std::move(load);
    m_askedTarget = target;
    show(failure, target, true);
    m_host.changed();
}

// --- the engine's words ---

void PageLoad::engineStarted()
{
    // a page's own loads: what is on screen stays (the message too) until a page is shown
    m_loading = true;
    m_lostLoadOwed = false;
    // a press that led on to a load was answered; the load has a clock of its own; a page said
    // not to respond answered so, by a load of its own: our message that it does not goes
    if (notResponding()) {
        m_message = false;
        m_host.hideMessage();
    }
    if (m_question == Question::probe)
        endQuestion();
    // the load the application asked for is timed from its asking
    if (m_askedState == Asked::started)
        m_askedState = Asked::none;
    else if (m_askedState == Asked::none)
        m_noAnswer->start(kNoAnswerTimeout);
    m_host.changed();
}

void PageLoad::engineEnded(End end, const LoadFailure& failure, const QUrl& address)
{
    m_loading = false;
    // The end of the load that went with a renderer ended under a load asked for, told after the
    // renderer's end: the end of no load asked for.
    const bool lostLoad = std::exchange(m_lostLoadOwed, false) && end == End::failed
                          && failure.kind == LoadFailure::Kind::pageStopped;
    // A page came, or failed in its place, while the load asked for was out to the engine and
    // its start not heard: the engine took the load asked for in place of one still under way,
    // and tells no start of its own for it. This end is its end.
    if (m_askedState == Asked::started && end != End::stopped && !lostLoad)
        m_askedState = Asked::none;
    endWaitWhereOver();
    m_host.changed();
    switch (end) {
    case End::succeeded:
    case End::serversOwnPage:
        hide();
        break;
    case End::failed:
        show(failure, address);
        break;
    case End::stopped:
        break; // what is on screen stays
    }
}

void PageLoad::loadCutShort()
{
    // The document on screen is the page loaded, over our message of a load before it too. The
    // engine's word of the stop comes later: the wait for an answer ends here.
    m_loading = false;
    endWaitWhereOver();
    hide();
    m_host.changed();
}

void PageLoad::navigationAccepted()
{
    // every answer of the server (a redirect) and every navigation replacing the one under way
    // gives the wait its full time again
    if (m_loading)
        m_noAnswer->start(kNoAnswerTimeout);
}

void PageLoad::urlChangedInPlace()
{
    // a step within the document on screen starts no load of its own
    if (m_askedState == Asked::started && !m_host.engineLoading()) {
        m_askedState = Asked::none;
        endWaitWhereOver();
        m_host.changed();
    }
}

void PageLoad::documentWaitChanged()
{
    // The document's word on the server's redirect is waited for as a load is: timed afresh
    // from the redirect.
    if (m_host.awaitingDocument())
        m_noAnswer->start(kNoAnswerTimeout);
    else
        endWaitWhereOver();
    m_host.changed();
}

void PageLoad::rendererGone(bool documentAwaited)
{
    m_rendererEnding = false;
    // a question to its document will never be answered
    endQuestion();
    // A load asked for whose document did not answer, or whose renderer went meanwhile: it goes
    // on now, in a new renderer, as a load asked over the page that went (what was under way in
    // the renderer went with it).
    if (m_askedState == Asked::asking) {
        // the engine may still tell the end of the load that went, before the new one's start
        m_lostLoadOwed = m_loading;
        m_loading = false;
        if (documentAwaited || m_host.sendingForm())
            m_host.stopNavigation(false);
        startAsked();
        return;
    }
    // Over our message with nothing under way, the message keeps what it says and stands for:
    // only its ways are read again, since the page behind it went. Else nothing of the page
    // answers now, and what it was waiting for will not come: our message takes its place, with
    // Retry, which loads it afresh, and the way back. A load or a wait under way counts as
    // failed in place of the page on screen (a form that was out comes back empty).
    const bool underWay = m_loading || documentAwaited || m_askedState == Asked::started;
    if (m_message && !underWay) {
        // the page that was not responding went: it stopped working now
        if (m_failure.kind == LoadFailure::Kind::notResponding)
            show(LoadFailure{LoadFailure::Kind::pageStopped}, m_failedAddress);
        else
            messageShownAgain();
        m_host.changed();
        return;
    }
    forgetAsked();
    m_loading = false;
    m_noAnswer->stop();
    QUrl address = m_message ? m_failedAddress : m_host.shownUrl();
    if (underWay && m_message) {
        m_host.stopNavigation(false);
    } else if (underWay) {
        m_host.stopNavigation(true);
        address = m_host.shownAddress();
    }
    show(LoadFailure{LoadFailure::Kind::pageStopped}, address);
    m_host.changed();
}

void PageLoad::stayChosen()
{
    // The load asked for goes nowhere, and the page stays as it is, the page on screen again
    // the one the ways read (the engine may name the address asked for meanwhile).
    if (m_askedState == Asked::started) {
        dropAsked();
        m_host.stopNavigation(false);
    }
    endWaitWhereOver();
    m_host.changed();
}

void PageLoad::scriptBoxesClosed()
{
    // While a box of the page's script is open the engine loads nothing and hears no answer:
    // the wait counts afresh once the box has gone, and so does a question out to the document
    // (the time the user spent reading the box is none of the page's).
    if (waiting())
        m_noAnswer->start(kNoAnswerTimeout);
    if (m_question != Question::none && m_questionTime->isActive())
        m_questionTime->start(questionTime(m_question));
}

std::chrono::seconds PageLoad::questionTime(Question purpose)
{
    return purpose == Question::probe ? kUnresponsiveTimeout : kDocumentAnswerTimeout;
}

// --- the clocks and the document's answers ---

void PageLoad::onNoAnswer()
{
    // a box of the page's script holds the page: the user is reading it, nobody is late
    if (!waiting() || m_host.scriptBoxOpen())
        return;
    // Before the server is blamed, the page's own document is asked: one that does not answer
    // holds the load itself (its script never ends), whatever the server did. A document whose
    // word was awaited had its question for the whole time, and a renderer ended here whose end
    // never came in that time is waited for no longer.
    if (m_host.rendererGone() || m_rendererEnding || !m_host.rendererRunning()
        || (!loadUnderWay() && m_host.awaitingDocument())) {
        giveUp(true);
        return;
    }
    ask(Question::verdict);
}

void PageLoad::ask(Question purpose)
{
    const quint64 question = ++m_questions;
    m_question = purpose;
    m_unresponsive = false;
    m_questionTime->start(questionTime(purpose));
    m_host.askDocument([this, question] { onAnswered(question); });
}

void PageLoad::onAnswered(quint64 question)
{
    if (question != m_questions || m_question == Question::none)
        return;
    m_questionTime->stop();
    const Question purpose = std::exchange(m_question, Question::none);
    const bool silent = std::exchange(m_unresponsive, false);
    if (purpose == Question::leadOn) {
        startAsked();
    } else if (purpose == Question::verdict && waiting()) {
        giveUp(false);
    } else if (purpose == Question::probe && silent && notResponding()) {
        // the page answers again: our message that it does not goes by itself
        m_message = false;
        m_host.hideMessage();
        m_host.changed();
    }
}

void PageLoad::onQuestionTime()
{
    if (m_question == Question::none)
        return;
    // a box of the page's script holds the document: the user is reading it; asked again once it went
    if (m_host.scriptBoxOpen()) {
        m_questionTime->start(questionTime(m_question));
        return;
    }
    if (m_question == Question::probe) {
        // The page at rest did not answer the user's press in its time: it may be busy, or hang.
        // It is kept (no renderer is ended on a clock), its question still out, and our message
        // says that it is not responding, with Wait, Retry and the ways out; the page's answer
        // takes the message away. A wait or a message of another kind has its own say.
        if (waiting() || m_message || !m_host.pageShown()) {
            endQuestion();
            return;
        }
        m_unresponsive = true;
        qCDebug(lcLoad).noquote() << "onRunTimeError the page does not answer the user";
        show(LoadFailure{LoadFailure::Kind::notResponding}, m_host.shownUrl());
        m_host.changed();
        return;
    }
    const Question purpose = std::exchange(m_question, Question::none);
    ++m_questions; // a late answer answers nothing
    qCDebug(lcLoad).noquote() << "onRunTimeError the page's document does not answer";
    switch (purpose) {
    case Question::verdict:
        if (waiting())
            giveUp(true);
        return;
    case Question::leadOn:
        // its script never ends: its renderer is ended, and the load goes on in a new one
        if (!endRenderer())
            startAsked();
        m_host.changed();
        return;
    case Question::probe:
    case Question::none:
        return;
    }
}

void PageLoad::giveUp(bool documentSilent)
{
    // Where the server answered and only the document's word is awaited, or the load asked for
    // never started, the page itself gave none: it stopped working, whatever the connection.
    const bool serverLate = loadUnderWay() && !documentSilent;
    const bool askedOnly = !loadUnderWay() && !m_host.awaitingDocument() && m_askedState != Asked::none;
    const LoadFailure failure{serverLate ? LoadFailure::Kind::noAnswer : LoadFailure::Kind::pageStopped};
    qCDebug(lcLoad).noquote() << "onLoadError no answer" << (serverLate ? "from the server" : "from the page");
    endQuestion();
    // Nothing of the page answers: its renderer is ended, before our message reads its ways, so
    // that none of them leads to the page that went, and Retry and the way back lead on at once.
    // A renderer ended here whose end never came in the wait's whole time is not waited for again.
    m_rendererEnding = false;
    if (documentSilent)
        endRenderer();
    if (askedOnly) {
        // the message stands for the load asked for, which Retry asks again
        const bool started = m_askedState == Asked::started;
        const QUrl target = m_askedTarget;
        dropAsked();
        if (started)
            m_host.stopNavigation(false);
        show(failure, target, true);
    } else {
        forgetAsked();
        m_loading = false;
        m_noAnswer->stop();
        if (m_message) {
            // Retry's load got no answer either: the message stays, saying so now
            m_host.stopNavigation(false);
            show(failure, m_failedAddress);
        } else {
            m_host.stopNavigation(true);
            show(failure, m_host.shownAddress());
        }
    }
    m_host.changed();
}

void PageLoad::startAsked()
{
    if (m_askedState != Asked::asking)
        return;
    m_askedState = Asked::started;
    m_host.changed();
    const auto load = m_asked;
    load();
}

void PageLoad::forgetAsked()
{
    // a load asked for that never went out leaves the page's settings for it behind
    if (m_askedState == Asked::asking)
        m_host.askedDropped();
    m_askedState = Asked::none;
}

void PageLoad::dropAsked()
{
    if (m_askedState == Asked::none)
        return;
    m_askedState = Asked::none;
    endQuestion();
    m_host.askedDropped();
    endWaitWhereOver();
    m_host.changed();
}

void PageLoad::endQuestion()
{
    if (m_question == Question::none)
        return;
    m_question = Question::none;
    m_unresponsive = false;
    ++m_questions; // its answer answers nothing
    m_questionTime->stop();
}

bool PageLoad::endRenderer()
{
    if (!m_host.endRenderer())
        return false;
    m_rendererEnding = true;
    return true;
}

void PageLoad::show(const LoadFailure& failure, const QUrl& address, bool forAsked)
{
    m_failure = failure;
    m_failedAddress = address;
    m_message = true;
    m_askedFailed = forAsked;
    // a message of another kind takes the place of the page: the press's question answers nothing now
    if (m_question == Question::probe && failure.kind != LoadFailure::Kind::notResponding)
        endQuestion();
    m_host.showMessage(failure, address);
}

void PageLoad::hide()
{
    if (!m_message)
        return;
    // the page that was not responding gave way to another, or answered: its question is over
    if (m_failure.kind == LoadFailure::Kind::notResponding)
        endQuestion();
    m_message = false;
    m_askedFailed = false;
    m_host.hideMessage();
}

} // namespace webview_flow
