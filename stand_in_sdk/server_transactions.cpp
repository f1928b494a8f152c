// Transactions and display messages: the banner a push raises, the request the
// application then fetches, the user's answer, the end event and the time-out.
#include "server.h"

#include <algorithm>
#include <chrono>

#include "core_events_generated.h"
#include "dispatcher.h"
#include "server_replies.h"
#include "server_support.h"
#include "transaction_events_generated.h"
#include "transaction_texts.h"

namespace stand_in {

using namespace replies;

// Answers the fetch that follows a banner. The kind asked for must match the kind that is pending,
// otherwise the list stays empty and the pending entry is left alone. A transaction stays pending
// after the fetch, until it is answered, ended or timed out.
std::vector<Outgoing> Server::transactionStart(bool displayMessage)
{
    std::vector<Outgoing> answers;
    if (!m_transaction || m_transaction->displayMessage != displayMessage)
        return answers; // nothing waits: the banner was ended meanwhile
    if (displayMessage) {
        answers.push_back(replies::displayMessage(m_transaction->text));
        m_transaction.reset(); // a display message needs no answer
        return answers;
    }
    m_transaction->started = true;
    // The request carries the time that is left, not the full time-out: pushed with 120 seconds
    // and fetched 5 seconds later, it says 115. A deadline already past gives 0 rather than a
    // negative number.
    answers.push_back(confirmationRequest(m_transaction->text,
                                          static_cast<int32_t>(std::max<int64_t>(m_transaction->deadline - now(), 0))));
    return answers;
}

// Reports first whether the answer was taken, then how the transaction ended. A refused answer
// gets only the first event and leaves the pending entry as it was.
std::vector<Outgoing> Server::transactionAnswer(const Request& request)
{
    std::vector<Outgoing> answers;
    const auto* event = verifiedRoot<qv::DisplayConfirmationEvent>(request);
    const bool pending = m_transaction && !m_transaction->displayMessage;
    // An event that cannot be read is reported before the state is looked at. A pending display
    // message counts as nothing to answer. Past the check below, both event and m_transaction are
    // therefore set.
    const int32_t result = event == nullptr ? status::invalidParameter : (pending ? status::ok : status::invalidState);
    answers.push_back(displayConfirmationResult(result));
    if (result != status::ok)
        return answers;
    // A confirmation type other than 0 or 1 keeps this value, so the transaction ends as timed
    // out.
    int32_t endStatus = status::userConfirmationTimeout;
    switch (static_cast<int32_t>(event->confirmationType())) {
    case 0:
        log("the transaction was accepted");
        endStatus = status::ok;
        break;
    case 1:
        log("the transaction was declined");
        endStatus = status::userCancel;
        break;
    default:
        break;
    }
    // The copy keeps lostFirst and answerDelay readable after the reset. Because the reset comes
    // before a delayed end event, a new push is accepted during the delay, and the expiry timer
    // finds nothing left to end.
    const PendingTransaction answered = *m_transaction;
    m_transaction.reset();
    // This end event goes ahead of the real one, so the application sees two for one transaction.
    if (answered.lostFirst)
        answers.push_back(transactionEnd(status::connectionLost));
    if (answered.answerDelay > 0)
        m_engine.schedule(std::chrono::seconds(answered.answerDelay),
                          [this, endStatus] { m_engine.post(transactionEnd(endStatus)); });
    else
        answers.push_back(transactionEnd(endStatus));
    return answers;
}

void Server::endTransaction(int32_t statusNumber)
{
    m_transaction.reset();
    m_engine.post(transactionEnd(statusNumber));
}

// Needs m_transaction to be set, as it reads the serial and the time-out from it.
void Server::scheduleExpiry()
{
    const uint64_t serial = m_transaction->serial;
    const auto delay = std::chrono::seconds(std::max<int64_t>(m_transaction->timeout, 0));
    m_engine.schedule(delay, [this, serial] {
        // Timers are not cancelled when a transaction ends early. If number 1 is answered and
        // number 2 is pending when the timer of 1 fires, the serials differ and 2 is left alone.
        if (m_transaction && m_transaction->serial == serial) {
            const bool displayMessage = m_transaction->displayMessage;
            m_transaction.reset();
            // A display message runs out silently; only a transaction gets an end event.
            if (!displayMessage)
                m_engine.post(transactionEnd(status::userConfirmationTimeout));
        }
    });
}

std::string Server::pushTransaction(const ControlCommand& command)
{
    if (m_transaction)
        return refusal("a transaction or display message is already pending; end it first");
    PendingTransaction transaction;
    // The number is used up even if the command is refused further down, so ids can skip values
    // but do not repeat within one run of the counter.
    transaction.serial = ++m_transactionSerial;
    const std::string id = "stand-in-" + std::to_string(transaction.serial);
    if (command.name == "push-message") {
        transaction.displayMessage = true;
        transaction.timeout = command.number("timeout", 60);
        transaction.text = command.has("text")
                               ? command.text("text")
                               : displayMessageText(command.text("title", "Login request"),
                                                    command.text("nonce", randomText(8)),
                                                    command.text("instruction", "Confirm the login on your computer"),
                                                    transaction.timeout);
    } else {
        const std::string format = command.text("format", "old");
        // The sample is looked up even when the command brings its own text, so an unknown format
        // is refused in both cases.
        const auto sample = sampleTransaction(format, id);
        if (!sample)
            return refusal("unknown transaction format \"" + format + "\" (old, new or plain)");
        transaction.timeout = command.number("timeout", 120);
        transaction.text = command.has("text") ? command.text("text") : *sample;
        transaction.answerDelay = command.number("answer-delay", 0);
        transaction.lostFirst = command.number("lost-first", 0) != 0;
        if (transaction.answerDelay < 0 || transaction.answerDelay > 3600)
            return refusal("the answer delay must lie between 0 and 3600 seconds");
    }
    if (transaction.timeout <= 0 || transaction.timeout > 86400)
        return refusal("the time-out must lie between 1 and 86400 seconds");
    transaction.deadline = now() + transaction.timeout;
    // All refusals lie above this line, so a refused command leaves nothing pending.
    // scheduleExpiry reads m_transaction and must come after the assignment.
    m_transaction = transaction;
    scheduleExpiry();
    m_engine.post(banner(transaction.displayMessage ? 0 : 2, transaction.timeout));
    log(std::string("pushed a ") + (transaction.displayMessage ? "display message" : "transaction"));
    return reply(nlohmann::json{{"id", id}, {"timeout", transaction.timeout}});
}

} // namespace stand_in
