/*
 * Holds one hash per account in a map and, once a file is attached, rewrites that file from the
 * map after every change. Setting a PIN, first or replacing, goes through one routine that checks
 * the account, hashes, then changes and saves under the lock. Checking a PIN uses the stored hash,
 * or the fixed PIN for an account without one.
 */
#include "identity_server_stub/pin_store.h"

#include <iostream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "identity_server_stub/identity_server_stub.h"
#include "pin_hash.h"
#include "server_state.h"

namespace identity_server_stub {

namespace {

constexpr const char* kFormat = "identity-stub-pins";

} // namespace

bool isUtf8(const std::string& text)
{
    // Building the JSON value checks nothing; dump() is what raises type_error on invalid UTF-8.
    try {
        static_cast<void>(nlohmann::json(text).dump());
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

PrivateFile openPrivateFile(const std::filesystem::path& file)
{
    // A path such as pins/ has an empty file name and is refused here.
    const std::string name = file.filename().string();
    if (name.empty() || name == "." || name == "..")
        throw std::runtime_error("the path " + file.string() + " names no file");
    return PrivateFile{stand_in::preparePrivateFolder(file.has_parent_path() ? file.parent_path() : "."), name};
}

void PinStore::useFile(const std::filesystem::path& file)
{
    PrivateFile opened = openPrivateFile(file);
    const std::optional<std::string> text = opened.folder.readFile(opened.name);
    std::lock_guard lock(m_mutex);
    m_file = std::move(opened);
    if (!text)
        return; // nobody signed in yet
    // With exceptions off, malformed text yields a discarded value, which is no object, so it
    // meets the same error as a foreign file. is_object() must come first, since value() raises on
    // anything else.
    const auto root = nlohmann::json::parse(*text, nullptr, false);
    if (!root.is_object() || root.value("format", "") != kFormat || !root.contains("pins") || !root["pins"].is_object())
        throw std::runtime_error("the file " + file.string() + " is no PIN file of the identity stub");
    for (const auto& [account, hash] : root["pins"].items()) {
        // rfind from position 0 can match only at the start, so this is a prefix test.
        if (!hash.is_string() || hash.get<std::string>().rfind("$argon2id$", 0) != 0)
            throw std::runtime_error("the file " + file.string() + " holds something other than PIN hashes");
        m_hashes[account] = hash.get<std::string>();
    }
}

void PinStore::set(const std::string& account, const std::string& pin)
{
    keep(account, pin, true);
}

bool PinStore::setFirst(const std::string& account, const std::string& pin)
{
    return keep(account, pin, false);
}

bool PinStore::keep(const std::string& account, const std::string& pin, bool replace)
{
    if (!isUtf8(account))
        throw std::invalid_argument("an account that is not UTF-8 is not kept");
    const std::string hash = stand_in::hashPin(pin); // slow on purpose: outside the lock
    std::lock_guard lock(m_mutex);
    // Whether the account is new is decided under the lock. If two first sign-ins race, both hash,
    // but the second finds the entry and gets false.
    const auto [at, fresh] = m_hashes.try_emplace(account, hash);
    if (!fresh && !replace)
        return false;
    at->second = hash;
    save();
    return true;
}

bool PinStore::known(const std::string& account) const
{
    std::lock_guard lock(m_mutex);
    return m_hashes.count(account) != 0;
}

bool PinStore::matches(const std::string& account, const std::string& pin) const
{
    std::string hash;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_hashes.find(account);
        if (found == m_hashes.end())
            return stand_in::sameSecret(pin, kPin);
        // Copied so that the slow check runs without holding up other callers.
        hash = found->second;
    }
    return stand_in::pinMatches(hash, pin);
}

// The caller must hold m_mutex; locking it again here would deadlock. A failed write is only
// reported, and the new PIN still counts in memory.
void PinStore::save() const
{
    if (!m_file)
        return;
    try {
        const nlohmann::json root{{"format", kFormat}, {"pins", m_hashes}};
        m_file->folder.writeFileAtomically(m_file->name, root.dump(2) + "\n");
    } catch (const std::exception& error) {
        std::cerr << "identity_server: the PINs are not saved: " << error.what() << std::endl;
    }
}

} // namespace identity_server_stub
