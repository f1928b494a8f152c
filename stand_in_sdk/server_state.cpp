#include "server_state.h"

#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <sodium.h>

namespace stand_in {

namespace {

constexpr const char* kFormat = "qv-stand-in-state";
constexpr int kFormatVersion = 1;

using Json = nlohmann::json;

[[noreturn]] void refuse(const std::string& reason)
{
    throw std::invalid_argument(reason);
}

const Json& member(const Json& object, const char* key, const std::string& where)
{
    const auto it = object.find(key);
    if (it == object.end())
        refuse(where + ": \"" + key + "\" is missing");
    return *it;
}

std::string text(const Json& object, const char* key, const std::string& where, bool required = false)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        if (required)
            refuse(where + ": \"" + key + "\" is missing");
        return {};
    }
    if (!it->is_string())
        refuse(where + ": \"" + key + "\" is not a text");
    return it->get<std::string>();
}

int64_t integer(const Json& object, const char* key, const std::string& where, int64_t low, int64_t high,
                int64_t fallback = 0)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_number_integer())
        refuse(where + ": \"" + key + "\" is not a whole number");
    // A number past the signed range is out of every range; it is refused before it is
    // read as a signed one.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        refuse(where + ": \"" + key + "\" is out of range");
    const int64_t value = it->get<int64_t>();
    if (value < low || value > high)
        refuse(where + ": \"" + key + "\" is out of range");
    return value;
}

bool flag(const Json& object, const char* key, const std::string& where)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return false;
    if (!it->is_boolean())
        refuse(where + ": \"" + key + "\" is not true or false");
    return it->get<bool>();
}

const Json& array(const Json& object, const char* key, const std::string& where)
{
    static const Json empty = Json::array();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return empty;
    if (!it->is_array())
        refuse(where + ": \"" + key + "\" is not a list");
    return *it;
}

void requireObject(const Json& value, const std::string& where)
{
    if (!value.is_object())
        refuse(where + " is not an object");
}

std::string toHex(const std::string& bytes)
{
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    hex.pop_back();
    return hex;
}

std::string fromHex(const std::string& hex, const std::string& where)
{
    std::string bytes(hex.size() / 2, '\0');
    std::size_t length = 0;
    if (hex.size() % 2 != 0
        || sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), hex.data(), hex.size(),
                          nullptr, &length, nullptr)
               != 0
        || length != bytes.size())
        refuse(where + " is not hexadecimal");
    return bytes;
}

Contract readContract(const Json& value, const std::string& where)
{
    requireObject(value, where);
    Contract contract;
    contract.tenant = text(value, "tenant", where, true);
    contract.user = text(value, "user", where, true);
    contract.code = text(value, "code", where);
    contract.expires = integer(value, "expires", where, 0, INT64_MAX);
    contract.token = text(value, "token", where);
    contract.email = text(value, "email", where);
    contract.givenName = text(value, "givenName", where);
    contract.familyName = text(value, "familyName", where);
    if (contract.tenant.empty() || contract.user.empty())
        refuse(where + ": the tenant and the user must not be empty");
    if (contract.code.empty() && contract.token.empty())
        refuse(where + ": a contract needs a code or a token");
    return contract;
}

Json writeContract(const Contract& contract)
{
    return Json{{"tenant", contract.tenant}, {"user", contract.user},           {"code", contract.code},
                {"expires", contract.expires}, {"token", contract.token},      {"email", contract.email},
                {"givenName", contract.givenName}, {"familyName", contract.familyName}};
}

std::vector<std::string> parts(const std::string& text)
{
    std::vector<std::string> result;
    std::string current;
    for (const char c : text) {
        if (c == '\\' || c == '/') {
            result.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    result.push_back(current);
    return result;
}

std::filesystem::path environmentFolder(const char* variable, const std::filesystem::path& fallback)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    return fallback;
}

} // namespace

StoredUser* ServerState::findUser(const std::string& tenant, const std::string& user)
{
    for (auto& stored : users) {
        if (stored.tenant == tenant && stored.user == user)
            return &stored;
    }
    return nullptr;
}

const Contract* ServerState::findContract(const std::string& tenant, const std::string& user) const
{
    for (const auto& contract : contracts) {
        if (contract.tenant == tenant && contract.user == user)
            return &contract;
    }
    return nullptr;
}

