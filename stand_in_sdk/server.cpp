// The server's state and its routing: opening and saving the local-storage folder, the
// users on this device, start and restart, and which dialogue answers which request. The
// dialogues live in server_<dialogue>.cpp, the answer events in server_replies.cpp.
#include "server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <dlfcn.h>

#include "auth_events_generated.h"
#include "control_channel.h"
#include "core_events_generated.h"
#include "data_events_generated.h"
#include "dispatcher.h"
#include "server_replies.h"
#include "transaction_events_generated.h"

namespace stand_in {

using namespace replies;

namespace {

constexpr const char* kStateFileName = "stand-in-state.json";
constexpr const char* kControlSocketName = "control.sock";
constexpr const char* kContractFileName = "demo_contracts.json";

// The folder of this library, where the demo contract file is installed.
std::filesystem::path libraryFolder()
{
    // dladdr looks up the loaded object that contains this function's address, which gives the
    // path of the library and not of the program that loaded it. If the lookup fails the result is
    // empty, and open then looks for the contract file relative to the working directory.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

// Gives nullopt when the file cannot be opened and an empty text when it is empty, so the caller
// can tell the two apart.
std::optional<std::string> readFile(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

} // namespace

Server::Server(Engine& engine)
    : m_engine(engine)
{
}

// Defined here because ControlChannel is only declared in the header, and unique_ptr needs the
// complete type to delete it.
Server::~Server()
{
    close();
}

// Seconds since the epoch, shifted by the offset kept in the state. Expiry times are both made and
// checked with this clock, so a changed offset makes contracts run out sooner or later without
// waiting.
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
    // Taken down in the reverse order of open: the channel was built on the state folder, so it
    // goes first.
    m_control.reset();
    m_stateFolder.reset();
    m_folder.reset();
}

void Server::open(const std::string& localDirectory)
{
    // open may be called again on the same server, so whatever belongs to the previous folder is
    // dropped before anything is loaded. The scenario steps and the transaction serial are not
    // touched.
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
    // A variable that is set but empty counts as unset, and the file next to the library is used.
    const std::filesystem::path contractFile = contractSetting != nullptr && contractSetting[0] != '\0'
                                                   ? std::filesystem::path(contractSetting)
                                                   : libraryFolder() / kContractFileName;
    // A file that cannot be opened is passed over silently and one that cannot be parsed is
    // logged. In both cases the list stays empty and the start goes on, as demo contracts are
    // optional.
    if (const auto text = readFile(contractFile)) {
        try {
            m_demoContracts = parseContracts(*text);
        } catch (const std::exception& error) {
            log("the contract file " + contractFile.string() + " is ignored: " + error.what());
        }
    }

    // The demo contracts are already loaded here, so they work for a server without a folder too.
    // With no state folder set, save() does nothing and no control channel is opened.
    if (localDirectory.empty())
        return; // state in memory only
    m_folder = storageFolder(localDirectory);
    if (!m_folder) {
        m_startError = "the local-storage folder \"" + localDirectory + "\" is refused";
        log(m_startError);
        return;
    }
    try {
        m_stateFolder = preparePrivateFolder(*m_folder);
    } catch (const std::exception& failure) {
        m_startError = std::string("the state folder is refused: ") + failure.what();
        log(m_startError);
        return;
    }
    try {
        if (const auto text = m_stateFolder->readFile(kStateFileName))
            m_state = parseState(*text);
    } catch (const std::exception& failure) {
        m_state = ServerState{};
        // The start error also blocks save(), so the empty state set above cannot overwrite the
        // damaged file.
        m_startError = "the state file " + (*m_folder / kStateFileName).string()
                       + " is damaged and is left as it is: " + failure.what();
        log(m_startError);
        return;
    }
    // A state written before removals reopened the letters may hold spent demo contracts
    // of users that are no longer on this device.
    for (const auto& contract : m_demoContracts) {
        // Changes the state in memory only. The next save() writes it, and until then each open
        // repeats the step with the same result.
        if (m_state.findUser(contract.tenant, contract.user) == nullptr)
            reopenDemoContracts(contract.tenant, contract.user);
    }
    try {
        // Comes last, once the state is loaded. A failure here is only logged and sets no start
        // error: requests are still answered, just without the control channel.
        m_control = std::make_unique<ControlChannel>(m_engine, *m_stateFolder, kControlSocketName);
    } catch (const std::exception& failure) {
        log(std::string("the control channel is not available: ") + failure.what());
    }
}

void Server::save()
{
    // Skips a server that lives in memory only and one in its start-error state. A failed write
    // below is logged and not passed on, so the state in memory stays ahead of the file until a
    // later save succeeds.
    if (!m_stateFolder || !m_startError.empty())
        return;
    try {
        m_stateFolder->writeFileAtomically(kStateFileName, serializeState(m_state));
    } catch (const std::exception& error) {
        log(std::string("the state is not saved: ") + error.what());
    }
}

std::vector<std::pair<std::string, std::string>> Server::userList() const
{
    std::vector<std::pair<std::string, std::string>> users;
    for (const auto& user : m_state.users)
        users.emplace_back(user.tenant, user.user);
    return users;
}

void Server::latestFirst(const std::string& tenant, const std::string& user)
{
    const auto it = std::find_if(m_state.users.begin(), m_state.users.end(), [&](const StoredUser& stored) {
        return stored.tenant == tenant && stored.user == user;
    });
    // Moves the one user to the front and keeps the order of the others: for A, B, C with C as the
    // latest, the result is C, A, B. An unknown user changes nothing.
    if (it != m_state.users.end())
        std::rotate(m_state.users.begin(), it, it + 1);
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
            // activate compares this version with the minimum one. An event without a version
            // leaves the earlier value in place.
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
    // The first id opens the dialogue and the second brings the application's reply; deleteUser
    // tells them apart by the event id.
    case qv::EventId::StartDeleteUserEvent:
    case qv::EventId::ProvideSetUserIdToDeleteEvent:
        return deleteUser(request);
    case qv::EventId::GetZelmorUserListEvent: // a damaged state lists nobody, as its start does
        return single(userListResult(m_startError.empty() ? status::ok : status::internalError, userList()));
    case qv::EventId::CancelEvent:
        // A deletion reply that arrives after the cancel finds no open dialogue and is answered
        // with invalidState.
        m_dialogue = Dialogue::none;
        // An empty list means the request was handled and has no answer, while the nullopt of the
        // default case says that the id is not served here.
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
    // The SDK state follows from this list: 0 without users, 1 with at least one. A start error
    // gives 2 and an internalError status, with no users listed.
    const UserList users = m_startError.empty() ? userList() : UserList{};
    // A damaged state is reported as an uninitialised SDK with an internal error.
    const int32_t sdkState = !m_startError.empty() ? 2 : (users.empty() ? 0 : 1);
    const int32_t statusNumber = m_startError.empty() ? status::ok : status::internalError;
    return single(startResult(restart, sdkState, statusNumber, users));
}

} // namespace stand_in
