#pragma once

#include "common/config_exception.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reading rules that every configuration record follows, its text form and hash.
namespace common::config_json {

// Parsed configuration; key order does not matter for reading.
using Json = nlohmann::json;
// Written configuration: the keys in the order of the record's fields.
using OrderedJson = nlohmann::ordered_json;

// Decodes a configuration file's text; the top level must be an object. Texts are UTF-8,
// as JSON is; ill-formed UTF-8 is malformed JSON. Throws ConfigException.
[[nodiscard]] Json parseObject(std::string_view text);

// "servers" + "name" -> "servers.name"; "" + "name" -> "name".
[[nodiscard]] std::string keyPath(const std::string& parent, std::string_view key);

// A record family that raises its own error for a value of the wrong JSON kind: called with
// the value's full key path, the record key it was read for (a list's key for its
// elements), what the rule expected ("a string") and the value found, and throws. Without
// one (or should it return), the reader throws ConfigException naming the key path. The
// other rules (a required key, an integer's range) always raise ConfigException.
using WrongKind = void (*)(const std::string& path, std::string_view key, const char* expected, const Json& found);

// Reads the keys of one JSON object by the configuration's key rules:
// - a required key must be present, not null and of its JSON type;
// - an optional key may be absent or null (both "not given"); if given it must have its type;
// - a boolean is true or false; an integer is a number without fraction or exponent;
//   a list's elements each have the element type;
// - keys that are not asked for are ignored; nothing has a default value.
// The first key that breaks a rule throws ConfigException naming the key's full path.
class ObjectReader
{
public:
    // `value` must be an object; `path` is its own key path ("" for the top level).
    ObjectReader(const Json& value, std::string path, WrongKind wrongKind = nullptr);

    [[nodiscard]] std::string string(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> optionalString(std::string_view key) const;
    [[nodiscard]] bool boolean(std::string_view key) const;
    [[nodiscard]] std::optional<bool> optionalBoolean(std::string_view key) const;
    [[nodiscard]] std::int64_t integer(std::string_view key) const;
    [[nodiscard]] std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    [[nodiscard]] std::vector<std::string> stringList(std::string_view key) const;
    // An object whose values are all strings.
    [[nodiscard]] std::map<std::string, std::string> stringMap(std::string_view key) const;
    // An object whose values are kept as they are, unchecked.
    [[nodiscard]] std::optional<Json> optionalObject(std::string_view key) const;

    template <typename Record>
    [[nodiscard]] Record record(std::string_view key) const
    {
        return Record::fromJson(required(key, "an object", &Json::is_object), keyPath(m_path, key));
    }

    template <typename Record>
    [[nodiscard]] std::optional<Record> optionalRecord(std::string_view key) const
    {
        const Json* value = optional(key, "an object", &Json::is_object);
        if (!value)
            return std::nullopt;
        return Record::fromJson(*value, keyPath(m_path, key));
    }

    template <typename Record>
    [[nodiscard]] std::vector<Record> recordList(std::string_view key) const
    {
        return recordsOf<Record>(required(key, "an array", &Json::is_array), key);
    }

    template <typename Record>
    [[nodiscard]] std::optional<std::vector<Record>> optionalRecordList(std::string_view key) const
    {
        const Json* list = optional(key, "an array", &Json::is_array);
        if (!list)
            return std::nullopt;
        return recordsOf<Record>(*list, key);
    }

private:
    using TypeTest = bool (Json::*)() const noexcept;

    template <typename Record>
    std::vector<Record> recordsOf(const Json& list, std::string_view key) const
    {
        std::vector<Record> records;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = keyPath(m_path, key) + "[" + std::to_string(i) + "]";
            records.push_back(Record::fromJson(checked(list[i], path, key, "an object", &Json::is_object), path));
        }
        return records;
    }

    const Json& required(std::string_view key, const char* expected, TypeTest test) const;
    const Json* optional(std::string_view key, const char* expected, TypeTest test) const;
    const Json& checked(const Json& value, const std::string& path, std::string_view key, const char* expected,
                        TypeTest test) const;
    static std::int64_t integerValue(const Json& value, const std::string& path);