ServerState parseState(const std::string& fileText)
{
    Json root;
    try {
        root = Json::parse(fileText);
    } catch (const Json::exception& error) {
        refuse(std::string("the state file is not JSON: ") + error.what());
    }
    requireObject(root, "the state file");
    if (!root.contains("format") || root["format"] != kFormat)
        refuse("the file is not a state file of the stand-in security server");
    if (integer(root, "version", "the state file", 0, INT32_MAX) != kFormatVersion)
        refuse("the state file has an unknown version");

    ServerState state;
    if (root.contains("policy")) {
        const Json& policy = root["policy"];
        requireObject(policy, "\"policy\"");
        state.policy.maxAttempts = static_cast<int32_t>(integer(policy, "maxAttempts", "\"policy\"", 1, kMostAttempts, 5));
        state.policy.lockAfter = static_cast<int32_t>(integer(policy, "lockAfter", "\"policy\"", 0, kLargestLockAfter, 3));
        state.policy.lockSeconds = static_cast<int32_t>(integer(policy, "lockSeconds", "\"policy\"", 0, kLongestLockSeconds, 30));
    }
    std::size_t index = 0;
    for (const Json& value : array(root, "users", "the state file")) {
        const std::string where = "user " + std::to_string(index++);
        requireObject(value, where);
        StoredUser user;
        user.tenant = text(value, "tenant", where, true);
        user.user = text(value, "user", where, true);
        user.pinHash = text(value, "pinHash", where);
        user.token = text(value, "token", where);
        user.email = text(value, "email", where);
        user.givenName = text(value, "givenName", where);
        user.familyName = text(value, "familyName", where);
        user.failures = static_cast<int32_t>(integer(value, "failures", where, 0, kMostFailures));
        user.lockedUntil = integer(value, "lockedUntil", where, 0, INT64_MAX);
        user.locked = flag(value, "locked", where);
        user.signedInByCode = flag(value, "signedInByCode", where);
        if (user.tenant.empty() || user.user.empty())
            refuse(where + ": the tenant and the user must not be empty");
        if (user.pinHash.empty() && user.token.empty() && !user.signedInByCode)
            refuse(where + ": a user needs a PIN hash, a token or a sign-in by authorisation code");
        if (!user.pinHash.empty() && user.pinHash.rfind("$argon2id$", 0) != 0)
            refuse(where + ": the PIN hash is not an Argon2id hash");
        if (state.findUser(user.tenant, user.user) != nullptr)
            refuse(where + " is listed twice");
        state.users.push_back(std::move(user));
    }
    index = 0;
    for (const Json& value : array(root, "contracts", "the state file"))
        state.contracts.push_back(readContract(value, "contract " + std::to_string(index++)));
    for (const Json& value : array(root, "usedContracts", "the state file")) {
        if (!value.is_string())
            refuse("\"usedContracts\" holds something other than a text");
        state.usedContracts.push_back(value.get<std::string>());
    }
    if (root.contains("dataEntries")) {
        const Json& entries = root["dataEntries"];
        requireObject(entries, "\"dataEntries\"");
        for (const auto& [key, value] : entries.items()) {
            if (!value.is_string())
                refuse("the data entry \"" + key + "\" is not a text");
            state.dataEntries[key] = value.get<std::string>();
        }
    }
    index = 0;
    for (const Json& value : array(root, "properties", "the state file")) {
        const std::string where = "property " + std::to_string(index++);
        requireObject(value, where);
        StoredProperty property;
        property.key = text(value, "key", where, true);
        property.owner = static_cast<int32_t>(integer(value, "owner", where, INT32_MIN, INT32_MAX));
        property.type = static_cast<int32_t>(integer(value, "type", where, INT32_MIN, INT32_MAX));
        property.value = fromHex(text(value, "value", where), where + ": \"value\"");
        state.properties.push_back(std::move(property));
    }
    if (root.contains("update") && !root["update"].is_null()) {
        const Json& value = root["update"];
        const std::string where = "\"update\"";
        requireObject(value, where);
        UpdateInformation update;
        update.status = static_cast<int32_t>(integer(value, "status", where, 0, kLargestUpdateStatus));
        update.updateUrl = text(value, "updateUrl", where);
        update.infoUrl = text(value, "infoUrl", where);
        update.updateType = static_cast<int32_t>(integer(value, "updateType", where, INT32_MIN, INT32_MAX));
        update.digest = fromHex(text(value, "digest", where), where + ": \"digest\"");
        update.expiresInSeconds = static_cast<uint32_t>(integer(value, "expiresInSeconds", where, 0, UINT32_MAX));
        update.offer = static_cast<int32_t>(integer(value, "offer", where, 0, kLargestUpdateStatus));
        if (update.offer != 0 && update.offer != 1 && update.offer != 8)
            refuse(where + ": \"offer\" is neither 0, 1 nor 8");
        state.update = update;
    }
    for (const Json& value : array(root, "minimumVersion", "the state file")) {
        if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > INT32_MAX)
            refuse("\"minimumVersion\" holds something other than a small whole number");
        state.minimumVersion.push_back(static_cast<int32_t>(value.get<int64_t>()));
    }
    if (state.minimumVersion.size() > 3)
        refuse("\"minimumVersion\" has more than three numbers");
    // The clock only ever moves on: a time computed from it (a lock's end, a contract's expiry)
    // then never falls before the epoch, where the reader would refuse it.
    state.clockOffset = integer(root, "clockOffset", "the state file", 0, kLargestClockOffset);
    return state;
}

