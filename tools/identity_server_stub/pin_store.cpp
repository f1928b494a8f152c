#include "identity_server_stub/pin_store.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "identity_server_stub/identity_server_stub.h"
#include "pin_hash.h"
#include "server_state.h"

namespace identity_server_stub {

namespace {

constexpr const char* kFormat = "identity-stub-pins";

} // namespace

void PinStore::useFile(const std::filesystem::path& file)
{
    std::lock_guard lock(m_mutex);
    m_file = file;
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return; // nobody signed in yet
    std::ostringstream text;
    text << stream.rdbuf();
    const auto root = nlohmann::json::parse(text.str(), nullptr, false);
    if (!root.is_object() || root.value("format", "") != kFormat || !root.contains("pins") || !root["pins"].is_object())
        throw std::runtime_error("the file " + file.string() + " is no PIN file of the identity stub");
    for (const auto& [account, hash] : root["pins"].items()) {
        if (!hash.is_string() || hash.get<std::string>().rfind("$argon2id$", 0) != 0)
            throw std::runtime_error("the file " + file.string() + " holds something other than PIN hashes");
        m_hashes[account] = hash.get<std::string>();
    }
}

void PinStore::set(const std::string& account, const std::string& pin)
{
    const std::string hash = stand_in::hashPin(pin); // slow on purpose: outside the lock
    std::lock_guard lock(m_mutex);
    m_hashes[account] = hash;
    save();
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
        hash = found->second;
    }
    return stand_in::pinMatches(hash, pin);
}

void PinStore::save() const
{
    if (!m_file)
        return;
    try {
        if (m_file->has_parent_path())
            stand_in::preparePrivateFolder(m_file->parent_path());
        nlohmann::json root{{"format", kFormat}, {"pins", m_hashes}};
        stand_in::writeFileAtomically(*m_file, root.dump(2) + "\n");
    } catch (const std::exception& error) {
        std::cerr << "identity_server: the PINs are not saved: " << error.what() << std::endl;
    }
}

} // namespace identity_server_stub
