#include "server.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include <dlfcn.h>
#include <sys/stat.h>

#include <flatbuffers/flatbuffers.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include "auth_events_generated.h"
#include "control_channel.h"
#include "core_events_generated.h"
#include "data_events_generated.h"
#include "dispatcher.h"
#include "http_request.h"
#include "pin_hash.h"
#include "transaction_events_generated.h"
#include "transaction_texts.h"

namespace stand_in {

namespace {

using Json = nlohmann::json;

constexpr const char* kStateFileName = "stand-in-state.json";
constexpr const char* kContractFileName = "demo_contracts.json";

// Status numbers of the schema's StatusType that the server answers with.
namespace status {
constexpr int32_t ok = 0;
constexpr int32_t updateAvailable = 1;
constexpr int32_t userCancel = 3;
constexpr int32_t userConfirmationTimeout = 4;
constexpr int32_t invalidPin = 5;
constexpr int32_t unknownVersion = 6;
constexpr int32_t updateNecessary = 8;
constexpr int32_t wrongCredentials = 9;
constexpr int32_t internalError = 11;
constexpr int32_t activationCodeExpired = 12;
constexpr int32_t lockedUser = 14;
constexpr int32_t propertyNotExists = 15;
constexpr int32_t invalidState = 19;
constexpr int32_t invalidParameter = 20;
constexpr int32_t invalidUserId = 21;
constexpr int32_t userIdAlreadyExists = 22;
constexpr int32_t temporaryLocked = 27;
constexpr int32_t failed = 39;
constexpr int32_t loginRequired = 40;
constexpr int32_t invalidToken = 44;
constexpr int32_t connectionLost = 47;
} // namespace status

constexpr int32_t number(qv::EventId id)
{
    return static_cast<int32_t>(id);
}

std::vector<Outgoing> single(Outgoing message)
{
    std::vector<Outgoing> messages;
    messages.push_back(std::move(message));
    return messages;
}

std::string str(const flatbuffers::String* text)
{
    return text != nullptr ? text->str() : std::string();
}

std::string joined(const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* characters)
{
    std::string result;
    if (characters != nullptr) {
        for (const auto* character : *characters)
            result += str(character);
    }
    return result;
}

std::string randomText(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

std::string randomDigits(std::size_t count)
{
    std::string digits;
    for (std::size_t i = 0; i < count; ++i)
        digits += static_cast<char>('0' + randombytes_uniform(10));
    return digits;
}

flatbuffers::Offset<qv::UserIdentifier> identifier(flatbuffers::FlatBufferBuilder& builder, const std::string& tenant,
                                                   const std::string& user)
{
    return qv::CreateUserIdentifier(builder, builder.CreateString(tenant), builder.CreateString(user));
}

Outgoing loginResult(int32_t statusNumber, const std::string& tenant, const std::string& user, int32_t remaining,
                     int32_t lockSeconds, bool locked, const std::string& otp = {})
{
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    const auto who = identifier(builder, tenant, user);
    const auto password = otp.empty() ? flatbuffers::Offset<flatbuffers::String>() : builder.CreateString(otp);
    qv::LoginResultEventBuilder result(builder);
    if (!otp.empty())
        result.add_otp(password);
    result.add_eventid(qv::EventId::LoginResultEvent);
    result.add_status(static_cast<qv::StatusType>(statusNumber));
    result.add_userIdentifier(who);
    result.add_remainingAttempts(remaining);
    result.add_lockSeconds(lockSeconds);
    result.add_retryCounter(static_cast<uint32_t>(std::max(remaining, 0)));
    result.add_locked(locked);
    result.add_retryDelay(lockSeconds);
    return eventMessage(finishEvent(builder, result.Finish().Union(), number(qv::EventId::LoginResultEvent)));
}

template <typename Builder>
Outgoing statusOnly(qv::EventId id, int32_t statusNumber)
{
    flatbuffers::FlatBufferBuilder builder(128);
    builder.ForceDefaults(true);
    Builder result(builder);
    result.add_eventid(id);
    result.add_status(static_cast<qv::StatusType>(statusNumber));
    return eventMessage(finishEvent(builder, result.Finish().Union(), number(id)));
}

Outgoing transactionEnd(int32_t statusNumber)
{
    return statusOnly<qv::TransactionEndEventBuilder>(qv::EventId::TransactionEndEvent, statusNumber);
}

Outgoing connectionEvent(int32_t state)
{
    flatbuffers::FlatBufferBuilder builder(64);
    builder.ForceDefaults(true);
    qv::ServerConnectionEventBuilder event(builder);
    event.add_eventid(qv::EventId::ServerConnectionEvent);
    event.add_connectionStatus(static_cast<qv::ConnectionState>(state));
    return eventMessage(finishEvent(builder, event.Finish().Union(), number(qv::EventId::ServerConnectionEvent)));
}

Outgoing banner(int32_t type, int64_t timer)
{
    flatbuffers::FlatBufferBuilder builder(64);
    builder.ForceDefaults(true);
    qv::TriggerBannerEventBuilder event(builder);
    event.add_eventid(qv::EventId::TriggerBannerEvent);
    event.add_bannerType(static_cast<qv::BannerType>(type));
    event.add_timer(static_cast<int32_t>(timer));
    return eventMessage(finishEvent(builder, event.Finish().Union(), number(qv::EventId::TriggerBannerEvent)));
}

Json userJson(const StoredUser& user, int64_t now)
{
    return Json{{"tenant", user.tenant},
                {"user", user.user},
                {"kind", user.pinHash.empty() ? "token" : "pin"},
                {"failures", user.failures},
                {"lockSeconds", user.lockedUntil > now ? user.lockedUntil - now : 0},
                {"locked", user.locked}};
}

std::string reply(Json result)
{
    Json answer{{"ok", true}};
    if (!result.is_null())
        answer["result"] = std::move(result);
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string refusal(const std::string& error)
{
    return Json{{"ok", false}, {"error", error}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The folder of this library, where the demo contract file is installed.
std::filesystem::path libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

std::optional<std::string> readFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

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

Server::Server(Engine& engine)
    : m_engine(engine)
{
}

Server::~Server()
{
    close();
}

int64_t Server::now() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()
           + m_state.clockOffset;
}

void Server::log(const std::string& line)
{
    std::cerr << "stand-in SDK: " << line << std::endl;
    m_engine.recordLog(0, 1, "StandInServer", line);
}

void Server::close()
{
    m_control.reset();
    m_folder.reset();
}

void Server::open(const std::string& localDirectory)
{
    close();
    m_state = ServerState{};
    m_startError.clear();
    m_session.reset();
    m_dialogue = Dialogue::none;
    m_transaction.reset();
    m_authCodes.clear();
    m_accessToken.clear();
    m_connectionState = 0;

    m_demoContracts.clear();
    const char* contractSetting = std::getenv("QV_STAND_IN_CONTRACTS");
    const std::filesystem::path contractFile = contractSetting != nullptr && contractSetting[0] != '\0'
                                                   ? std::filesystem::path(contractSetting)
                                                   : libraryFolder() / kContractFileName;
    if (const auto text = readFile(contractFile)) {
        try {
            m_demoContracts = parseContracts(*text);
        } catch (const std::exception& error) {
            log("the contract file " + contractFile.string() + " is ignored: " + error.what());
        }
    }

    if (localDirectory.empty())
        return; // state in memory only
    m_folder = storageFolder(localDirectory);
    if (!m_folder) {
        m_startError = "the local-storage folder \"" + localDirectory + "\" is refused";
        log(m_startError);
        return;
    }
    try {
        preparePrivateFolder(*m_folder);
    } catch (const std::exception& failure) {
        m_startError = std::string("the state folder is refused: ") + failure.what();
        log(m_startError);
        return;
    }
    std::error_code error;
    const auto file = *m_folder / kStateFileName;
    if (std::filesystem::exists(file, error)) {
        const auto text = readFile(file);
        try {
            if (!text)
                throw std::invalid_argument("it cannot be read");
            m_state = parseState(*text);
        } catch (const std::exception& failure) {
            m_state = ServerState{};
            m_startError = "the state file " + file.string() + " is damaged and is left as it is: " + failure.what();
            log(m_startError);
            return;
        }
    }
    // A state written before removals reopened the letters may hold spent demo contracts
    // of users that are no longer on this device.
    for (const auto& contract : m_demoContracts) {
        if (m_state.findUser(contract.tenant, contract.user) == nullptr)
            reopenDemoContracts(contract.tenant, contract.user);
    }
    try {
        m_control = std::make_unique<ControlChannel>(m_engine, *m_folder / "control.sock");
    } catch (const std::exception& failure) {
        log(std::string("the control channel is not available: ") + failure.what());
    }
}

void Server::save()
{
    if (!m_folder || !m_startError.empty())
        return;
    try {
        writeFileAtomically(*m_folder / kStateFileName, serializeState(m_state));
    } catch (const std::exception& error) {
        log(std::string("the state is not saved: ") + error.what());
    }
}

const Contract* Server::contractFor(const std::string& tenant, const std::string& user) const
{
    if (const auto* contract = m_state.findContract(tenant, user))
        return contract;
    for (const auto& contract : m_demoContracts) {
        if (contract.tenant != tenant || contract.user != user)
            continue;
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
    const std::string prefix = tenant + "/" + user + "/";
    std::erase_if(m_state.usedContracts, [&](const std::string& used) { return used.rfind(prefix, 0) == 0; });
}

void Server::spendContract(const Contract& contract)
{
    m_state.usedContracts.push_back(contract.tenant + "/" + contract.user + "/" + contract.code);
    const Contract copy = contract; // the reference may point into the list below
    std::erase_if(m_state.contracts,
                  [&](const Contract& open) { return open.tenant == copy.tenant && open.user == copy.user; });
}

// A server-driven sign-in activates the user on this device, as the identity server's
// flow does: the next start lists the user.
void Server::rememberSignedInUser(const Identity& identity)
{
    const auto known = std::find_if(m_state.users.begin(), m_state.users.end(), [&](const StoredUser& stored) {
        return stored.tenant == identity.tenant && stored.user == identity.user;
    });
    if (known == m_state.users.end()) {
        StoredUser stored;
        stored.tenant = identity.tenant;
        stored.user = identity.user;
        stored.email = identity.email;
        stored.givenName = identity.givenName;
        stored.familyName = identity.familyName;
        stored.signedInByCode = true;
        m_state.users.push_back(std::move(stored));
        log("signed in and activated " + identity.tenant + "/" + identity.user);
    }
    latestFirst(identity.tenant, identity.user);
    save();
}

void Server::latestFirst(const std::string& tenant, const std::string& user)
{
    const auto it = std::find_if(m_state.users.begin(), m_state.users.end(), [&](const StoredUser& stored) {
        return stored.tenant == tenant && stored.user == user;
    });
    if (it != m_state.users.end())
        std::rotate(m_state.users.begin(), it, it + 1);
}

std::vector<std::pair<std::string, std::string>> Server::userList() const
{
    std::vector<std::pair<std::string, std::string>> users;
    for (const auto& user : m_state.users)
        users.emplace_back(user.tenant, user.user);
    return users;
}

std::optional<std::vector<Outgoing>> Server::answer(const Request& request)
{
    switch (static_cast<qv::EventId>(request.eventId)) {
    case qv::EventId::StartEvent:
    case qv::EventId::RestartEvent: {
        if (request.eventId == number(qv::EventId::StartEvent)) {
            const auto* event = verifiedRoot<qv::StartEvent>(request);
            if (event == nullptr)
                return single(textMessage("The stand-in SDK cannot read the start event"));
            if (event->version() != nullptr)
                m_version = {event->version()->majorVersion(), event->version()->platformSpecificMinorVersion(),
                             event->version()->buildNo()};
        } else {
            const auto* event = verifiedRoot<qv::RestartEvent>(request);
            if (event == nullptr)
                return single(textMessage("The stand-in SDK cannot read the restart event"));
            if (event->version() != nullptr)
                m_version = {event->version()->majorVersion(), event->version()->platformSpecificMinorVersion(),
                             event->version()->buildNo()};
        }
        return start(request.eventId == number(qv::EventId::RestartEvent));
    }
    case qv::EventId::ActivateEvent:
        return activate(request, false);
    case qv::EventId::AddUserEvent:
        return activate(request, true);
    case qv::EventId::LoginEvent:
        return login(request);
    case qv::EventId::LoginWithTokenEvent:
        return loginWithToken(request);
    case qv::EventId::ProvideTokenAndUserIdEvent:
        return activateWithToken(request);
    case qv::EventId::StartChangePinEvent:
    case qv::EventId::ProvideSetNewPinEvent:
        return changePin(request);
    case qv::EventId::StartDeleteUserEvent:
    case qv::EventId::ProvideSetUserIdToDeleteEvent:
        return deleteUser(request);
    case qv::EventId::CancelEvent:
        m_dialogue = Dialogue::none;
        return std::vector<Outgoing>{};
    case qv::EventId::GetDataEntryEvent:
        return dataEntry(request, false);
    case qv::EventId::SetDataEntryEvent:
        return dataEntry(request, true);
    case qv::EventId::GetPropertyEvent:
        return property(request, false);
    case qv::EventId::SetPropertyEvent:
        return property(request, true);
    case qv::EventId::StartTransactionEvent:
        return transactionStart(false);
    case qv::EventId::StartDisplayMessageEvent:
        return transactionStart(true);
    case qv::EventId::DisplayConfirmationEvent:
        return transactionAnswer(request);
    case qv::EventId::RequestTokenEvent:
    case qv::EventId::ExchangeIamTokenEvent:
    case qv::EventId::GetIamAccessTokenClaimsEvent:
    case qv::EventId::SetAuthorisationCodeEvent:
    case qv::EventId::ClearIamTokenCacheEvent:
    case qv::EventId::GetOvtClientDataEvent:
    case qv::EventId::GetUpdateInformationEvent:
        return identityRequest(request);
    case qv::EventId::CreateHttpCommonRequestEvent:
        return http(request);
    default:
        return std::nullopt;
    }
}

std::vector<Outgoing> Server::start(bool restart)
{
    m_session.reset();
    m_dialogue = Dialogue::none;
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    std::vector<flatbuffers::Offset<qv::UserIdentifier>> users;
    if (m_startError.empty()) {
        for (const auto& [tenant, user] : userList())
            users.push_back(identifier(builder, tenant, user));
    }
    const auto list = builder.CreateVector(users);
    // A damaged state is reported as an uninitialised SDK with an internal error.
    const int32_t sdkState = !m_startError.empty() ? 2 : (users.empty() ? 0 : 1);
    const int32_t statusNumber = m_startError.empty() ? status::ok : status::internalError;
    const qv::EventId id = restart ? qv::EventId::RestartResultEvent : qv::EventId::StartResultEvent;
    flatbuffers::Offset<void> root;
    if (restart) {
        qv::RestartResultEventBuilder result(builder);
        result.add_eventid(id);
        result.add_sdkState(static_cast<qv::SdkState>(sdkState));
        result.add_userIdentifiers(list);
        result.add_status(static_cast<qv::StatusType>(statusNumber));
        root = result.Finish().Union();
    } else {
        qv::StartResultEventBuilder result(builder);
        result.add_eventid(id);
        result.add_sdkState(static_cast<qv::SdkState>(sdkState));
        result.add_userIdentifiers(list);
        result.add_status(static_cast<qv::StatusType>(statusNumber));
        root = result.Finish().Union();
    }
    std::vector<Outgoing> answers;
    answers.push_back(eventMessage(finishEvent(builder, root, number(id))));
    return answers;
}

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
    const std::string tenant = event->userIdentifier() != nullptr ? str(event->userIdentifier()->tenantId()) : "";
    const std::string user = event->userIdentifier() != nullptr ? str(event->userIdentifier()->userId()) : "";
    const std::string code = str(event->activationCode());
    const std::string pin = str(event->pin());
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
    if (m_state.findUser(tenant, user) != nullptr)
        return refuse(status::userIdAlreadyExists, "the user is already activated");
    const Contract* contract = contractFor(tenant, user);
    if (contract == nullptr)
        return refuse(status::invalidUserId, "no contract for the user");
    if (contract->code.empty() || !sameSecret(code, contract->code))
        return refuse(status::wrongCredentials, "wrong activation code");
    if (contract->expires != 0 && contract->expires <= now())
        return refuse(status::activationCodeExpired, "the activation code has expired");
    if (updateOffer() == status::updateNecessary)
        return refuse(status::updateNecessary, "an update is necessary first");

    StoredUser stored;
    stored.tenant = tenant;
    stored.user = user;
    stored.pinHash = hashPin(pin);
    stored.email = contract->email;
    stored.givenName = contract->givenName;
    stored.familyName = contract->familyName;
    m_session = Identity{tenant, user, stored.email, stored.givenName, stored.familyName};
    spendContract(*contract);
    m_state.users.push_back(std::move(stored));
    latestFirst(tenant, user);
    save();
    log("activated " + tenant + "/" + user);
    answers.push_back(loginResult(updateOffer() == status::updateAvailable ? status::updateAvailable : status::ok,
                                  tenant, user, m_state.policy.maxAttempts, 0, false));
    return answers;
}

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
    ++stored->failures;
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

bool Server::acceptsIdentityCode(const std::string& tenant, const std::string& user, const std::string& code)
{
    if (code.empty())
        return false;
    for (auto it = m_authCodes.begin(); it != m_authCodes.end(); ++it) {
        if (sameSecret(code, it->first) && it->second.tenant == tenant && it->second.user == user) {
            m_authCodes.erase(it); // an authorisation code is good once
            return true;
        }
    }
    // The stand-in has no identity server to redeem a code with; the token demo lets it take
    // the identity stub's codes on trust.
    const char* trust = std::getenv("QV_STAND_IN_TRUST_IDP_CODES");
    return trust != nullptr && std::string_view(trust) == "1";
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
    flatbuffers::FlatBufferBuilder builder(64);
    builder.ForceDefaults(true);
    qv::ActivationResultEventBuilder event54(builder);
    event54.add_eventid(qv::EventId::ActivationResultEvent);
    event54.add_activationStatus(static_cast<qv::StatusType>(result));
    answers.push_back(
        eventMessage(finishEvent(builder, event54.Finish().Union(), number(qv::EventId::ActivationResultEvent))));
    return answers;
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
        flatbuffers::FlatBufferBuilder builder(64);
        builder.ForceDefaults(true);
        qv::ChangePinResultEventBuilder event(builder);
        event.add_eventid(qv::EventId::ChangePinResultEvent);
        event.add_status(static_cast<qv::StatusType>(statusNumber));
        event.add_remainingAttempts(remaining);
        event.add_retryCounter(static_cast<uint32_t>(std::max(remaining, 0)));
        event.add_locked(statusNumber == status::lockedUser);
        answers.push_back(
            eventMessage(finishEvent(builder, event.Finish().Union(), number(qv::EventId::ChangePinResultEvent))));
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
        ++stored->failures;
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

std::vector<Outgoing> Server::deleteUser(const Request& request)
{
    std::vector<Outgoing> answers;
    if (request.eventId == number(qv::EventId::StartDeleteUserEvent)) {
        m_dialogue = Dialogue::deleteUser;
        answers.push_back(eventMessage(minimalEvent(number(qv::EventId::StartSetUserIdToDeleteEvent))));
        return answers;
    }
    const auto* event = verifiedRoot<qv::ProvideSetUserIdToDeleteEvent>(request);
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
        if (m_session && m_session->tenant == tenant && m_session->user == user)
            m_session.reset();
        save();
        log("removed " + tenant + "/" + user);
    }
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    std::vector<flatbuffers::Offset<qv::UserIdentifier>> users;
    for (const auto& [t, u] : userList())
        users.push_back(identifier(builder, t, u));
    const auto list = builder.CreateVector(users);
    qv::DeleteUserResultEventBuilder result35(builder);
    result35.add_eventid(qv::EventId::DeleteUserResultEvent);
    result35.add_status(static_cast<qv::StatusType>(result));
    result35.add_sdkState(static_cast<qv::SdkState>(users.empty() ? 0 : 1));
    result35.add_userIdentifiers(list);
    answers.push_back(
        eventMessage(finishEvent(builder, result35.Finish().Union(), number(qv::EventId::DeleteUserResultEvent))));
    return answers;
}

std::vector<Outgoing> Server::dataEntry(const Request& request, bool set)
{
    std::vector<Outgoing> answers;
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    if (set) {
        const auto* event = verifiedRoot<qv::SetDataEntryEvent>(request);
        int32_t result = 0;
        if (event == nullptr || event->key() == nullptr || !m_startError.empty()) {
            result = 1;
        } else {
            m_state.dataEntries[event->key()->str()] = str(event->value());
            save();
        }
        qv::SetDataEntryResultEventBuilder event93(builder);
        event93.add_eventid(qv::EventId::SetDataEntryResultEvent);
        event93.add_status(static_cast<qv::DataModelRequestStatus>(result));
        answers.push_back(
            eventMessage(finishEvent(builder, event93.Finish().Union(), number(qv::EventId::SetDataEntryResultEvent))));
        return answers;
    }
    const auto* event = verifiedRoot<qv::GetDataEntryEvent>(request);
    const auto found = event != nullptr && event->key() != nullptr ? m_state.dataEntries.find(event->key()->str())
                                                                   : m_state.dataEntries.end();
    flatbuffers::Offset<flatbuffers::String> value;
    if (found != m_state.dataEntries.end())
        value = builder.CreateString(found->second);
    qv::GetDataEntryResultEventBuilder event91(builder);
    event91.add_eventid(qv::EventId::GetDataEntryResultEvent);
    event91.add_status(static_cast<qv::DataModelRequestStatus>(found != m_state.dataEntries.end() ? 0 : 1));
    if (!value.IsNull())
        event91.add_value(value);
    answers.push_back(
        eventMessage(finishEvent(builder, event91.Finish().Union(), number(qv::EventId::GetDataEntryResultEvent))));
    return answers;
}

std::vector<Outgoing> Server::property(const Request& request, bool set)
{
    std::vector<Outgoing> answers;
    flatbuffers::FlatBufferBuilder builder(256);
    builder.ForceDefaults(true);
    if (set) {
        const auto* event = verifiedRoot<qv::SetPropertyEvent>(request);
        int32_t result = status::ok;
        if (event == nullptr || event->propertyKey() == nullptr)
            result = status::invalidParameter;
        else if (!m_startError.empty())
            result = status::internalError;
        if (result == status::ok) {
            StoredProperty property;
            property.key = event->propertyKey()->str();
            property.owner = static_cast<int32_t>(event->propertyOwner());
            property.type = static_cast<int32_t>(event->propertyType());
            if (event->propertyValue() != nullptr)
                property.value.assign(event->propertyValue()->begin(), event->propertyValue()->end());
            std::erase_if(m_state.properties, [&](const StoredProperty& stored) {
                return stored.key == property.key && stored.owner == property.owner;
            });
            if (property.key == "QV.fcmQrCodeNonce")
                m_lastNonce = property.value;
            m_state.properties.push_back(std::move(property));
            save();
        }
        qv::SetPropertyResultEventBuilder event58(builder);
        event58.add_eventid(qv::EventId::SetPropertyResultEvent);
        event58.add_status(static_cast<qv::StatusType>(result));
        answers.push_back(
            eventMessage(finishEvent(builder, event58.Finish().Union(), number(qv::EventId::SetPropertyResultEvent))));
        return answers;
    }
    const auto* event = verifiedRoot<qv::GetPropertyEvent>(request);
    const StoredProperty* found = nullptr;
    if (event != nullptr && event->propertyKey() != nullptr) {
        for (const auto& stored : m_state.properties) {
            if (stored.key == event->propertyKey()->str() && stored.owner == static_cast<int32_t>(event->propertyOwner()))
                found = &stored;
        }
    }
    flatbuffers::Offset<flatbuffers::Vector<uint8_t>> value;
    if (found != nullptr)
        value = builder.CreateVector(reinterpret_cast<const uint8_t*>(found->value.data()), found->value.size());
    qv::GetPropertyResultEventBuilder event57(builder);
    event57.add_eventid(qv::EventId::GetPropertyResultEvent);
    event57.add_status(static_cast<qv::StatusType>(found != nullptr ? status::ok : status::propertyNotExists));
    if (found != nullptr) {
        event57.add_propertyValue(value);
        event57.add_propertyType(static_cast<qv::PropertyType>(found->type));
    }
    answers.push_back(
        eventMessage(finishEvent(builder, event57.Finish().Union(), number(qv::EventId::GetPropertyResultEvent))));
    return answers;
}

std::vector<Outgoing> Server::transactionStart(bool displayMessage)
{
    std::vector<Outgoing> answers;
    if (!m_transaction || m_transaction->displayMessage != displayMessage)
        return answers; // nothing waits: the banner was ended meanwhile
    flatbuffers::FlatBufferBuilder builder(512 + m_transaction->text.size());
    builder.ForceDefaults(true);
    const auto text = builder.CreateString(m_transaction->text);
    if (displayMessage) {
        qv::DisplayMessageEventBuilder event(builder);
        event.add_eventid(qv::EventId::DisplayMessageEvent);
        event.add_messageInformation(text);
        answers.push_back(
            eventMessage(finishEvent(builder, event.Finish().Union(), number(qv::EventId::DisplayMessageEvent))));
        m_transaction.reset(); // a display message needs no answer
        return answers;
    }
    m_transaction->started = true;
    qv::DisplayConfirmationRequestEventBuilder event(builder);
    event.add_eventid(qv::EventId::DisplayConfirmationRequestEvent);
    event.add_timerValue(static_cast<int32_t>(std::max<int64_t>(m_transaction->deadline - now(), 0)));
    event.add_transactionInformation(text);
    answers.push_back(eventMessage(
        finishEvent(builder, event.Finish().Union(), number(qv::EventId::DisplayConfirmationRequestEvent))));
    return answers;
}

std::vector<Outgoing> Server::transactionAnswer(const Request& request)
{
    std::vector<Outgoing> answers;
    const auto* event = verifiedRoot<qv::DisplayConfirmationEvent>(request);
    const bool pending = m_transaction && !m_transaction->displayMessage;
    const int32_t result = event == nullptr ? status::invalidParameter : (pending ? status::ok : status::invalidState);
    answers.push_back(statusOnly<qv::DisplayConfirmationResultEventBuilder>(qv::EventId::DisplayConfirmationResultEvent,
                                                                           result));
    if (result != status::ok)
        return answers;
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
    const PendingTransaction answered = *m_transaction;
    m_transaction.reset();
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

void Server::scheduleExpiry()
{
    const uint64_t serial = m_transaction->serial;
    const auto delay = std::chrono::seconds(std::max<int64_t>(m_transaction->timeout, 0));
    m_engine.schedule(delay, [this, serial] {
        if (m_transaction && m_transaction->serial == serial) {
            const bool displayMessage = m_transaction->displayMessage;
            m_transaction.reset();
            if (!displayMessage)
                m_engine.post(transactionEnd(status::userConfirmationTimeout));
        }
    });
}

std::vector<Outgoing> Server::identityRequest(const Request& request)
{
    std::vector<Outgoing> answers;
    flatbuffers::FlatBufferBuilder builder(512);
    builder.ForceDefaults(true);
    const auto send = [&](flatbuffers::Offset<void> root, qv::EventId id) {
        answers.push_back(eventMessage(finishEvent(builder, root, number(id))));
        return std::move(answers);
    };
    switch (static_cast<qv::EventId>(request.eventId)) {
    case qv::EventId::RequestTokenEvent:
    case qv::EventId::ExchangeIamTokenEvent: {
        flatbuffers::Offset<flatbuffers::String> token;
        if (m_session) {
            if (m_accessToken.empty())
                m_accessToken = randomText(24);
            token = builder.CreateString(request.eventId == number(qv::EventId::RequestTokenEvent) ? randomText(16)
                                                                                                   : m_accessToken);
        }
        const int32_t result = m_session ? status::ok : status::loginRequired;
        if (request.eventId == number(qv::EventId::RequestTokenEvent)) {
            qv::RequestTokenResultEventBuilder event(builder);
            event.add_eventid(qv::EventId::RequestTokenResultEvent);
            event.add_status(static_cast<qv::StatusType>(result));
            if (!token.IsNull())
                event.add_token(token);
            return send(event.Finish().Union(), qv::EventId::RequestTokenResultEvent);
        }
        qv::ExchangeIamTokenResultEventBuilder event(builder);
        event.add_eventid(qv::EventId::ExchangeIamTokenResultEvent);
        event.add_status(static_cast<qv::StatusType>(result));
        if (!token.IsNull())
            event.add_token(token);
        return send(event.Finish().Union(), qv::EventId::ExchangeIamTokenResultEvent);
    }
    case qv::EventId::GetIamAccessTokenClaimsEvent: {
        std::vector<flatbuffers::Offset<qv::LoginTokenClaim>> claims;
        if (m_session) {
            const std::pair<const char*, const std::string*> list[] = {
                {"sub", &m_session->user},
                {"tenantId", &m_session->tenant},
                {"email", &m_session->email},
                {"given_name", &m_session->givenName},
                {"family_name", &m_session->familyName},
            };
            for (const auto& [key, value] : list)
                claims.push_back(
                    qv::CreateLoginTokenClaim(builder, builder.CreateString(key), builder.CreateString(*value)));
        }
        const auto vector = builder.CreateVector(claims);
        qv::GetIamAccessTokenClaimsResultEventBuilder event(builder);
        event.add_eventid(qv::EventId::GetIamAccessTokenClaimsResultEvent);
        event.add_claims(vector);
        event.add_status(static_cast<qv::StatusType>(m_session ? status::ok : status::loginRequired));
        return send(event.Finish().Union(), qv::EventId::GetIamAccessTokenClaimsResultEvent);
    }
    case qv::EventId::SetAuthorisationCodeEvent: {
        const auto* event = verifiedRoot<qv::SetAuthorisationCodeEvent>(request);
        int32_t result = status::wrongCredentials;
        if (event != nullptr) {
            const std::string code = str(event->authorisationCode());
            const std::string tenant = str(event->tenantId());
            for (auto it = m_authCodes.begin(); it != m_authCodes.end(); ++it) {
                if (!code.empty() && sameSecret(code, it->first) && it->second.tenant == tenant) {
                    m_session = it->second;
                    m_accessToken.clear();
                    m_authCodes.erase(it); // an authorisation code is good once
                    result = status::ok;
                    rememberSignedInUser(*m_session);
                    break;
                }
            }
        }
        qv::SetAuthorisationCodeResultEventBuilder event212(builder);
        event212.add_eventid(qv::EventId::SetAuthorisationCodeResultEvent);
        event212.add_status(static_cast<qv::StatusType>(result));
        return send(event212.Finish().Union(), qv::EventId::SetAuthorisationCodeResultEvent);
    }
    case qv::EventId::ClearIamTokenCacheEvent: {
        m_accessToken.clear();
        m_session.reset();
        qv::ClearIamTokenCacheResultEventBuilder event(builder);
        event.add_eventid(qv::EventId::ClearIamTokenCacheResultEvent);
        return send(event.Finish().Union(), qv::EventId::ClearIamTokenCacheResultEvent);
    }
    case qv::EventId::GetOvtClientDataEvent: {
        const auto clientData = builder.CreateString(randomText(32));
        const auto clientId = builder.CreateString("stand-in-client");
        const auto challenge = builder.CreateString(randomText(32));
        const auto method = builder.CreateString("S256");
        qv::GetOvtClientDataResultEventBuilder event(builder);
        event.add_eventid(qv::EventId::GetOvtClientDataResultEvent);
        event.add_clientData(clientData);
        event.add_ovtClientId(clientId);
        event.add_codeChallange(challenge);
        event.add_codeChallangeMethod(method);
        event.add_status(qv::StatusType::ok);
        return send(event.Finish().Union(), qv::EventId::GetOvtClientDataResultEvent);
    }
    case qv::EventId::GetUpdateInformationEvent: {
        const UpdateInformation update = m_state.update.value_or(UpdateInformation{});
        flatbuffers::Offset<flatbuffers::String> updateUrl;
        flatbuffers::Offset<flatbuffers::String> infoUrl;
        flatbuffers::Offset<flatbuffers::Vector<uint8_t>> digest;
        if (!update.updateUrl.empty())
            updateUrl = builder.CreateString(update.updateUrl);
        if (!update.infoUrl.empty())
            infoUrl = builder.CreateString(update.infoUrl);
        if (!update.digest.empty())
            digest = builder.CreateVector(reinterpret_cast<const uint8_t*>(update.digest.data()), update.digest.size());
        qv::UpdateInformationEventBuilder event(builder);
        event.add_eventid(qv::EventId::UpdateInformationEvent);
        event.add_status(static_cast<qv::StatusType>(update.status));
        if (!updateUrl.IsNull())
            event.add_updateUrl(updateUrl);
        if (!infoUrl.IsNull())
            event.add_infoUrl(infoUrl);
        event.add_updateType(static_cast<qv::UpdateType>(update.updateType));
        if (!digest.IsNull())
            event.add_digest(digest);
        event.add_expiresInSeconds(update.expiresInSeconds);
        return send(event.Finish().Union(), qv::EventId::UpdateInformationEvent);
    }
    default:
        return answers;
    }
}

std::vector<Outgoing> Server::http(const Request& request)
{
    std::vector<Outgoing> answers;
    const auto* event = verifiedRoot<qv::CreateHttpCommonRequestEvent>(request);
    if (event == nullptr) {
        answers.push_back(textMessage("The stand-in SDK cannot read the HTTP request"));
        return answers;
    }
    HttpCall call;
    call.url = str(event->fullUrl());
    call.method = static_cast<int32_t>(event->httpMethod());
    call.hasBody = event->content() != nullptr;
    call.body = str(event->content());
    call.contentType = str(event->contentType());
    if (event->httpHeaders() != nullptr) {
        for (const auto* header : *event->httpHeaders()) {
            if (header != nullptr)
                call.headers.emplace_back(str(header->tag()), str(header->value()));
        }
    }
    // The exchange may take seconds: it runs beside the worker, and its answer goes to
    // the request's own port from there.
    const int64_t port = request.port;
    const bool sync = request.sync;
    Engine* engine = &m_engine;
    m_engine.runBeside([engine, port, sync, call = std::move(call)] {
        const HttpOutcome outcome = performHttp(call);
        flatbuffers::FlatBufferBuilder builder(1024 + outcome.body.size());
        builder.ForceDefaults(true);
        const auto body = builder.CreateVector(reinterpret_cast<const uint8_t*>(outcome.body.data()), outcome.body.size());
        std::vector<flatbuffers::Offset<qv::HttpHeader>> headers;
        for (const auto& [name, value] : outcome.headers)
            headers.push_back(qv::CreateHttpHeader(builder, builder.CreateString(name), builder.CreateString(value)));
        const auto headerList = builder.CreateVector(headers);
        qv::CreateHttpCommonRequestResultEventBuilder result(builder);
        result.add_eventid(qv::EventId::CreateHttpCommonRequestResultEvent);
        result.add_status(static_cast<qv::CreateHttpCommonRequestStatus>(outcome.status));
        result.add_httpStatus(outcome.httpStatus);
        result.add_responseContent(body);
        result.add_responseHeaders(headerList);
        auto message = eventMessage(
            finishEvent(builder, result.Finish().Union(), number(qv::EventId::CreateHttpCommonRequestResultEvent)));
        if (sync)
            engine->postTo(port, std::move(message));
        else
            engine->post(std::move(message));
    });
    return answers;
}

std::string Server::pushTransaction(const ControlCommand& command)
{
    if (m_transaction)
        return refusal("a transaction or display message is already pending; end it first");
    PendingTransaction transaction;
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
    m_transaction = transaction;
    scheduleExpiry();
    m_engine.post(banner(transaction.displayMessage ? 0 : 2, transaction.timeout));
    log(std::string("pushed a ") + (transaction.displayMessage ? "display message" : "transaction"));
    return reply(Json{{"id", id}, {"timeout", transaction.timeout}});
}

void Server::setSteps(std::vector<ScenarioStep> steps)
{
    m_steps = std::move(steps);
    afterRequest(0);
}

void Server::afterRequest(int32_t eventId)
{
    if (m_steps.empty())
        return;
    std::vector<ScenarioStep> due;
    std::erase_if(m_steps, [&](ScenarioStep& step) {
        if (step.after != eventId)
            return false;
        due.push_back(std::move(step));
        return true;
    });
    for (const auto& step : due) {
        const std::string outcome = control(step.command);
        if (outcome.rfind("{\"ok\":true", 0) != 0)
            log("the scenario step " + step.command.name + " failed: " + outcome);
    }
}

std::string Server::control(const ControlCommand& command)
{
    const std::string& name = command.name;
    const auto needsState = [&]() { return !m_startError.empty(); };
    if (name == "status") {
        Json transaction = nullptr;
        if (m_transaction) {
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
        if (expiresIn < 0 || expiresIn > (int64_t{1} << 40))
            return refusal("\"expires-in\" is out of range");
        contract.expires = expiresIn == 0 ? 0 : now() + expiresIn;
        if (m_state.findUser(contract.tenant, contract.user) != nullptr)
            return refusal("the user " + contract.tenant + "/" + contract.user + " is already activated");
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
        Identity identity{command.text("tenant"), command.text("user"), command.text("email"),
                          command.text("given-name"), command.text("family-name")};
        const std::string code = command.text("code", randomText(16));
        if (identity.tenant.empty() || identity.user.empty() || code.empty())
            return refusal("the tenant, the user and the code must not be empty");
        m_authCodes.emplace_back(code, identity);
        return reply(Json{{"code", code}});
    }
    if (name == "push-transaction" || name == "push-message")
        return pushTransaction(command);
    if (name == "push-unsupported") {
        m_engine.post(banner(1, 0));
        return reply(nullptr);
    }
    if (name == "confirm" || name == "decline" || name == "expire") {
        if (!m_transaction || m_transaction->displayMessage)
            return refusal("no transaction is pending");
        endTransaction(name == "confirm" ? status::ok
                                         : (name == "decline" ? status::userCancel : status::userConfirmationTimeout));
        return reply(nullptr);
    }
    if (name == "drop") {
        m_connectionState = 2;
        m_engine.post(connectionEvent(2));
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
        const int64_t code = command.number("code");
        if (code < 0 || code > UINT32_MAX)
            return refusal("the error code must lie between 0 and 4294967295");
        flatbuffers::FlatBufferBuilder builder(256);
        builder.ForceDefaults(true);
        const auto message = builder.CreateString(command.text("message", "runtime error"));
        qv::RuntimeErrorEventBuilder event(builder);
        event.add_eventid(qv::EventId::RuntimeErrorEvent);
        event.add_message(message);
        event.add_errorCode(static_cast<uint32_t>(code));
        m_engine.post(eventMessage(finishEvent(builder, event.Finish().Union(), number(qv::EventId::RuntimeErrorEvent))));
        return reply(nullptr);
    }
    if (name == "login-prompt") {
        flatbuffers::FlatBufferBuilder builder(256);
        builder.ForceDefaults(true);
        std::vector<flatbuffers::Offset<qv::UserIdentifier>> users;
        for (const auto& [tenant, user] : userList())
            users.push_back(identifier(builder, tenant, user));
        const auto list = builder.CreateVector(users);
        qv::StartLoginEventBuilder event(builder);
        event.add_eventid(qv::EventId::StartLoginEvent);
        event.add_userIdentifiers(list);
        m_session.reset();
        m_engine.post(eventMessage(finishEvent(builder, event.Finish().Union(), number(qv::EventId::StartLoginEvent))));
        return reply(nullptr);
    }
    if (name == "lock-user" || name == "unlock-user") {
        if (needsState())
            return refusal(m_startError);
        StoredUser* user = m_state.findUser(command.text("tenant"), command.text("user"));
        if (user == nullptr)
            return refusal("no such user");
        user->locked = name == "lock-user";
        if (!user->locked) {
            user->failures = 0;
            user->lockedUntil = 0;
        }
        if (user->locked && m_session && m_session->tenant == user->tenant && m_session->user == user->user)
            m_session.reset();
        save();
        return reply(userJson(*user, now()));
    }
    if (name == "set-update") {
        if (needsState())
            return refusal(m_startError);
        if (!command.has("update-url")) {
            m_state.update.reset();
            save();
            return reply(nullptr);
        }
        UpdateInformation update;
        update.updateUrl = command.text("update-url");
        update.infoUrl = command.text("info-url");
        const std::string digest = command.text("digest");
        if (!digest.empty()) {
            if (digest.size() != 64)
                return refusal("the digest must be 64 hexadecimal digits");
            update.digest.resize(32);
            std::size_t length = 0;
            if (sodium_hex2bin(reinterpret_cast<unsigned char*>(update.digest.data()), 32, digest.data(), digest.size(),
                               nullptr, &length, nullptr)
                    != 0
                || length != 32)
                return refusal("the digest must be 64 hexadecimal digits");
        }
        const int64_t expiresIn = command.number("expires-in", 0);
        const int64_t statusNumber = command.number("status", 0);
        const int64_t type = command.number("type", 0);
        if (expiresIn < 0 || expiresIn > UINT32_MAX || statusNumber < 0 || statusNumber > 53 || type < INT32_MIN
            || type > INT32_MAX)
            return refusal("a number of the update information is out of range");
        update.expiresInSeconds = static_cast<uint32_t>(expiresIn);
        update.status = static_cast<int32_t>(statusNumber);
        update.updateType = static_cast<int32_t>(type);
        const std::string offer = command.text("offer", "none");
        if (offer == "available")
            update.offer = status::updateAvailable;
        else if (offer == "necessary")
            update.offer = status::updateNecessary;
        else if (offer != "none")
            return refusal("\"offer\" is none, available or necessary");
        m_state.update = update;
        save();
        return reply(nullptr);
    }
    if (name == "set-minimum-version") {
        if (needsState())
            return refusal(m_startError);
        std::vector<int32_t> version;
        for (const char* key : {"major", "minor", "build"}) {
            const int64_t value = command.number(key, 0);
            if (value < 0 || value > INT32_MAX)
                return refusal(std::string("\"") + key + "\" is out of range");
            version.push_back(static_cast<int32_t>(value));
        }
        m_state.minimumVersion = version;
        save();
        return reply(nullptr);
    }
    if (name == "set-policy") {
        if (needsState())
            return refusal(m_startError);
        LoginPolicy policy = m_state.policy;
        policy.maxAttempts = static_cast<int32_t>(std::clamp<int64_t>(command.number("max-attempts", policy.maxAttempts), -1, 101));
        policy.lockAfter = static_cast<int32_t>(std::clamp<int64_t>(command.number("lock-after", policy.lockAfter), -1, 101));
        policy.lockSeconds =
            static_cast<int32_t>(std::clamp<int64_t>(command.number("lock-seconds", policy.lockSeconds), -1, 86400 * 365 + 1));
        if (policy.maxAttempts < 1 || policy.maxAttempts > 100 || policy.lockAfter < 0 || policy.lockAfter > 100
            || policy.lockSeconds < 0 || policy.lockSeconds > 86400 * 365)
            return refusal("a number of the policy is out of range");
        m_state.policy = policy;
        save();
        return reply(nullptr);
    }
    if (name == "advance-clock") {
        if (needsState())
            return refusal(m_startError);
        const int64_t seconds = command.number("seconds");
        if (seconds < 0 || seconds > (int64_t{1} << 32))
            return refusal("the seconds must lie between 0 and 4294967296");
        m_state.clockOffset += seconds;
        save();
        return reply(Json{{"clockOffset", m_state.clockOffset}});
    }
    if (name == "reset") {
        if (needsState())
            return refusal(m_startError + "; move the file away to start afresh");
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
