#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth_codes.h"
#include "control_command.h"
#include "engine.h"
#include "server_state.h"

namespace stand_in {

class ControlChannel;

// The simulated security server behind the stand-in's entry points: the state of one
// local-storage folder and the dialogues the application runs with it. It lives on the
// engine's worker thread: requests, control commands and timers all reach it there.
class Server
{
public:
    explicit Server(Engine& engine);
    ~Server();

    // Loads the state of the application's local-storage text ("%AppData%\<dir>");
    // an empty text keeps the state in memory only. A folder that is refused or a state
    // file that cannot be read puts the server in its start-error state.
    void open(const std::string& localDirectory);
    void close();

    // The answers to one request, or nothing when the server does not handle its id.
    std::optional<std::vector<Outgoing>> answer(const Request& request);

    // The steps of a scenario file: those without an event id run now, the others once
    // after the first answer to their event id (afterRequest).
    void setSteps(std::vector<ScenarioStep> steps);
    void afterRequest(int32_t eventId);

    // Carries out one control command; the reply is a JSON text with "ok" and either
    // the command's result or an "error".
    std::string control(const ControlCommand& command);

    // The start-error reason, empty when the state is sound.
    const std::string& startError() const { return m_startError; }
    std::optional<std::filesystem::path> folder() const { return m_folder; }

private:
    struct PendingTransaction
    {
        bool displayMessage = false;
        std::string text;
        int64_t timeout = 0;
        int64_t deadline = 0; // seconds since the epoch on the server's clock
        uint64_t serial = 0;
        bool started = false;
        int64_t answerDelay = 0; // seconds from the user's answer to the end event (a slow bank)
        bool lostFirst = false;  // a lost connection is reported at the answer, the real end after answerDelay
    };
    enum class Dialogue
    {
        none,
        changePin,
        deleteUser,
    };

    int64_t now() const;
    // The status a successful activation or PIN login answers instead of ok (0: none).
    int32_t updateOffer() const { return m_state.update ? m_state.update->offer : 0; }
    void save();
    void log(const std::string& line);

    std::vector<Outgoing> start(bool restart);
    std::vector<Outgoing> activate(const Request& request, bool addUser);
    std::vector<Outgoing> login(const Request& request);
    std::vector<Outgoing> loginWithToken(const Request& request);
    // A token login by authorisation code alone: a code issued for the user (good once).
    bool acceptsIdentityCode(const std::string& tenant, const std::string& user, const std::string& code);
    std::vector<Outgoing> activateWithToken(const Request& request);
    std::vector<Outgoing> changePin(const Request& request);
    std::vector<Outgoing> deleteUser(const Request& request);
    std::vector<Outgoing> dataEntry(const Request& request, bool set);
    std::vector<Outgoing> property(const Request& request, bool set);
    std::vector<Outgoing> transactionStart(bool displayMessage);
    std::vector<Outgoing> transactionAnswer(const Request& request);
    std::vector<Outgoing> identityRequest(const Request& request);
    std::vector<Outgoing> http(const Request& request);

    void endTransaction(int32_t status);
    void scheduleExpiry();
    std::string pushTransaction(const ControlCommand& command);
    const Contract* contractFor(const std::string& tenant, const std::string& user) const;
    void spendContract(const Contract& contract);
    void reopenDemoContracts(const std::string& tenant, const std::string& user);
    // The users are kept latest first: the last one activated or logged in leads.
    void latestFirst(const std::string& tenant, const std::string& user);
    void rememberSignedInUser(const Identity& identity);
    std::vector<std::pair<std::string, std::string>> userList() const;

    Engine& m_engine;
    ServerState m_state;
    std::vector<Contract> m_demoContracts;
    std::optional<std::filesystem::path> m_folder;
    // The state folder as it was checked; the state file and the control socket are reached
    // only through it.
    std::optional<PrivateFolder> m_stateFolder;
    std::string m_startError;
    std::optional<Identity> m_session;
    std::vector<int32_t> m_version;
    Dialogue m_dialogue = Dialogue::none;
    std::optional<PendingTransaction> m_transaction;
    uint64_t m_transactionSerial = 0;
    int32_t m_connectionState = 0;
    AuthCodes m_authCodes;
    std::string m_accessToken;
    std::string m_lastNonce;
    std::unique_ptr<ControlChannel> m_control;
    std::vector<ScenarioStep> m_steps;
};

} // namespace stand_in
