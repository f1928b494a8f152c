/*
 * Turns configuration text into checked values, and values back into text. parseObject() parses
 * the text while a KeyTracker follows along, so that a number too large for a double can be
 * reported under its key path. An ObjectReader then looks keys up in one parsed object: its typed
 * getters go through required() or optional(), which share checked() for the type test. The reader
 * only refers to the JSON it was given, so that JSON must outlive it. The dump, number and text
 * functions at the end serve writing, hashing and display.
 */
#include "common/config_json.h"

#include <limits>
#include <vector>

namespace common::config_json {
namespace {

std::string describe(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "an integer";
    case Json::value_t::number_float:
        return "a number with a fraction or an exponent";
    default:
        return "an unexpected value";
    }
}

// Text without the prefix, or without a closing "] ", comes back unchanged.
std::string stripLibraryPrefix(std::string text)
{
    // "[json.exception.parse_error.101] parse error at line 1, ..." -> "parse error at line 1, ..."
    if (text.starts_with("[json.exception.")) {
        if (const auto end = text.find("] "); end != std::string::npos)
            text.erase(0, end + 2);
    }
    return text;
}

// Follows the parser through the text, so that a value it refuses can be named by its
// key path ("servers[0].port").
class KeyTracker
{
public:
    // Returning true tells the parser to keep the value; false would drop it from the result.
    bool onEvent(int depth, Json::parse_event_t event, const Json& parsed)
    {
        static_cast<void>(depth);
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            // Counts the new element in the enclosing array, so it must run before the push makes
            // the new frame the innermost one.
            startElement();
            m_frames.push_back({event == Json::parse_event_t::array_start, {}, 0});
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (!m_frames.empty())
                m_frames.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!m_frames.empty() && parsed.is_string())
                m_frames.back().key = parsed.get<std::string>();
            break;
        case Json::parse_event_t::value:
            // Inside an object nothing is counted, since the last key already names the value.
            if (!m_frames.empty() && m_frames.back().array)
                ++m_frames.back().started;
            break;
        }
        return true;
    }

    // The path of the value being read now.
    std::string path() const
    {
        std::string text;
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            const Frame& frame = m_frames[i];
            if (!frame.array) {
                text = keyPath(text, frame.key);
                continue;
            }
            // Inner arrays and objects are counted when they start; a plain value only
            // once it is read.
            const bool innermost = i + 1 == m_frames.size();
            text += "[" + std::to_string(innermost ? frame.started : frame.started - 1) + "]";
        }
        return text;
    }

private:
    // One open object or array: `key` is the last key seen and matters for objects, `started` is
    // the element count and matters for arrays.
    struct Frame
    {
        bool array;
        std::string key;
        int64_t started;
    };

    void startElement()
    {
        if (!m_frames.empty() && m_frames.back().array)
            ++m_frames.back().started;
    }

    std::vector<Frame> m_frames;
};

} // namespace

// The two specific handlers must stand before the one for Json::exception, their common base, or
// it would catch their errors and lose the byte offset or the key path.
Json parseObject(std::string_view text)
{
    Json value;
    KeyTracker tracker;
    try {
        value = Json::parse(text.begin(), text.end(), [&tracker](int depth, Json::parse_event_t event, Json& parsed) {
            return tracker.onEvent(depth, event, parsed);
        });
    } catch (const Json::parse_error& error) {
        throw ConfigException({}, "malformed JSON: " + stripLibraryPrefix(error.what()),
                              static_cast<int64_t>(error.byte));
    } catch (const Json::out_of_range& error) {
        // A number beyond what a double holds (1.5e331).
        throw ConfigException(tracker.path(), "number out of range: " + stripLibraryPrefix(error.what()));
    } catch (const Json::exception& error) {
        throw ConfigException({}, "malformed JSON: " + stripLibraryPrefix(error.what()));
    }
    // Valid JSON can still be a list or a plain value: "[]" ends here with "got an array".
    if (!value.is_object())
        throw ConfigException({}, "expected a JSON object at the top level, got " + describe(value));
    return value;
}

std::string keyPath(const std::string& parent, std::string_view key)
{
    std::string path = parent;
    if (!path.empty())
        path += '.';
    return path.append(key);
}

// Members are initialised in declaration order, so checked() still sees `path` before it is moved
// into m_path.
ObjectReader::ObjectReader(const Json& value, std::string path, WrongKind wrongKind)
    : m_wrongKind(wrongKind), m_object(checked(value, path, {}, "an object", &Json::is_object)), m_path(std::move(path))
{
}

// Returns the very value it was given, so the getters can chain on it without a copy. `path` names
// the value in the message, while `key` is only passed on to the hook.
const Json& ObjectReader::checked(const Json& value, const std::string& path, std::string_view key,
                                  const char* expected, TypeTest test) const
{
    if (!(value.*test)()) {
        if (m_wrongKind)
            m_wrongKind(path, key, expected, value);
        throw ConfigException(path, std::string("expected ") + expected + ", got " + describe(value));
    }
    return value;
}

const Json& ObjectReader::required(std::string_view key, const char* expected, TypeTest test) const
{
    const auto found = m_object.find(key);
    if (found == m_object.end())
        throw ConfigException(keyPath(m_path, key), std::string("required key is missing (expected ") + expected + ")");
    // Null is caught before the type test, so for a required key it never reaches the WrongKind
    // hook. A null list element does, because elements go straight to checked().
    if (found->is_null())
        throw ConfigException(keyPath(m_path, key), std::string("required key is null (expected ") + expected + ")");
    return checked(*found, keyPath(m_path, key), key, expected, test);
}

