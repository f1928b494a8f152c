/*
 * Turns single keys of a JSON object into C++ values and back. Each reader first asks member() for
 * the key and checks the JSON type before it converts, so a mismatch surfaces as FormatError and
 * not as the library's own type exception. object() and objectList() take a record's reader as a
 * callback, which is how nested records are walked; optionalToJson() and listToJson() go the other
 * way through each record's toJson().
 */
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "jov/models/format_error.h"

// Strict readers shared by the transaction models. A key that is absent or null is
// absent; a key of another JSON type fails the whole text with FormatError, which the
// parser turns into plain text.
namespace jov::strict_json {

using Json = nlohmann::json;

// The pointer refers into the object and is valid only while that lives unchanged. On a JSON value
// that is not an object, find() gives end(), so the key reads as absent.
inline const Json* member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

inline std::string text(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return {};
    if (!value->is_string())
        throw FormatError(std::string("\"") + key + "\" is not a text");
    return value->get<std::string>();
}

inline int64_t integer(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return 0;
    // The parser stores non-negative integers as unsigned, and is_number_integer() is true for
    // those too, so this test comes first: 9223372036854775808 is refused here instead of wrapping
    // to a negative number.
    if (value->is_number_unsigned()) {
        const auto v = value->get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw FormatError(std::string("\"") + key + "\" is out of range");
        return static_cast<int64_t>(v);
    }
    // A number written with a fraction fails too, even 2.0.
    if (!value->is_number_integer())
        throw FormatError(std::string("\"") + key + "\" is not an integer");
    return value->get<int64_t>();
}

inline double number(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return 0.0;
    // Whole numbers pass as well: 12 gives 12.0.
    if (!value->is_number())
        throw FormatError(std::string("\"") + key + "\" is not a number");
    return value->get<double>();
}

template <typename T, typename Read>
std::optional<T> object(const Json& object, const char* key, Read read)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        throw FormatError(std::string("\"") + key + "\" is not an object");
    // The nested reader runs only on a real object, and its own FormatError passes through
    // unchanged.
    return read(*value);
}

// A list of objects; `required` makes its absence a format failure.
template <typename T, typename Read>
std::vector<T> objectList(const Json& object, const char* key, Read read, bool required)
{
    const Json* value = member(object, key);
    // Only an absent or null key counts as missing; an empty array satisfies `required`.
    if (!value) {
        if (required)
            throw FormatError(std::string("\"") + key + "\" is missing");
        return {};
    }
    if (!value->is_array())
        throw FormatError(std::string("\"") + key + "\" is not a list");
    std::vector<T> list;
    list.reserve(value->size());
    for (const Json& element : *value) {
        // One bad element, null included, fails the whole list.
        if (!element.is_object())
            throw FormatError(std::string("an element of \"") + key + "\" is not an object");
        list.push_back(read(element));
    }
    return list;
}

inline std::vector<std::string> textList(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        return {};
    if (!value->is_array())
        throw FormatError(std::string("\"") + key + "\" is not a list");
    std::vector<std::string> list;
    for (const Json& element : *value) {
        // A null element is an error here, although a null key just gives an empty list.
        if (!element.is_string())
            throw FormatError(std::string("an element of \"") + key + "\" is not a text");
        list.push_back(element.get<std::string>());
    }
    return list;
}

template <typename T>
nlohmann::ordered_json optionalToJson(const std::optional<T>& value)
{
    // An empty optional becomes null, which member() reads as absent again.
    return value ? value->toJson() : nlohmann::ordered_json(nullptr);
}

template <typename T>
nlohmann::ordered_json listToJson(const std::vector<T>& list)
{
    // Starting from an explicit array makes an empty list [] and not null.
    auto array = nlohmann::ordered_json::array();
    for (const T& element : list)
        array.push_back(element.toJson());
    return array;
}

} // namespace jov::strict_json
