// Login with a PIN (retry counter, lock and delay), login with a token or an
// authorisation code, and the PIN change.
#include "server.h"

#include <algorithm>

#include "auth_events_generated.h"
#include "core_events_generated.h"
#include "dispatcher.h"
#include "pin_hash.h"
#include "server_replies.h"
#include "server_support.h"

namespace stand_in {

using namespace replies;

namespace {

// The count stops at the reader's bound: a state read with that many (the lock policy is
// below it) locks the user at the next wrong PIN and must still read back.
void countWrongPin(StoredUser& user)
{
    user.failures = std::min(user.failures + 1, kMostFailures);
}

} // namespace

std::vector<Outgoing> Server::login(const Request& request)
{
    std::vector<Outgoing> answers;
    const auto* event = verifiedRoot<qv::LoginEvent>(request);
    if (event == nullptr) {
        answers.push_back(loginResult(status::invalidParameter, "", "", 0, 0, false));
        return answers;
    }
    const std::string tenant = event->userIdentifier() != nullptr ? str(event->userIdentifier()->tenantId()) : "";
    const std::string user = event->userIdentifier() != nullptr ? str(event->userIdentifier()->userId()) : "";
    StoredUser* stored = m_state.findUser(tenant, user);
    if (!m_startError.empty()) {
        answers.push_back(loginResult(status::internalError, tenant, user, 0, 0, false));
        return answers;
    }
    if (stored == nullptr || stored->pinHash.empty()) {
        answers.push_back(loginResult(status::invalidUserId, tenant, user, 0, 0, false));
        return answers;
    }
    const int32_t maxAttempts = m_state.policy.maxAttempts;
    if (stored->locked) {
        answers.push_back(loginResult(status::lockedUser, tenant, user, 0, 0, true));
        return answers;
    }
    const int64_t time = now();
    if (stored->lockedUntil > time) {
        answers.push_back(loginResult(status::temporaryLocked, tenant, user, maxAttempts - stored->failures,
                                      static_cast<int32_t>(stored->lockedUntil - time), false));
        return answers;
    }
    const std::string pin = joined(event->pinCharacters()).empty() ? str(event->pin()) : joined(event->pinCharacters());
    if (pinMatches(stored->pinHash, pin)) {
        stored->failures = 0;
        stored->lockedUntil = 0;
        if (updateOffer() == status::updateNecessary) {
            save();
            answers.push_back(loginResult(status::updateNecessary, tenant, user, maxAttempts, 0, false));
            return answers;
        }
        m_session = Identity{tenant, user, stored->email, stored->givenName, stored->familyName};
        latestFirst(tenant, user);
        save();
        answers.push_back(loginResult(updateOffer() == status::updateAvailable ? status::updateAvailable : status::ok,
                                      tenant, user, maxAttempts, 0, false));
        return answers;
    }
    countWrongPin(*stored);
    const int32_t remaining = maxAttempts - stored->failures;
    if (remaining <= 0) {
        stored->locked = true;
        save();
        log("user " + tenant + "/" + user + " is locked after too many wrong PINs");
        answers.push_back(loginResult(status::lockedUser, tenant, user, 0, 0, true));
        return answers;
    }
    if (m_state.policy.lockAfter > 0 && stored->failures % m_state.policy.lockAfter == 0) {
        stored->lockedUntil = time + m_state.policy.lockSeconds;
        save();
        answers.push_back(
            loginResult(status::temporaryLocked, tenant, user, remaining, m_state.policy.lockSeconds, false));
        return answers;
    }
    save();
    answers.push_back(loginResult(status::invalidPin, tenant, user, remaining, 0, false));
    return answers;
}

std::vector<Outgoing> Server::loginWithToken(const Request& request)
{
    std::vector<Outgoing> answers;
    const auto* event = verifiedRoot<qv::LoginWithTokenEvent>(request);
    const std::string tenant =
        event != nullptr && event->userIdentifier() != nullptr ? str(event->userIdentifier()->tenantId()) : "";
    const std::string user =
        event != nullptr && event->userIdentifier() != nullptr ? str(event->userIdentifier()->userId()) : "";
    const std::string token = event != nullptr ? str(event->token()) : "";
    const std::string code = event != nullptr ? str(event->authorisationCode()) : "";
    StoredUser* stored = m_state.findUser(tenant, user);
    if (stored == nullptr) {
        answers.push_back(loginResult(status::invalidUserId, tenant, user, 0, 0, false));
    } else if (stored->locked) {
        answers.push_back(loginResult(status::lockedUser, tenant, user, 0, 0, true));
    } else if (stored->token.empty()
               || (token.empty() ? !acceptsIdentityCode(tenant, user, code)
                                 : !sameSecret(token, stored->token))) {
        answers.push_back(loginResult(status::invalidToken, tenant, user, 0, 0, false));
    } else {
        m_session = Identity{tenant, user, stored->email, stored->givenName, stored->familyName};
        latestFirst(tenant, user);
        save();
        // the one-time password that opens the bank's web dashboard
        answers.push_back(loginResult(status::ok, tenant, user, 0, 0, false, randomDigits(8)));
    }
    return answers;
}

// The identity server registers each code it issues (issue-auth-code): a token login's code
// opens only the account it was issued for, once; there is no code that the stand-in takes
// on trust, nor one that a server-driven sign-in was issued.
bool Server::acceptsIdentityCode(const std::string& tenant, const std::string& user, const std::string& code)
{
    return !code.empty() && m_authCodes.redeemFor(code, tenant, user, now());
}

std::vector<Outgoing> Server::changePin(const Request& request)
{
    std::vector<Outgoing> answers;
    if (request.eventId == number(qv::EventId::StartChangePinEvent)) {
        m_dialogue = Dialogue::changePin;
        answers.push_back(eventMessage(minimalEvent(number(qv::EventId::StartSetNewPinEvent))));
        return answers;
    }
    const auto result = [&](int32_t statusNumber, int32_t remaining) {
        answers.push_back(changePinResult(statusNumber, remaining));
        return std::move(answers);
    };
    const auto* event = verifiedRoot<qv::ProvideSetNewPinEvent>(request);
    const bool inDialogue = m_dialogue == Dialogue::changePin;
    m_dialogue = Dialogue::none;
    if (event == nullptr)
        return result(status::invalidParameter, 0);
    if (!inDialogue)
        return result(status::invalidState, 0);
    if (!m_session)
        return result(status::loginRequired, 0);
    StoredUser* stored = m_state.findUser(m_session->tenant, m_session->user);
    if (stored == nullptr || stored->pinHash.empty())
        return result(status::invalidUserId, 0);
    if (stored->locked)
        return result(status::lockedUser, 0);
    const std::string current = joined(event->currentPinCharacters()).empty() ? str(event->currentPin())
                                                                             : joined(event->currentPinCharacters());
    const std::string next =
        joined(event->newPinCharacters()).empty() ? str(event->newPin()) : joined(event->newPinCharacters());
    const int32_t maxAttempts = m_state.policy.maxAttempts;
    if (!pinMatches(stored->pinHash, current)) {
        countWrongPin(*stored);
        const int32_t remaining = maxAttempts - stored->failures;
        if (remaining <= 0) {
            stored->locked = true;
            m_session.reset();
            save();
            return result(status::lockedUser, 0);
        }
        save();
        return result(status::invalidPin, remaining);
    }
    if (next.empty())
        return result(status::invalidParameter, maxAttempts - stored->failures);
    stored->pinHash = hashPin(next);
    stored->failures = 0;
    save();
    log("the PIN of " + stored->tenant + "/" + stored->user + " was changed");
    return result(status::ok, maxAttempts);
}

} // namespace stand_in
