#pragma once

#include "common/config_json.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A configuration record lists its keys once, in a static `fields` function that hands
// each key and its member to a visitor, in record order:
//
//     template <typename Visit>
//     static void fields(Visit&& visit)
//     {
//         visit("name", &Server::name);
//         visit("tenants", &Server::tenants);
//     }
//
// A field whose text form shows another name than its key gives both:
// `visit("verify_waiting", "verifyWaiting", &PagesModel::verifyWaiting)`.
//
// FieldRecord derives reading, writing, the text form and the hash from that list. A key
// is optional exactly when its member is a std::optional; every other key is required.
namespace common::config_json {

// The configuration files' rules: a value of the wrong kind raises ConfigException, and
// an absent optional is left out when written. Another record family gives its own
// `kWrongKind` (see WrongKind) and `kWritesAbsentAsNull`.
struct ConfigRules
{
    static constexpr WrongKind kWrongKind = nullptr;
    static constexpr bool kWritesAbsentAsNull = false;
};

namespace record_detail {

template <typename T>
inline constexpr bool isOptional = false;
template <typename T>
inline constexpr bool isOptional<std::optional<T>> = true;

template <typename T>
inline constexpr bool isList = false;
template <typename T>
inline constexpr bool isList<std::vector<T>> = true;

template <typename T>
inline constexpr bool isOptionalList = false;
template <typename T>
inline constexpr bool isOptionalList<std::optional<std::vector<T>>> = true;

template <typename T>
concept ReadableRecord = requires(const Json& object, const std::string& path) {
    { T::fromJson(object, path) } -> std::same_as<T>;
};

// Hands the record's visitor each field as (key, name, member), the name being the key
// where the record gives none.
template <typename Visit>
struct FieldVisitor
{
    Visit& visit;

    template <typename Member>
    void operator()(const char* key, Member member) const
    {
        visit(key, key, member);
    }

    template <typename Member>
    void operator()(const char* key, const char* name, Member member) const
    {
        visit(key, name, member);
    }
};

inline void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace record_detail

// Reads `key` by the ObjectReader rule for a member of type T.
template <typename T>
[[nodiscard]] T readValue(const ObjectReader& read, std::string_view key)
{
    using record_detail::ReadableRecord;
    if constexpr (std::is_same_v<T, std::string>)
        return read.string(key);
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
        return read.optionalString(key);
    else if constexpr (std::is_same_v<T, bool>)
        return read.boolean(key);
    else if constexpr (std::is_same_v<T, std::optional<bool>>)
        return read.optionalBoolean(key);
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return read.integer(key);
    else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>)
        return read.optionalInteger(key);
    else if constexpr (std::is_same_v<T, std::vector<std::string>>)
        return read.stringList(key);
    else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>)
        return read.stringMap(key);
    else if constexpr (std::is_same_v<T, std::optional<Json>>)
        return read.optionalObject(key);
    else if constexpr (record_detail::isOptionalList<T>) {
        using Element = typename T::value_type::value_type;
        static_assert(ReadableRecord<Element>, "no reading rule for this optional list member");
        return read.optionalRecordList<Element>(key);
    } else if constexpr (record_detail::isOptional<T>) {
        static_assert(ReadableRecord<typename T::value_type>, "no reading rule for this optional member");
        return read.optionalRecord<typename T::value_type>(key);
    } else if constexpr (record_detail::isList<T>) {
        static_assert(ReadableRecord<typename T::value_type>, "no reading rule for this list member");
        return read.recordList<typename T::value_type>(key);
    } else {
        static_assert(ReadableRecord<T>, "no reading rule for this member");
        return read.record<T>(key);
    }
}

// Base of a record `Derived` that has `kName` and `fields` (see above), read and written by
// `Rules` (ConfigRules unless given): fromJson reads the keys in field order, so the first
// key that breaks its rule is the one reported; toJson writes them in that order; toString
// is the TextForm of all fields under their names; hash matches the record's defaulted
// equality, and the record's type takes part in it.
template <typename Derived, typename Rules = ConfigRules>
class FieldRecord
{
public:
    [[nodiscard]] static Derived fromJson(const Json& object, const std::string& path = {})
    {
        const ObjectReader read(object, path, Rules::kWrongKind);
        Derived record;
        eachField([&](const char* key, const char*, auto member) {
            auto& value = record.*member;
            value = readValue<std::remove_cvref_t<decltype(value)>>(read, key);
        });
        return record;
    }

    [[nodiscard]] OrderedJson toJson() const
    {
        OrderedJson object = OrderedJson::object();
        eachField([&](const char* key, const char*, auto member) {
            const auto& value = self().*member;
            using Value = std::remove_cvref_t<decltype(value)>;
            if constexpr (Rules::kWritesAbsentAsNull && record_detail::isOptional<Value>) {
                if (!value) {
                    object[key] = nullptr;
                    return;
                }
            }
            put(object, key, value);
        });
        return object;
    }

    [[nodiscard]] std::string toString() const
    {
        TextForm form(Derived::kName);
        eachField([&](const char*, const char* name, auto member) { form.field(name, self().*member); });
        return form.str();
    }

    [[nodiscard]] std::size_t hash() const
    {
        std::size_t seed = std::hash<std::string_view>{}(Derived::kName);
        record_detail::combine(seed, hashOf(self()));
        return seed;
    }

    // Holds nothing; lets the records default their own equality.
    bool operator==(const FieldRecord&) const = default;

private:
    template <typename Visit>
    static void eachField(Visit&& visit)
    {
        Derived::fields(record_detail::FieldVisitor<Visit>{visit});
    }

    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

} // namespace common::config_json
