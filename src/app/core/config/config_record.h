#pragma once

#include "app/core/config/config_json.h"

#include <concepts>
#include <cstdint>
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
// FieldRecord derives reading, writing, the text form and the hash from that list. A key
// is optional exactly when its member is a std::optional; every other key is required.
namespace app::config_json {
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
concept ReadableRecord = requires(const Json& object, const std::string& path) {
    { T::fromJson(object, path) } -> std::same_as<T>;
};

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
    else if constexpr (record_detail::isOptional<T>) {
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

// Base of a configuration record `Derived` that has `kName` and `fields` (see above):
// fromJson reads the keys in field order, so the first key that breaks its rule is the
// one reported; toJson writes them in that order, leaving out absent optionals; toString
// is the TextForm of all fields; hash matches the record's defaulted equality.
template <typename Derived>
class FieldRecord
{
public:
    [[nodiscard]] static Derived fromJson(const Json& object, const std::string& path = {})
    {
        const ObjectReader read(object, path);
        Derived record;
        Derived::fields([&](const char* key, auto member) {
            auto& value = record.*member;
            value = readValue<std::remove_cvref_t<decltype(value)>>(read, key);
        });
        return record;
    }

    [[nodiscard]] OrderedJson toJson() const
    {
        OrderedJson object = OrderedJson::object();
        Derived::fields([&](const char* key, auto member) { put(object, key, self().*member); });
        return object;
    }

    [[nodiscard]] std::string toString() const
    {
        TextForm form(Derived::kName);
        Derived::fields([&](const char* key, auto member) { form.field(key, self().*member); });
        return form.str();
    }

    [[nodiscard]] std::size_t hash() const { return hashOf(self()); }

    // Holds nothing; lets the records default their own equality.
    bool operator==(const FieldRecord&) const = default;

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

} // namespace app::config_json
