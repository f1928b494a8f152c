#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "private_folder.h"

namespace stand_in {

// The bounds the state file's reader holds its numbers to. Whatever writes these fields
// (the control commands, the login dialogues) keeps to the same bounds, so a state it
// saves always reads back.
inline constexpr int32_t kMostAttempts = 100;               // policy: wrong PINs until the lock, 1 and up
inline constexpr int32_t kLargestLockAfter = 100;           // policy: every n-th wrong PIN, 0 (never) and up
inline constexpr int32_t kLongestLockSeconds = 86400 * 365; // policy: a time lock's length, 0 and up
inline constexpr int32_t kMostFailures = 1000;              // a user's wrong PINs since the last good one
inline constexpr int64_t kLargestClockOffset = int64_t{1} << 40; // seconds the clock moved on, 0 and up
inline constexpr int32_t kLargestUpdateStatus = 53;         // the update information's status and offer

// One activated user of the simulated security server.
struct StoredUser
{
    std::string tenant;
    std::string user;
    std::string pinHash;     // Argon2id string of libsodium; empty for a token user
    std::string token;       // the token a token user logs in with; empty for a PIN user
    std::string email;
    std::string givenName;
    std::string familyName;
    int32_t failures = 0;    // wrong PINs since the last good login
    int64_t lockedUntil = 0; // seconds since the epoch; a time lock runs until then
    bool locked = false;     // locked for good: only the control tool unlocks
    bool signedInByCode = false; // activated by a server-driven sign-in: no PIN, no token
};

// What the bank issued for a user: the activation code (once only) and when it expires.
struct Contract
{
    std::string tenant;
    std::string user;
    std::string code;
    int64_t expires = 0; // seconds since the epoch; 0 never expires
    std::string token;   // for a token activation; empty when the contract has none
    std::string email;
    std::string givenName;
    std::string familyName;
};

struct StoredProperty
{
    std::string key;
    int32_t owner = 0;
    int32_t type = 0;
    std::string value; // the bytes as they were set
};

struct UpdateInformation
{
    int32_t status = 0;
    std::string updateUrl;
    std::string infoUrl;
    int32_t updateType = 0;
    std::string digest; // the bytes of the SHA-256 digest
    uint32_t expiresInSeconds = 0;
    // What a successful activation or PIN login then answers: 0 plain success, 1 (update
    // available) success with the offer, 8 (update necessary) refused with the offer.
    int32_t offer = 0;
};

struct LoginPolicy
{
    int32_t maxAttempts = 5;    // wrong PINs until the user is locked for good
    int32_t lockAfter = 3;      // every lockAfter-th wrong PIN starts a time lock
    int32_t lockSeconds = 30;   // how long a time lock lasts
};

// Everything the server keeps for one local-storage folder.
struct ServerState
{
    LoginPolicy policy;
    std::vector<StoredUser> users;            // the latest activated or logged-in user first
    std::vector<Contract> contracts;          // open contracts
    std::vector<std::string> usedContracts;   // "<tenant>/<user>/<code>" of codes already spent
    std::map<std::string, std::string> dataEntries;
    std::vector<StoredProperty> properties;
    std::optional<UpdateInformation> update;
    std::vector<int32_t> minimumVersion;      // major, minor, build; empty approves every version
    int64_t clockOffset = 0;                  // seconds the control tool moved the server's clock on (never back)

    StoredUser* findUser(const std::string& tenant, const std::string& user);
    const Contract* findContract(const std::string& tenant, const std::string& user) const;
};

// Reads a state file's text. Raises std::invalid_argument with a clear reason for text
// that is not a state file of this server (not JSON, another format, a field of the
// wrong type); never returns a partly read state.
ServerState parseState(const std::string& text);
std::string serializeState(const ServerState& state);

// Reads a contract file (a JSON object with a "contracts" array); raises
// std::invalid_argument like parseState.
std::vector<Contract> parseContracts(const std::string& text);

// Maps a local-storage text of the application ("%AppData%\<dir>" or "%Temp%\<dir>",
// either separator) to a folder below the XDG data folder or the temporary folder.
// Returns nothing for an empty text, a text without one of the two variables, or one
// with an empty, "." or ".." part or an absolute part.
std::optional<std::filesystem::path> storageFolder(const std::string& text);

} // namespace stand_in
