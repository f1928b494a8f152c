#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sdk_wrapper::api {

// The local preferences store: a flat JSON object in a file of the application-support
// folder. The bridge only reads it, for the start-up measurements that other software
// may have left there.
class LocalPreferences
{
public:
    virtual ~LocalPreferences() = default;

    // Reads the store again from its file. A missing file is an empty store; a file that
    // is not a JSON object raises a FormatException.
    virtual void reload() = 0;

    // The integer under `key`; none when the key is absent. A value that is not an
    // integer raises a StateError.
    virtual std::optional<int64_t> getInt(const std::string& key) const = 0;
};

class JsonFilePreferences final : public LocalPreferences
{
public:
    explicit JsonFilePreferences(std::string path) : m_path(std::move(path)) {}

    // "preferences.json" in the application-support folder.
    static std::string defaultPath();

    void reload() override;
    std::optional<int64_t> getInt(const std::string& key) const override;

private:
    std::string m_path;
    nlohmann::json m_values = nlohmann::json::object();
};

} // namespace sdk_wrapper::api
