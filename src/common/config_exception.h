#pragma once

#include "common/errors.h"

#include <optional>
#include <string>

namespace common {

// A configuration file that does not follow its rules: malformed JSON, a top level that
// is not an object, a required key missing or null, a key of the wrong type, a value the
// application cannot run with. Names the file (once known) and the key at fault, such as
//   Configuration file "assets/wum_sdk_config/feature_config.json", key "servers[0].name":
//   expected a string, got a number
class ConfigException : public FormatException
{
public:
    ConfigException(std::string key, std::string reason, std::optional<int64_t> offset = std::nullopt);

    // The same error, now naming the file it was read from.
    ConfigException inFile(std::string file) const;

    const std::string& file() const noexcept { return m_file; }
    const std::string& key() const noexcept { return m_key; } // empty when no single key is at fault
    const std::string& reason() const noexcept { return m_reason; }

private:
    ConfigException(std::string file, std::string key, std::string reason, std::optional<int64_t> offset);
    static std::string compose(const std::string& file, const std::string& key, const std::string& reason);

    std::string m_file;
    std::string m_key;
    std::string m_reason;
};

} // namespace common