// A null pointer means "not given"; otherwise the result points into the JSON the reader refers
// to.
const Json* ObjectReader::optional(std::string_view key, const char* expected, TypeTest test) const
{
    const auto found = m_object.find(key);
    if (found == m_object.end() || found->is_null())
        return nullptr;
    return &checked(*found, keyPath(m_path, key), key, expected, test);
}

std::int64_t ObjectReader::integerValue(const Json& value, const std::string& path)
{
    // The parser stores non-negative integers as unsigned, so they can exceed the signed range:
    // 9223372036854775807 passes, one more throws. Without the test the cast would yield a
    // negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw ConfigException(path, "the integer " + std::to_string(number) + " is out of range");
        return static_cast<std::int64_t>(number);
    }
    return value.get<std::int64_t>();
}

std::string ObjectReader::string(std::string_view key) const
{
    return required(key, "a string", &Json::is_string).get<std::string>();
}

std::optional<std::string> ObjectReader::optionalString(std::string_view key) const
{
    const Json* value = optional(key, "a string", &Json::is_string);
    return value ? std::optional(value->get<std::string>()) : std::nullopt;
}

bool ObjectReader::boolean(std::string_view key) const
{
    return required(key, "a boolean", &Json::is_boolean).get<bool>();
}

std::optional<bool> ObjectReader::optionalBoolean(std::string_view key) const
{
    const Json* value = optional(key, "a boolean", &Json::is_boolean);
    return value ? std::optional(value->get<bool>()) : std::nullopt;
}

// is_number_integer holds for signed and unsigned storage alike, but not for 1.0, which is stored
// as a floating-point number.
std::int64_t ObjectReader::integer(std::string_view key) const
{
    return integerValue(required(key, "an integer", &Json::is_number_integer), keyPath(m_path, key));
}

std::optional<std::int64_t> ObjectReader::optionalInteger(std::string_view key) const
{
    const Json* value = optional(key, "an integer", &Json::is_number_integer);
    return value ? std::optional(integerValue(*value, keyPath(m_path, key))) : std::nullopt;
}

std::vector<std::string> ObjectReader::stringList(std::string_view key) const
{
    const Json& list = required(key, "an array of strings", &Json::is_array);
    std::vector<std::string> values;
    values.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The index goes into the path, so a bad second element of "tenants" is reported as
        // "tenants[1]".
        const std::string path = keyPath(m_path, key) + "[" + std::to_string(i) + "]";
        values.push_back(checked(list[i], path, key, "a string", &Json::is_string).get<std::string>());
    }
    return values;
}

std::map<std::string, std::string> ObjectReader::stringMap(std::string_view key) const
{
    const Json& object = required(key, "an object of strings", &Json::is_object);
    std::map<std::string, std::string> values;
    // Each entry is named by its own path, the map's key followed by the entry's name, while the
    // hook still gets the map's key.
    for (const auto& [name, value] : object.items())
        values.emplace(name, checked(value, keyPath(keyPath(m_path, key), name), key, "a string", &Json::is_string)
                                 .get<std::string>());
    return values;
}

std::optional<Json> ObjectReader::optionalObject(std::string_view key) const
{
    const Json* value = optional(key, "an object", &Json::is_object);
    // Copies the object, so the result does not depend on the reader's JSON.
    return value ? std::optional(*value) : std::nullopt;
}

// Compact output on one line, with non-ASCII characters left as UTF-8. The library's default error
// handler would throw on ill-formed UTF-8; `replace` writes a replacement character instead.
std::string dump(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump(const OrderedJson& value)
{
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Rebuilds the value from the inside out, leaving keys, texts, booleans and nulls as they are.
// Both 1 and 1.0 end as the double 1.0 and so dump alike. Large integers that differ may round to
// the same double, which for a hash means a collision and not a wrong result.
OrderedJson numbersByValue(OrderedJson value)
{
    if (value.is_structured()) {
        for (auto& element : value)
            element = numbersByValue(std::move(element));
    } else if (value.is_number()) {
        const double number = value.get<double>();
        // -0.0 compares equal to 0.0, so this replaces it with positive zero, which would
        // otherwise be written differently.
        value = number == 0.0 ? 0.0 : number;
    }
    return value;
}

// Recurses through objects and arrays, so {"a": [1, "x"]} becomes {a: [1, x]}. Numbers, booleans
// and null fall through to dump() and keep their JSON spelling.
std::string TextForm::textOf(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_object()) {
        std::string text = "{";
        bool first = true;
        for (const auto& [key, element] : value.items()) {
            text += (first ? "" : ", ") + key + ": " + textOf(element);
            first = false;
        }
        return text + "}";
    }
    if (value.is_array()) {
        std::string text = "[";
        for (std::size_t i = 0; i < value.size(); ++i)
            text += (i ? ", " : "") + textOf(value[i]);
        return text + "]";
    }
    return dump(value);
}

// Entries come out in the map's key order; an empty map gives "{}".
std::string TextForm::textOf(const std::map<std::string, std::string>& values)
{
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : values) {
        text += (first ? "" : ", ") + key + ": " + value;
        first = false;
    }
    return text + "}";
}

} // namespace common::config_json
