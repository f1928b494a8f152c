// The control channel's commands and the scenario steps that run them: what a test or
// the command-line tool asks of a running server.
#include "server.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "server_replies.h"
#include "server_support.h"
#include "state_commands.h"

namespace stand_in {

using namespace replies;

namespace {

using Json = nlohmann::json;

// Gives the time lock as seconds left: with lockedUntil at 1030 and now at 1000 it is 30, and once
// the time has passed it is 0. The locked flag is separate and has no end time.
Json userJson(const StoredUser& user, int64_t now)
{
    return Json{{"tenant", user.tenant},
                {"user", user.user},
                {"kind", user.pinHash.empty() ? "token" : "pin"},
                {"failures", user.failures},
                {"lockSeconds", user.lockedUntil > now ? user.lockedUntil - now : 0},
                {"locked", user.locked}};
}

} // namespace

void Server::setSteps(std::vector<ScenarioStep> steps)
{
    m_steps = std::move(steps);
    // Steps without an event id carry 0 in "after", so this call runs them at once and leaves the
    // others waiting.
    afterRequest(0);
}

void Server::afterRequest(int32_t eventId)
{
    if (m_steps.empty())
        return;
    std::vector<ScenarioStep> due;
    // Due steps are taken out of the list before the first one runs. That way a step runs only
    // once, and m_steps is not being walked while control() is at work.
    std::erase_if(m_steps, [&](ScenarioStep& step) {
        if (step.after != eventId)
            return false;
        due.push_back(std::move(step));
        return true;
    });
    for (const auto& step : due) {
        const std::string outcome = control(step.command);
        // Success is recognised by the start of the reply text, so this depends on reply() writing
        // "ok" as the first key and without spaces. A change to that layout would log good steps
        // as failed.
        if (outcome.rfind("{\"ok\":true", 0) != 0)
            log("the scenario step " + step.command.name + " failed: " + outcome);
    }
}

// Tries the command names one after another; each branch returns its own reply, and an unknown
// name reaches the refusal at the end. The branches that change the stored state here first check
// for a start error and finish with save().
std::string Server::control(const ControlCommand& command)
{
    const std::string& name = command.name;
    // True when the server is in its start-error state. Changes are then refused, since save()
    // would not write them.
    const auto needsState = [&]() { return !m_startError.empty(); };
    if (name == "status") {
        Json transaction = nullptr;
        if (m_transaction) {
            // A deadline that has already passed shows as 0 seconds, not as a negative number.
            transaction = Json{{"kind", m_transaction->displayMessage ? "display-message" : "transaction"},
                               {"started", m_transaction->started},
                               {"secondsLeft", std::max<int64_t>(m_transaction->deadline - now(), 0)}};
        }
        return reply(Json{{"folder", m_folder ? m_folder->string() : ""},
                          {"startError", m_startError},
                          {"users", m_state.users.size()},
                          {"session", m_session ? m_session->tenant + "/" + m_session->user : ""},
                          {"transaction", transaction},
                          {"connection", m_connectionState},
                          {"loginTransactionNonce", m_lastNonce}});
    }
    if (name == "list-users") {
        Json users = Json::array();
        for (const auto& user : m_state.users)
            users.push_back(userJson(user, now()));
        return reply(users);
    }
    if (name == "list-contracts") {
        Json contracts = Json::array();
        std::vector<const Contract*> open;
        for (const auto& contract : m_state.contracts)
            open.push_back(&contract);
        for (const auto& contract : m_demoContracts) {
            // Comparing addresses keeps just the letter that an activation would use now. Spent
            // letters drop out, and so do those hidden by an issued contract or by an earlier open
            // letter for the same user.
            if (contractFor(contract.tenant, contract.user) == &contract)
                open.push_back(&contract);
        }
        for (const auto* contract : open) {
            contracts.push_back(Json{{"tenant", contract->tenant},
                                     {"user", contract->user},
                                     {"code", contract->code},
                                     {"expires", contract->expires},
                                     {"token", !contract->token.empty()}});
        }
        return reply(contracts);
    }
    if (name == "issue-code") {
        if (needsState())
            return refusal(m_startError);
        Contract contract;
        contract.tenant = command.text("tenant");
        contract.user = command.text("user");
        contract.code = command.text("code", randomDigits(6));
        contract.token = command.text("token");
        contract.email = command.text("email");
        const int64_t expiresIn = command.number("expires-in", 86400);
        if (contract.tenant.empty() || contract.user.empty() || contract.code.empty())
            return refusal("the tenant, the user and the code must not be empty");
        // The upper limit keeps a huge number from overflowing the sum on the next step.
        if (expiresIn < 0 || expiresIn > (int64_t{1} << 40))
            return refusal("\"expires-in\" is out of range");
        // 0 stands for a contract that does not expire. Otherwise the lifetime counts from the
        // server's clock: 60 at 1000 gives 1060.
        contract.expires = expiresIn == 0 ? 0 : now() + expiresIn;
        if (m_state.findUser(contract.tenant, contract.user) != nullptr)
            return refusal("the user " + contract.tenant + "/" + contract.user + " is already activated");
        // A new contract replaces the open one of the same user, so the old code stops working as
        // soon as the new one is issued.
        std::erase_if(m_state.contracts, [&](const Contract& open) {
            return open.tenant == contract.tenant && open.user == contract.user;
        });
        m_state.contracts.push_back(contract);
        save();
        return reply(Json{{"tenant", contract.tenant},
                          {"user", contract.user},
                          {"code", contract.code},
                          {"expires", contract.expires}});
    }
    if (name == "issue-auth-code") {
        // These codes live in m_authCodes and not in the stored state, so the branch works in the
        // start-error state too and has nothing to save.
        const AuthCodeOutcome outcome = issueAuthCode(m_authCodes, command, randomText(16), now());
        if (!outcome.refusal.empty())
            return refusal(outcome.refusal);
        return reply(Json{{"code", outcome.code}});
    }
    if (name == "push-transaction" || name == "push-message")
        return pushTransaction(command);
    if (name == "push-unsupported") {
        m_engine.post(banner(1, 0));
        return reply(nullptr);
    }
    if (name == "confirm" || name == "decline" || name == "expire") {
        // A display message does not count as a transaction, so these three commands are refused
        // while only a message is pending.
        if (!m_transaction || m_transaction->displayMessage)
            return refusal("no transaction is pending");
        endTransaction(name == "confirm" ? status::ok
                                         : (name == "decline" ? status::userCancel : status::userConfirmationTimeout));
        return reply(nullptr);
    }
    if (name == "drop") {
        m_connectionState = 2;
        m_engine.post(connectionEvent(2));
        // The connection event is posted before the transaction is ended with connectionLost. A
        // display message gets no such end; the reset below just discards it.
        if (m_transaction && !m_transaction->displayMessage)
            endTransaction(status::connectionLost);
        m_transaction.reset();
        return reply(nullptr);
    }
    if (name == "connection") {
        const int64_t state = command.number("state");
        if (state < -1 || state > 7)
            return refusal("the connection state must lie between -1 and 7");
        m_connectionState = static_cast<int32_t>(state);
        m_engine.post(connectionEvent(m_connectionState));
        return reply(nullptr);
    }
    if (name == "runtime-error") {
        // Kept in 64 bits until the range is checked, so a code such as 3000000000 is accepted and
        // the later cast loses nothing.
        const int64_t code = command.number("code");
        if (code < 0 || code > UINT32_MAX)
            return refusal("the error code must lie between 0 and 4294967295");
        m_engine.post(runtimeError(command.text("message", "runtime error"), static_cast<uint32_t>(code)));
        return reply(nullptr);
    }
    if (name == "login-prompt") {
        // The prompt asks for a new login, so the current session ends first.
        m_session.reset();
        m_engine.post(startLogin(userList()));
        return reply(nullptr);
    }
    if (name == "lock-user" || name == "unlock-user") {
        if (needsState())
            return refusal(m_startError);
        StoredUser* user = m_state.findUser(command.text("tenant"), command.text("user"));
        if (user == nullptr)
            return refusal("no such user");
        user->locked = name == "lock-user";
        // Unlocking also clears the failure count and the time lock; otherwise the user could
        // remain shut out by an earlier series of wrong PINs.
        if (!user->locked) {
            user->failures = 0;
            user->lockedUntil = 0;
        }
        // Locking signs the user out if the session is theirs and leaves another user's session
        // alone.
        if (user->locked && m_session && m_session->tenant == user->tenant && m_session->user == user->user)
            m_session.reset();
        save();
        return reply(userJson(*user, now()));
    }
    if (changesStateOnly(name)) {
        if (needsState())
            return refusal(m_startError);
        const StateCommandOutcome outcome = applyStateCommand(m_state, command);
        // A refusal returns before save(), so a refused command writes nothing to the file.
        if (!outcome.refusal.empty())
            return refusal(outcome.refusal);
        save();
        return reply(outcome.result);
    }
    if (name == "reset") {
        if (needsState())
            return refusal(m_startError + "; move the file away to start afresh");
        // The list of used contracts goes with the rest, so the demo letters are open again.
        // Session, transaction and authorisation codes are held outside the state and must be
        // cleared separately, or they would refer to users that no longer exist.
        m_state = ServerState{};
        m_session.reset();
        m_transaction.reset();
        m_authCodes.clear();
        save();
        log("the state was reset");
        return reply(nullptr);
    }
    return refusal("unknown command \"" + name + "\"");
}

} // namespace stand_in
