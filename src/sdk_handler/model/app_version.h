#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sdk_handler {

// The version record of the application's version file, sent to the SDK in the start event.
// It is configuration read from a file, so every key is checked for its type.
struct AppVersion
{
    std::string appName;
    std::optional<std::string> macAppName;
    std::optional<std::string> windowsAppName;
    std::string locale;
    int64_t majorVersion = 0;
    int64_t minorVersion = 0;
    std::optional<int64_t> macOsMinorVersion;
    std::optional<int64_t> windowsMinorVersion;
    int64_t buildNumber = 0;

    // Raises common::ArgumentError naming the key when a required key is absent or a value
    // has another type; optional keys may be absent or null.
    static AppVersion fromJson(const nlohmann::json& json);
    // Decodes the text first; malformed JSON raises common::FormatException.
    static AppVersion fromJsonText(const std::string& text);
    // All nine keys in declaration order, absent values as null.
    nlohmann::ordered_json toJson() const;
    // "AppVersion(appName: A, macAppName: null, ...)".
    std::string toString() const;

    bool operator==(const AppVersion&) const = default;
};

} // namespace sdk_handler
