/*
 * Serves integers from an in-memory copy of a JSON file: reload replaces the copy and getInt looks
 * only there, so a lookup before the first reload finds nothing.
 */
#include "sdk_wrapper/api/local_preferences.h"

#include <fstream>
#include <iterator>

#include <QStandardPaths>

#include "common/errors.h"

namespace sdk_wrapper::api {

std::string JsonFilePreferences::defaultPath()
{
    return (QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/preferences.json").toStdString();
}

void JsonFilePreferences::reload()
{
    std::ifstream file(m_path, std::ios::binary);
    if (!file) {
        m_values = nlohmann::json::object();
        return;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // With exceptions off, the parser returns a discarded value for bad text, an empty file
    // included. m_values is assigned only after the check, so a failed reload keeps the earlier
    // values.
    auto values = nlohmann::json::parse(text, nullptr, false);
    if (values.is_discarded() || !values.is_object())
        throw common::FormatException("The preferences file " + m_path + " does not hold a JSON object");
    m_values = std::move(values);
}

std::optional<int64_t> JsonFilePreferences::getInt(const std::string& key) const
{
    const auto it = m_values.find(key);
    if (it == m_values.end() || it->is_null())
        return std::nullopt;
    // Tested first because is_number_integer accepts unsigned values too: 9223372036854775808
    // would pass it and come out negative.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
        throw common::StateError("The preference " + key + " does not fit a 64-bit integer");
    if (!it->is_number_integer())
        throw common::StateError("The preference " + key + " is not an integer");
    return it->get<int64_t>();
}

} // namespace sdk_wrapper::api
