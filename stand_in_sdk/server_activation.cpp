// Activation with a contract number and activation code, activation with a token, and the
// removal of a user, with the contracts (demo letters) they spend and reopen.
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

// Compares part by part from the left, and the first difference decides: 2.5 is not below 2.1.9,
// because 5 beats 1. Missing parts count as 0, so 2.1 is below 2.1.3. Equal versions are not
// below, and parts beyond the length of the minimum are ignored.
bool versionBelow(const std::vector<int32_t>& version, const std::vector<int32_t>& minimum)
{
    for (std::size_t i = 0; i < minimum.size(); ++i) {
        const int32_t have = i < version.size() ? version[i] : 0;
        if (have != minimum[i])
            return have < minimum[i];
    }
    return false;
}

} // namespace

// Runs its checks in a fixed order, and the first that fails decides the status. The state is not
// changed until all have passed, so a refused activation leaves the contract open for another try.
std::vector<Outgoing> Server::activate(const Request& request, bool addUser)
{
    std::vector<Outgoing> answers;
    // Both requests share their layout.
    const auto* event = addUser ? reinterpret_cast<const qv::ActivateEvent*>(verifiedRoot<qv::AddUserEvent>(request))
                                : verifiedRoot<qv::ActivateEvent>(request);
    if (event == nullptr) {
        answers.push_back(textMessage("The stand-in SDK cannot read the activation"));
        return answers;
    }
    // A missing identifier becomes two empty texts, which the check for empty fields refuses.
    const std::string tenant = event->userIdentifier() != nullptr ? str(event->userIdentifier()->tenantId()) : "";
    const std::string user = event->userIdentifier() != nullptr ? str(event->userIdentifier()->userId()) : "";
    const std::string code = str(event->activationCode());
    const std::string pin = str(event->pin());
    // The reason goes to the log only; the application gets just the status number. The call moves
    // the outer answer list out, so it must be the last thing activate does, as in "return
    // refuse(...)".
    const auto refuse = [&](int32_t statusNumber, const std::string& why) {
        log("activation of " + tenant + "/" + user + " refused: " + why);
        answers.push_back(loginResult(statusNumber, tenant, user, 0, 0, false));
        return std::move(answers);
    };
    if (!m_startError.empty())
        return refuse(status::internalError, m_startError);
    if (tenant.empty() || user.empty() || code.empty() || pin.empty())
        return refuse(status::invalidParameter, "an empty user, code or PIN");
    if (!m_state.minimumVersion.empty() && versionBelow(m_version, m_state.minimumVersion))
        return refuse(status::unknownVersion, "the application version is not approved");
    // Has to come before the contract lookup: an activated user whose contract is spent would
    // otherwise be reported as invalidUserId.
    if (m_state.findUser(tenant, user) != nullptr)
        return refuse(status::userIdAlreadyExists, "the user is already activated");
    const Contract* contract = contractFor(tenant, user);
    if (contract == nullptr)
        return refuse(status::invalidUserId, "no contract for the user");
    // A contract without a code, such as one that carries only a token, cannot be used this way.
    if (contract->code.empty() || !sameSecret(code, contract->code))
        return refuse(status::wrongCredentials, "wrong activation code");
    // An expiry of 0 means no limit. The end itself is already too late: a contract that expires
    // at 1000 is refused when now() is 1000.
    if (contract->expires != 0 && contract->expires <= now())
        return refuse(status::activationCodeExpired, "the activation code has expired");
    // Checked last, so only an otherwise correct activation gets this answer. The contract is not
    // spent, and the same code works once the update is no longer demanded.
    if (updateOffer() == status::updateNecessary)
        return refuse(status::updateNecessary, "an update is necessary first");

    StoredUser stored;
    stored.tenant = tenant;
    stored.user = user;
    stored.pinHash = hashPin(pin);
    // The contract's fields are copied before spendContract, which may erase the very element that
    // the pointer refers to.
    stored.email = contract->email;
    stored.givenName = contract->givenName;
    stored.familyName = contract->familyName;
    // Must be built before stored is moved into the user list.
    m_session = Identity{tenant, user, stored.email, stored.givenName, stored.familyName};
    spendContract(*contract);
    m_state.users.push_back(std::move(stored));
    latestFirst(tenant, user);
    // One save after both changes, so the written state holds the new user together with the spent
    // contract.
    save();
    log("activated " + tenant + "/" + user);
    // An available update is still a success: the user is stored and signed in, and only the
    // status differs from ok.
    answers.push_back(loginResult(updateOffer() == status::updateAvailable ? status::updateAvailable : status::ok,
                                  tenant, user, m_state.policy.maxAttempts, 0, false));
    return answers;
}