std::string serializeState(const ServerState& state)
{
    Json users = Json::array();
    for (const auto& user : state.users) {
        users.push_back(Json{{"tenant", user.tenant},
                             {"user", user.user},
                             {"pinHash", user.pinHash},
                             {"token", user.token},
                             {"email", user.email},
                             {"givenName", user.givenName},
                             {"familyName", user.familyName},
                             {"failures", user.failures},
                             {"lockedUntil", user.lockedUntil},
                             {"locked", user.locked},
                             {"signedInByCode", user.signedInByCode}});
    }
    Json contracts = Json::array();
    for (const auto& contract : state.contracts)
        contracts.push_back(writeContract(contract));
    Json properties = Json::array();
    for (const auto& property : state.properties) {
        properties.push_back(Json{{"key", property.key},
                                  {"owner", property.owner},
                                  {"type", property.type},
                                  {"value", toHex(property.value)}});
    }
    Json update = nullptr;
    if (state.update) {
        update = Json{{"status", state.update->status},
                      {"updateUrl", state.update->updateUrl},
                      {"infoUrl", state.update->infoUrl},
                      {"updateType", state.update->updateType},
                      {"digest", toHex(state.update->digest)},
                      {"expiresInSeconds", state.update->expiresInSeconds},
                      {"offer", state.update->offer}};
    }
    const Json root{
        {"format", kFormat},
        {"version", kFormatVersion},
        {"policy",
         {{"maxAttempts", state.policy.maxAttempts},
          {"lockAfter", state.policy.lockAfter},
          {"lockSeconds", state.policy.lockSeconds}}},
        {"users", users},
        {"contracts", contracts},
        {"usedContracts", state.usedContracts},
        {"dataEntries", state.dataEntries},
        {"properties", properties},
        {"update", update},
        {"minimumVersion", state.minimumVersion},
        {"clockOffset", state.clockOffset},
    };
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::vector<Contract> parseContracts(const std::string& fileText)
{
    Json root;
    try {
        root = Json::parse(fileText);
    } catch (const Json::exception& error) {
        refuse(std::string("the contract file is not JSON: ") + error.what());
    }
    requireObject(root, "the contract file");
    static_cast<void>(member(root, "contracts", "the contract file"));
    std::vector<Contract> contracts;
    std::size_t index = 0;
    for (const Json& value : array(root, "contracts", "the contract file"))
        contracts.push_back(readContract(value, "contract " + std::to_string(index++)));
    return contracts;
}

std::optional<std::filesystem::path> storageFolder(const std::string& text)
{
    const auto list = parts(text);
    if (list.size() < 2)
        return std::nullopt;
    std::filesystem::path base;
    if (list[0] == "%AppData%") {
        const char* home = std::getenv("HOME");
        base = environmentFolder("XDG_DATA_HOME",
                                 std::filesystem::path(home != nullptr ? home : "/") / ".local" / "share");
    } else if (list[0] == "%Temp%") {
        base = environmentFolder("TMPDIR", "/tmp");
    } else {
        return std::nullopt;
    }
    std::filesystem::path folder = base;
    for (std::size_t i = 1; i < list.size(); ++i) {
        const auto& part = list[i];
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos
            || part.find('%') != std::string::npos || part.find('\0') != std::string::npos)
            return std::nullopt;
        folder /= part;
    }
    return folder;
}

} // namespace stand_in
