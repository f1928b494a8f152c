#include "jov/bloc/jov_bloc.h"

#include "common/overloaded.h"

#include <algorithm>

#include "jov/utils/debug_log.h"
#include "jov/utils/transaction_json_parser.h"

namespace jov {

JovBloc::JovBloc(JovSdk& sdk, TransactionJsonParser& parser, bloc::Clock& clock,
                 std::function<void()> bringToFront, QObject* parent)
    : Bloc(JovStateBox{JovInitial{}}, parent)
    , m_sdk(sdk)
    , m_parser(parser)
    , m_clock(clock)
    , m_bringToFront(std::move(bringToFront))
    , m_answerLimit(clock.createTimer())
{
    connect(m_answerLimit.get(), &bloc::Timer::timeout, this, &JovBloc::onAnswerLimit);
    m_sdk.addListener(m_listener);
    connect(&m_listener, &JovEventStreams::transactionRequested, this, &JovBloc::onJovReceived);
    connect(&m_listener, &JovEventStreams::transactionEnded, this, &JovBloc::onJovResult);
    connect(&m_listener, &JovEventStreams::bannerArrived, this, &JovBloc::onTriggerRequest);
    connect(&m_listener, &JovEventStreams::displayMessageArrived, this, &JovBloc::onDisplayMessageEventReceived);
}

JovBloc::~JovBloc()
{
    closeHolder();
}

void JovBloc::closeHolder()
{
    if (isClosed())
        return;
    m_listener.disconnect(this);
    m_sdk.removeListener(m_listener);
    m_outcomeTimers.clear();
    m_answerLimit->stop();
    m_parser.resetData();
    close();
}

void JovBloc::onJovReceived(const TransactionModel& model)
{
    debugLog("_onJovReceived: " + model.toString());
    if (m_bringToFront)
        m_bringToFront();
    add(ShowTransaction{model});
}

void JovBloc::onJovResult(TransactionResult result)
{
    if (!m_running) {
        if (m_lateEndsToIgnore > 0) {
            --m_lateEndsToIgnore; // a second end of a transaction that already ended
            return;
        }
        // A pending banner ended before it was started. The count never goes below 0.
        if (m_pendingCount > 0)
            --m_pendingCount;
        return;
    }
    // An end of the running transaction; its banner was counted off when it started. A
    // lost connection does not end it: the bank's answer may still come and then
    // replaces what the lost connection showed.
    const bool lost = result == TransactionResult::connectionLost;
    if (!lost)
        m_running = false;
    m_answerAwaited = false;
    m_answerLimit->stop();
    const uint64_t endSerial = ++m_endSerial;
    // isActive is read when the end event arrives, not when the outcome is shown.
    if (!m_isActive) {
        if (!lost)
            m_onScreen.reset(); // ended without an outcome to show
        return;
    }
    auto timer = m_clock.createTimer();
    bloc::Timer* raw = timer.get();
    connect(raw, &bloc::Timer::timeout, this, [this, raw, result, lost, endSerial, serial = m_transactionSerial] {
        // this timer's own timeout is running: retired, not deleted
        const auto own = std::find_if(m_outcomeTimers.begin(), m_outcomeTimers.end(),
                                      [raw](const auto& t) { return t.get() == raw; });
        if (own != m_outcomeTimers.end()) {
            bloc::retire(std::move(*own), *this);
            m_outcomeTimers.erase(own);
        }
        // Dropped when the user signed out meanwhile (never over the signed-out screen),
        // or when another transaction is already on screen.
        if (isClosed() || !m_signedInPageOpen || serial != m_transactionSerial)
            return;
        // A lost connection whose transaction ended for real meanwhile: that end shows.
        if (lost && endSerial != m_endSerial)
            return;
        showOutcome(outcomeOf(result));
    });
    m_outcomeTimers.push_back(std::move(timer));
    raw->start(kOutcomeDelay);
}

void JovBloc::onTriggerRequest(JovBannerType banner)
{
    if (banner == JovBannerType::displayMessage)
        m_isOpen = true;
    ++m_pendingCount;
    checkAndStartTransaction(banner);
}

void JovBloc::onDisplayMessageEventReceived(const DisplayMessageModel& model)
{
    add(ShowDisplayMessage{model});
}

void JovBloc::checkAndStartTransaction(JovBannerType banner)
{
    if (!m_isOpen || m_pendingCount <= 0)
        return;
    m_isOpen = false;
    --m_pendingCount;
    if (banner == JovBannerType::transaction) {
        m_running = true;
        m_lateEndsToIgnore = 0; // ends from now on belong to this transaction
    }
    m_sdk.startTransaction(banner);
}

void JovBloc::respond(RequestType type)
{
    // One answer per shown transaction: a second tap, or a tap with nothing shown,
    // sends nothing.
    if (!m_answerAwaited)
        return;
    m_answerAwaited = false;
    setState(TransactionResponseLoading{});
    m_sdk.triggerDisplayConfirmation({confirmationTypeOf(type), m_currentText});
    // From now on only the bank's end decides; the limit only ends the wait for it.
    const auto left = std::max(m_transactionDeadline - m_clock.monotonic(), std::chrono::milliseconds{0});
    m_answerLimit->start(left + kBankAnswerLimit);
}

void JovBloc::onAnswerLimit()
{
    if (isClosed() || !m_running || !m_isActive || !m_signedInPageOpen)
        return;
    showOutcome(Outcome::unknown);
}

JovBloc::Outcome JovBloc::outcomeOf(TransactionResult result)
{
    switch (result) {
    case TransactionResult::success:
        return Outcome::approved;
    case TransactionResult::failure:
        return Outcome::failed;
    case TransactionResult::timeOut:
        return Outcome::timedOut;
    case TransactionResult::connectionLost:
        return Outcome::connectionLost;
    }
    return Outcome::failed;
}

void JovBloc::showOutcome(Outcome outcome)
{
    if (m_outcomeShown)
        return; // this transaction already has its final outcome
    const bool provisional = isProvisional(outcome);
    if (!provisional)
        m_outcomeShown = true;
    m_onScreen.reset();
    m_outcomeOnScreen = outcome;
    if (m_messageShown && m_messageCovers) {
        // The display message over this transaction stays; the result follows when it
        // closes. isActive changes now, as the outcome is decided.
        if (!provisional)
            m_isActive = false;
        return;
    }
    emitOutcome(outcome);
}

bool JovBloc::resumeAfterMessage()
{
    m_messageShown = false;
    if (!std::exchange(m_messageCovers, false) || !m_signedInPageOpen)
        return false;
    if (m_outcomeOnScreen) {
        emitOutcome(*m_outcomeOnScreen);
        return true;
    }
    if (m_onScreen) {
        // The same transaction again, with the seconds it has left and its answer state.
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(m_clock.monotonic() - m_onScreen->shownAt);
        const auto remaining = std::max<int64_t>(0, int64_t{m_onScreen->model.timeout} - elapsed.count());
        const bool isParsed = m_parser.fetchAndParseJson(m_onScreen->model.text);
        setState(TransactionReceived{m_onScreen->model, isParsed, static_cast<int32_t>(remaining), !m_answerAwaited});
        return true;
    }
    // Started but not yet on screen: its confirmation request (or its end) is still due,
    // so the next one does not start.
    return m_running;
}

void JovBloc::emitOutcome(Outcome outcome)
{
    switch (outcome) {
    case Outcome::approved:
        m_isActive = false;
        setState(TransactionApproved{});
        break;
    case Outcome::failed:
        m_isActive = false;
        setState(TransactionFailed{});
        break;
    case Outcome::timedOut:
        m_isActive = false;
        setState(TransactionTimeout{});
        break;
    case Outcome::connectionLost:
        setState(TransactionConnectionLost{}); // isActive keeps its value: the real end may follow
        break;
    case Outcome::unknown:
        setState(TransactionOutcomeUnknown{}); // likewise
        break;
    }
}

void JovBloc::onEvent(JovEvent event)
{
    std::visit(
        common::Overloaded{
            [this](const SetOpenForTransactionEvent& e) {
                m_signedInPageOpen = e.isOpen;
                if (!e.isOpen) {
                    // nothing is shown again over the signed-out screen
                    m_outcomeOnScreen.reset();
                    m_onScreen.reset();
                }
                m_isOpen = e.isOpen;
                m_isActive = e.isOpen;
                checkAndStartTransaction(JovBannerType::transaction);
            },
            [this](const ShowTransaction& e) {
                const bool isParsed = m_parser.fetchAndParseJson(e.model.text);
                m_currentText = e.model.text;
                // A confirmation request the SDK sends on its own also counts as running.
                m_running = true;
                m_lateEndsToIgnore = 0;
                m_answerAwaited = true;
                m_outcomeShown = false;
                ++m_transactionSerial;
                m_onScreen = ShownTransaction{e.model, m_clock.monotonic()};
                m_transactionDeadline = m_clock.monotonic() + std::chrono::seconds(std::max(e.model.timeout, 0));
                m_answerLimit->stop();
                m_outcomeOnScreen.reset();
                m_messageShown = false; // the transaction replaces a display message
                m_messageCovers = false;
                setState(TransactionReceived{e.model, isParsed, e.model.timeout});
            },
            [this](const AcceptTransaction&) { respond(RequestType::ok); },
            [this](const DeclineTransaction&) { respond(RequestType::cancel); },
            [this](const EmitSuccess&) { showOutcome(Outcome::approved); },
            [this](const EmitFailure&) { showOutcome(Outcome::failed); },
            [this](const EmitTimeout&) {
                // The token panel's countdown ends only a transaction still waiting for the
                // user; once answered, the bank's end decides (or the limit gives up on it).
                if (!m_answerAwaited)
                    return;
                m_answerAwaited = false;
                showOutcome(Outcome::timedOut);
            },
            [this](const EmitConnectionLost&) { showOutcome(Outcome::connectionLost); },
            [this](const TransactionCompleted&) {
                if (m_messageShown && resumeAfterMessage())
                    return;
                m_outcomeOnScreen.reset();
                m_onScreen.reset();
                if (m_running) {
                    // The user left a transaction whose end event has not come yet (the
                    // panel's own countdown, a lost connection or the limit ended it on
                    // screen); when it comes it is not shown.
                    m_running = false;
                    m_answerAwaited = false;
                    m_answerLimit->stop();
                    m_lateEndsToIgnore = 1;
                }
                // Only a signed-in page takes the next transaction.
                m_isOpen = m_signedInPageOpen;
                m_isActive = m_signedInPageOpen;
                checkAndStartTransaction(JovBannerType::transaction);
            },
            [this](const ShowDisplayMessage& e) {
                // A second message replacing the first still covers what the first covered.
                m_messageCovers = m_messageCovers || m_onScreen || m_outcomeOnScreen || m_running;
                m_messageShown = true;
                setState(DisplayMessageReceived{e.model});
            },
        },
        event);
}

} // namespace jov
