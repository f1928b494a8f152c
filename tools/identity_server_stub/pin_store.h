#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "private_folder.h"

namespace identity_server_stub {

// A state file of the stub: the folder that holds it, opened and found private once (see
// stand_in::preparePrivateFolder; a bare file name is in the working folder, which is
// checked the same way), and the file's name in it. Reads and writes go through the
// folder, so one swapped for a link after the check is neither read nor written. Raises
// std::runtime_error when the folder is refused or the path names no file.
struct PrivateFile
{
    stand_in::PrivateFolder folder;
    std::string name;
};
PrivateFile openPrivateFile(const std::filesystem::path& file);

// Whether the text is UTF-8, as every text of a JSON file or page must be.
bool isUtf8(const std::string& text);

// The PINs that the stub's accounts chose at their first sign-in, kept only as salted
// Argon2id hashes (as the stand-in SDK keeps its PINs), in memory or in an owner-only file
// that survives restarts of the demo. An account that never signed in here has the
// stub's fixed PIN, as an account set up elsewhere would.
class PinStore
{
public:
    // Checks the file's folder (see openPrivateFile), keeps it open for every later save
    // and reads the file when it exists. Raises std::runtime_error for a folder that is
    // refused and for a file that is a link, no plain file or no PIN file of the stub (it
    // is then left as it is).
    void useFile(const std::filesystem::path& file);

    // Raises std::invalid_argument for an account that is not UTF-8, which the file (JSON)
    // cannot hold: kept only in memory, it would make every later save fail.
    void set(const std::string& account, const std::string& pin);
    // Keeps the PIN of an account that has none yet: whether it had none is decided at the
    // moment the PIN is kept. False, and the PIN it has is kept, when it has one. Raises as set().
    [[nodiscard]] bool setFirst(const std::string& account, const std::string& pin);
    // Whether the account chose a PIN here (else it has the stub's fixed one).
    [[nodiscard]] bool known(const std::string& account) const;
    [[nodiscard]] bool matches(const std::string& account, const std::string& pin) const;

private:
    bool keep(const std::string& account, const std::string& pin, bool replace);
    void save() const;

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_hashes; // account -> Argon2id string
    std::optional<PrivateFile> m_file;
};

} // namespace identity_server_stub
