/*
 * Reads the version record from JSON and writes it back as JSON or as a line of text. Text is
 * parsed first and then goes through the same key checks as ready JSON, so both roads accept the
 * same records. Small helpers carry the rules: the optional readers treat an absent key and a null
 * alike, and the required readers build on them and reject both.
 */
#include "sdk_handler/model/app_version.h"

#include "common/errors.h"

namespace sdk_handler {

namespace {

// The pointer returned points into the given JSON, so it must not outlive that object or a change
// to it.
const nlohmann::json* lookUp(const nlohmann::json& json, const char* key)
{
    const auto found = json.find(key);
    return found == json.end() || found->is_null() ? nullptr : &*found;
}

[[noreturn]] void typeFailure(const char* key, const char* type)
{
    throw common::ArgumentError("\"" + std::string(key) + "\" must be " + type, "AppVersion");
}

std::optional<std::string> optionalText(const nlohmann::json& json, const char* key)
{
    const auto* value = lookUp(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        typeFailure(key, "a text");
    return value->get<std::string>();
}

// A missing key, a null and a value of another type all end in the same message, for example
// "appName" must be a text.
std::string requiredText(const nlohmann::json& json, const char* key)
{
    auto text = optionalText(json, key);
    if (!text)
        typeFailure(key, "a text");
    return std::move(*text);
}

std::optional<int64_t> optionalInt(const nlohmann::json& json, const char* key)
{
    const auto* value = lookUp(json, key);
    if (!value)
        return std::nullopt;
    // 1.0 is not an integer here, as in the version file's own reader
    if (!value->is_number_integer())
        typeFailure(key, "an integer");
    // The library stores large positive numbers as unsigned and would convert them without a range
    // check. 9223372036854775808 is one above the signed maximum and would turn negative, so it is
    // refused here.
    if (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(INT64_MAX))
        typeFailure(key, "an integer");
    return value->get<int64_t>();
}

int64_t requiredInt(const nlohmann::json& json, const char* key)
{
    const auto number = optionalInt(json, key);
    if (!number)
        typeFailure(key, "an integer");
    return *number;
}

// Absent values become an explicit null, which keeps the key in the output; reading that null back
// gives an absent value again.
template <typename T>
nlohmann::ordered_json jsonOf(const std::optional<T>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

template <typename T>
std::string textOf(const std::optional<T>& value)
{
    if (!value)
        return "null";
    if constexpr (std::is_same_v<T, std::string>)
        return *value;
    else
        return std::to_string(*value);
}

} // namespace

AppVersion AppVersion::fromJson(const nlohmann::json& json)
{
    // Checked first so that a list or a bare number is reported as such and not as a missing
    // appName. After it the keys are read in turn, and the first bad one ends the reading.
    if (!json.is_object())
        throw common::ArgumentError("the version must be a JSON object", "AppVersion");
    AppVersion version;
    version.appName = requiredText(json, "appName");
    version.macAppName = optionalText(json, "macAppName");
    version.windowsAppName = optionalText(json, "windowsAppName");
    version.locale = requiredText(json, "locale");
    version.majorVersion = requiredInt(json, "majorVersion");
    version.minorVersion = requiredInt(json, "minorVersion");
    version.macOsMinorVersion = optionalInt(json, "macOsMinorVersion");
    version.windowsMinorVersion = optionalInt(json, "windowsMinorVersion");
    version.buildNumber = requiredInt(json, "buildNumber");
    return version;
}

AppVersion AppVersion::fromJsonText(const std::string& text)
{
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // parse and out-of-range errors alike: the file's text is not usable JSON
        throw common::FormatException(std::string("the version is not valid JSON: ") + error.what());
    }
    // Outside the try block: here the JSON is well formed, and a wrong key raises ArgumentError,
    // not FormatException.
    return fromJson(json);
}

nlohmann::ordered_json AppVersion::toJson() const
{
    // The ordered type keeps the keys as inserted, while the plain json type would sort them by
    // name.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["appName"] = appName;
    json["macAppName"] = jsonOf(macAppName);
    json["windowsAppName"] = jsonOf(windowsAppName);
    json["locale"] = locale;
    json["majorVersion"] = majorVersion;
    json["minorVersion"] = minorVersion;
    json["macOsMinorVersion"] = jsonOf(macOsMinorVersion);
    json["windowsMinorVersion"] = jsonOf(windowsMinorVersion);
    json["buildNumber"] = buildNumber;
    return json;
}

std::string AppVersion::toString() const
{
    return "AppVersion(appName: " + appName + ", macAppName: " + textOf(macAppName)
        + ", windowsAppName: " + textOf(windowsAppName) + ", locale: " + locale
        + ", majorVersion: " + std::to_string(majorVersion) + ", minorVersion: " + std::to_string(minorVersion)
        + ", macOsMinorVersion: " + textOf(macOsMinorVersion) + ", windowsMinorVersion: "
        + textOf(windowsMinorVersion) + ", buildNumber: " + std::to_string(buildNumber) + ")";
}

} // namespace sdk_handler