    WrongKind m_wrongKind; // before m_object: the constructor checks the object with it
    const Json& m_object;
    std::string m_path;
};

// Writing: absent optional values are left out.
template <typename T>
void put(OrderedJson& object, const char* key, const T& value)
{
    if constexpr (requires { value.toJson(); })
        object[key] = value.toJson();
    else
        object[key] = value;
}

template <typename T>
void put(OrderedJson& object, const char* key, const std::optional<T>& value)
{
    if (value)
        put(object, key, *value);
}

template <typename T>
void put(OrderedJson& object, const char* key, const std::vector<T>& values)
{
    OrderedJson list = OrderedJson::array();
    for (const T& value : values) {
        if constexpr (requires { value.toJson(); })
            list.push_back(value.toJson());
        else
            list.push_back(value);
    }
    object[key] = std::move(list);
}

// JSON text that never throws, also for texts that are not UTF-8 (replaced characters).
[[nodiscard]] std::string dump(const Json& value);
[[nodiscard]] std::string dump(const OrderedJson& value);

// The text form: the class name, then in parentheses each field as "key: value", joined
// by ", "; texts stand unquoted, absent values as "null", lists as "[a, b]" and maps as
// "{k: v}", nested records by their own text form.
class TextForm
{
public:
    explicit TextForm(std::string_view className) : m_text(className) { m_text += '('; }

    template <typename T>
    TextForm& field(std::string_view key, const T& value)
    {
        if (m_fields++ > 0)
            m_text += ", ";
        m_text.append(key).append(": ").append(textOf(value));
        return *this;
    }

    [[nodiscard]] std::string str() const { return m_text + ")"; }

    static std::string textOf(const std::string& value) { return value; }
    static std::string textOf(bool value) { return value ? "true" : "false"; }
    static std::string textOf(std::int64_t value) { return std::to_string(value); }
    // A JSON value kept as it was read (the token address tables): objects as "{k: v}",
    // arrays as "[a, b]", texts unquoted, like the records' own maps and lists.
    static std::string textOf(const Json& value);
    static std::string textOf(const std::map<std::string, std::string>& values);

    template <typename T>
        requires requires(const T& record) { { record.toString() } -> std::convertible_to<std::string>; }
    static std::string textOf(const T& record)
    {
        return record.toString();
    }

    template <typename T>
    static std::string textOf(const std::optional<T>& value)
    {
        return value ? textOf(*value) : "null";
    }

    template <typename T>
    static std::string textOf(const std::vector<T>& values)
    {
        std::string text = "[";
        for (std::size_t i = 0; i < values.size(); ++i)
            text += (i ? ", " : "") + textOf(values[i]);
        return text + "]";
    }

private:
    std::string m_text;
    int m_fields = 0;
};

// The JSON a record writes, with every number as a double and -0 as 0: JSON values
// compare numbers by value (1 equals 1.0), so the hash must not see how they were written.
[[nodiscard]] OrderedJson numbersByValue(OrderedJson value);

// The hash that matches record equality: equal records write equal JSON, up to how the
// numbers inside the unchecked JSON values are spelled.
template <typename Record>
[[nodiscard]] std::size_t hashOf(const Record& record)
{
    return std::hash<std::string>{}(dump(numbersByValue(record.toJson())));
}

// The one process-wide instance of a configuration record: set once at start by the
// configuration loading, read everywhere afterwards, never replaced.
template <typename Record>
class ProcessWide
{
public:
    static const Record& get()
    {
        if (!slot())
            throw StateError(std::string(Record::kName) + " has not been loaded");
        return *slot();
    }
    static void set(Record record)
    {
        if (slot())
            throw StateError(std::string(Record::kName) + " is already loaded");
        slot() = std::make_unique<const Record>(std::move(record));
    }
    static bool isSet() noexcept { return slot() != nullptr; }

private:
    static std::unique_ptr<const Record>& slot()
    {
        static std::unique_ptr<const Record> record;
        return record;
    }
};

} // namespace common::config_json