std::vector<Outgoing> Server::activateWithToken(const Request& request)
{
    std::vector<Outgoing> answers;
    const auto* event = verifiedRoot<qv::ProvideTokenAndUserIdEvent>(request);
    const std::string tenant =
        event != nullptr && event->userIdentifier() != nullptr ? str(event->userIdentifier()->tenantId()) : "";
    const std::string user =
        event != nullptr && event->userIdentifier() != nullptr ? str(event->userIdentifier()->userId()) : "";
    const std::string token = event != nullptr ? str(event->token()) : "";
    int32_t result = status::ok;
    // May be null. The chain below leaves the result at ok only for a contract that exists and has
    // a token, which is why the block after it uses the pointer unchecked.
    const Contract* contract = contractFor(tenant, user);
    if (!m_startError.empty())
        result = status::internalError;
    else if (m_state.findUser(tenant, user) != nullptr)
        result = status::userIdAlreadyExists;
    else if (contract == nullptr || contract->token.empty())
        result = status::invalidUserId;
    else if (!sameSecret(token, contract->token))
        result = status::invalidToken;
    else if (contract->expires != 0 && contract->expires <= now())
        result = status::activationCodeExpired;
    if (result == status::ok) {
        StoredUser stored;
        stored.tenant = tenant;
        stored.user = user;
        // The user keeps the token because the contract is about to be spent. No PIN hash is set,
        // which is how userJson tells a token user from a PIN user, and unlike activate this
        // starts no session.
        stored.token = contract->token;
        stored.email = contract->email;
        stored.givenName = contract->givenName;
        stored.familyName = contract->familyName;
        spendContract(*contract);
        m_state.users.push_back(std::move(stored));
        latestFirst(tenant, user);
        save();
        log("activated the token user " + tenant + "/" + user);
    }
    answers.push_back(activationResult(result));
    return answers;
}

std::vector<Outgoing> Server::deleteUser(const Request& request)
{
    std::vector<Outgoing> answers;
    if (request.eventId == number(qv::EventId::StartDeleteUserEvent)) {
        m_dialogue = Dialogue::deleteUser;
        answers.push_back(eventMessage(minimalEvent(number(qv::EventId::StartSetUserIdToDeleteEvent))));
        return answers;
    }
    const auto* event = verifiedRoot<qv::ProvideSetUserIdToDeleteEvent>(request);
    // Read before the dialogue is closed on the next line. A reply ends the dialogue whatever its
    // result, so another try needs a new start event.
    const bool inDialogue = m_dialogue == Dialogue::deleteUser;
    m_dialogue = Dialogue::none;
    int32_t result = status::ok;
    const std::string tenant =
        event != nullptr && event->userIdentifier() != nullptr ? str(event->userIdentifier()->tenantId()) : "";
    const std::string user =
        event != nullptr && event->userIdentifier() != nullptr ? str(event->userIdentifier()->userId()) : "";
    if (!m_startError.empty())
        result = status::internalError;
    else if (event == nullptr)
        result = status::invalidParameter;
    else if (!inDialogue)
        result = status::invalidState;
    else if (m_state.findUser(tenant, user) == nullptr)
        result = status::invalidUserId;
    if (result == status::ok) {
        std::erase_if(m_state.users, [&](const StoredUser& stored) { return stored.tenant == tenant && stored.user == user; });
        reopenDemoContracts(tenant, user);
        // Ends the session only if it belongs to the removed user; another user stays signed in.
        if (m_session && m_session->tenant == tenant && m_session->user == user)
            m_session.reset();
        save();
        log("removed " + tenant + "/" + user);
    }
    // The list is built after the removal and goes out with a failure as well, so the application
    // sees the current users either way.
    answers.push_back(deleteUserResult(result, userList()));
    return answers;
}

// Issued contracts take precedence over demo letters. The result points into one of the server's
// lists and is valid only until that list changes.
const Contract* Server::contractFor(const std::string& tenant, const std::string& user) const
{
    if (const auto* contract = m_state.findContract(tenant, user))
        return contract;
    for (const auto& contract : m_demoContracts) {
        if (contract.tenant != tenant || contract.user != user)
            continue;
        // The code is part of the key, so a letter is marked as used on its own: after
        // "bank/ann/111" is spent, a second letter for the same user with the code 222 is still
        // open.
        const std::string key = contract.tenant + "/" + contract.user + "/" + contract.code;
        if (std::find(m_state.usedContracts.begin(), m_state.usedContracts.end(), key) == m_state.usedContracts.end())
            return &contract;
    }
    return nullptr;
}

// The demo letters stand for a bank that sends a new letter when a user is removed from
// the device: the user's demo contract is open again (an expired one stays expired).
void Server::reopenDemoContracts(const std::string& tenant, const std::string& user)
{
    // The closing slash keeps similar names apart: "bank/ann/" does not match "bank/anna/111".
    const std::string prefix = tenant + "/" + user + "/";
    std::erase_if(m_state.usedContracts, [&](const std::string& used) { return used.rfind(prefix, 0) == 0; });
}

void Server::spendContract(const Contract& contract)
{
    m_state.usedContracts.push_back(contract.tenant + "/" + contract.user + "/" + contract.code);
    const Contract copy = contract; // the reference may point into the list below
    // Removes every open contract of the user. The predicate still runs while elements are being
    // shifted, so comparing with the reference could read an element that has already been
    // overwritten.
    std::erase_if(m_state.contracts,
                  [&](const Contract& open) { return open.tenant == copy.tenant && open.user == copy.user; });
}

} // namespace stand_in
