/*
 * Builds the one-line message of a configuration error from the file, the key and the reason, and
 * keeps the three parts separately so that the error can be rebuilt once the file is known.
 */
#include "common/config_exception.h"

namespace common {

ConfigException::ConfigException(std::string key, std::string reason, std::optional<int64_t> offset)
    : ConfigException({}, std::move(key), std::move(reason), offset)
{
}

// The base class is initialised before the members, so compose() reads the three strings before
// they are moved from.
ConfigException::ConfigException(std::string file, std::string key, std::string reason,
                                 std::optional<int64_t> offset)
    : FormatException(compose(file, key, reason), offset),
      m_file(std::move(file)),
      m_key(std::move(key)),
      m_reason(std::move(reason))
{
}

ConfigException ConfigException::inFile(std::string file) const
{
    return ConfigException(std::move(file), m_key, m_reason, offset());
}

// An empty file and key "a" give `Key "a": reason`; with both empty the reason stands alone.
std::string ConfigException::compose(const std::string& file, const std::string& key, const std::string& reason)
{
    std::string text;
    if (!file.empty())
        text += "Configuration file \"" + file + "\"";
    if (!key.empty())
        text += std::string(text.empty() ? "Key" : ", key") + " \"" + key + "\"";
    if (!text.empty())
        text += ": ";
    return text + reason;
}

} // namespace common
