#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "core_events_generated.h"
#include "dispatcher.h"
#include "engine.h"
#include "http_request.h"
#include "server_state.h"

// The answer events of the simulated security server, encoded with flatc's own builders.
// The server's dialogues decide what to answer; these only write it down, so every field
// that an answer carries is set in one place per event.
namespace stand_in::replies {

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

// Users as (tenant, user), latest first.
using UserList = std::vector<std::pair<std::string, std::string>>;

constexpr int32_t number(qv::EventId id)
{
    return static_cast<int32_t>(id);
}

std::vector<Outgoing> single(Outgoing message);

// Start and restart: the SDK state, the status and the users on this device.
Outgoing startResult(bool restart, int32_t sdkState, int32_t statusNumber, const UserList& users);
// The answer to a PIN activation, a PIN login and a token login (otp: the one-time
// password of a token login, left out when empty).
Outgoing loginResult(int32_t statusNumber, const std::string& tenant, const std::string& user, int32_t remaining,
                     int32_t lockSeconds, bool locked, const std::string& otp = {});
Outgoing activationResult(int32_t statusNumber);
Outgoing changePinResult(int32_t statusNumber, int32_t remaining);
Outgoing deleteUserResult(int32_t statusNumber, const UserList& users);
Outgoing startLogin(const UserList& users);
// The answer to the user-list request: the users on this device.
Outgoing userListResult(int32_t statusNumber, const UserList& users);

// value: the entry's text, or none when the key is unknown.
Outgoing getDataEntryResult(const std::string* value);
Outgoing setDataEntryResult(int32_t result);
// found: the stored property, or none when it does not exist.
Outgoing getPropertyResult(const StoredProperty* found);
Outgoing setPropertyResult(int32_t statusNumber);

Outgoing banner(int32_t type, int64_t timer);
Outgoing displayMessage(const std::string& text);
Outgoing confirmationRequest(const std::string& text, int32_t timerValue);
Outgoing displayConfirmationResult(int32_t statusNumber);
Outgoing transactionEnd(int32_t statusNumber);

// token: left out when absent (no session).
Outgoing requestTokenResult(int32_t statusNumber, const std::optional<std::string>& token);
Outgoing exchangeIamTokenResult(int32_t statusNumber, const std::optional<std::string>& token);
Outgoing accessTokenClaims(int32_t statusNumber, const std::vector<std::pair<std::string, std::string>>& claims);
Outgoing authorisationCodeResult(int32_t statusNumber);
Outgoing tokenCacheCleared();
Outgoing ovtClientData(const std::string& clientData, const std::string& clientId, const std::string& challenge,
                       const std::string& method);
Outgoing updateInformation(const UpdateInformation& update);

Outgoing httpResult(const HttpOutcome& outcome);
Outgoing connectionEvent(int32_t state);
Outgoing runtimeError(const std::string& message, uint32_t code);

} // namespace stand_in::replies
