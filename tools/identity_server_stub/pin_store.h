#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace identity_server_stub {

// The PINs that the stub's accounts chose at their first sign-in, kept only as salted
// Argon2id hashes (as the stand-in SDK keeps its PINs), in memory or in an owner-only file
// that survives restarts of the demo. An account that never signed in here has the
// stub's fixed PIN, as an account set up elsewhere would.
class PinStore
{
public:
    // Reads the file when it exists; raises std::runtime_error for one that is no PIN file
    // of the stub (it is then left as it is).
    void useFile(const std::filesystem::path& file);

    void set(const std::string& account, const std::string& pin);
    // Whether the account chose a PIN here (else it has the stub's fixed one).
    [[nodiscard]] bool known(const std::string& account) const;
    [[nodiscard]] bool matches(const std::string& account, const std::string& pin) const;

private:
    void save() const;

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_hashes; // account -> Argon2id string
    std::optional<std::filesystem::path> m_file;
};

} // namespace identity_server_stub
