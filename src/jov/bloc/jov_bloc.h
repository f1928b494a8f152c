#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bloc/bloc.h"
#include "bloc/clock.h"
#include "jov/bloc/jov_events.h"
#include "jov/bloc/jov_sdk.h"
#include "jov/bloc/jov_states.h"

namespace jov {

class TransactionJsonParser;

// The state of the transaction holder, boxed so that the holder delivers every emission
// (the box has no equality, so a repeated state still reaches the presentation).
struct JovStateBox
{
    JovState value;
};

// The state holder of transaction confirmation, one for the whole run. It counts the
// banners the SDK pushes, starts the pending one while a signed-in page is open,
// parses the text of a started transaction, sends the user's answer and turns the end
// event into an outcome 500 ms later. The outcome shown is the bank's: after the user's
// answer no countdown decides, and a lost connection or an unknown outcome stays
// replaceable by the transaction's real end. Lives on the UI thread.
class JovBloc : public bloc::Bloc<JovEvent, JovStateBox>
{
public:
    static constexpr std::chrono::milliseconds kOutcomeDelay{500};
    // How long after the transaction's own time-out an answered transaction waits for
    // the bank's end before its outcome is shown as unknown. Generous: the SDK's end
    // normally follows the answer within seconds.
    static constexpr std::chrono::seconds kBankAnswerLimit{120};

    // bringToFront raises the application window; it is not awaited.
    JovBloc(JovSdk& sdk, TransactionJsonParser& parser, bloc::Clock& clock, std::function<void()> bringToFront,
            QObject* parent = nullptr);
    ~JovBloc() override;

    // Stops the streams, unregisters the listener, clears the parser; no event is taken after.
    void closeHolder();

    const JovState& current() const { return state().value; }
    int64_t pendingCount() const { return m_pendingCount; }
    bool isOpen() const { return m_isOpen; }
    bool isActive() const { return m_isActive; }

protected:
    void onEvent(JovEvent event) override;

private:
    // The four stream callbacks.
    void onJovReceived(const TransactionModel& model);
    void onJovResult(TransactionResult result);
    void onTriggerRequest(JovBannerType banner);
    void onDisplayMessageEventReceived(const DisplayMessageModel& model);

    // What the user is shown at the end of a transaction. A lost connection and an
    // unknown outcome are provisional: the transaction's real end replaces them.
    enum class Outcome { approved, failed, timedOut, connectionLost, unknown };
    static Outcome outcomeOf(TransactionResult result);
    static bool isProvisional(Outcome outcome)
    {
        return outcome == Outcome::connectionLost || outcome == Outcome::unknown;
    }

    void checkAndStartTransaction(JovBannerType banner);
    void respond(RequestType type);
    void onAnswerLimit();
    void showOutcome(Outcome outcome);
    // Closing a display message: shows again what it covered. False when nothing is to be
    // shown again and the holder goes on as after any finished item.
    bool resumeAfterMessage();
    void emitOutcome(Outcome outcome);
    void setState(JovState next) { emit_(JovStateBox{std::move(next)}); }

    JovSdk& m_sdk;
    TransactionJsonParser& m_parser;
    bloc::Clock& m_clock;
    std::function<void()> m_bringToFront;
    JovEventStreams m_listener;
    std::vector<std::unique_ptr<bloc::Timer>> m_outcomeTimers;
    std::unique_ptr<bloc::Timer> m_answerLimit; // an answered transaction waiting for its end

    std::optional<std::string> m_currentText;
    int64_t m_pendingCount = 0;
    bool m_isOpen = false;
    bool m_isActive = false;

    // Bookkeeping that keeps one outcome per transaction and the count honest.
    bool m_signedInPageOpen = false; // as the signed-in pages last reported
    bool m_running = false;          // started (or shown) and its final end event not yet here
    bool m_answerAwaited = false;    // a transaction is shown and not yet answered
    bool m_outcomeShown = false;     // the current transaction's final outcome has been shown
    int m_lateEndsToIgnore = 0;      // a second end event still due from a transaction that ended
    uint64_t m_transactionSerial = 0; // which shown transaction a delayed outcome belongs to
    uint64_t m_endSerial = 0;         // end events so far: a later one supersedes a lost connection
    std::chrono::milliseconds m_transactionDeadline{0}; // the shown transaction's own time-out, monotonic

    // A display message replaces whatever panel is open. What it covered is shown again
    // when it closes, so a transaction on screen is neither lost nor shown twice, and the
    // message's close does not start the next transaction over a running one.
    struct ShownTransaction
    {
        TransactionModel model;
        std::chrono::milliseconds shownAt{0}; // on the monotonic clock
    };
    std::optional<ShownTransaction> m_onScreen;        // a transaction panel, until its outcome
    std::optional<Outcome> m_outcomeOnScreen;           // a result not yet closed by the user
    bool m_messageShown = false;                        // a display message is on screen
    bool m_messageCovers = false;                       // ... over a transaction or its result
};

} // namespace jov
