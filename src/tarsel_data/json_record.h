#pragma once

#include "common/errors.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

// The reading, writing, equality, hash and text form shared by the branded flow's page
// configuration records. A record lists its keys once, in a static `fields` function
// that hands each JSON key, field name and member to a visitor in declaration order:
//
//     template <typename Visit>
//     static void fields(Visit&& visit)
//     {
//         visit("formDisplayTitle", "loaderTitle", &CancelTransactionLoaderModel::loaderTitle);
//     }
//
// Every member is a std::optional: a key that is missing or null leaves it absent, and
// toJson writes absent members as null, so no key is ever left out.
namespace tarsel_data {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// A JSON value of the wrong kind in a page configuration or an error record. Nothing
// inside the readers catches it: the first wrong key ends the whole document.
class JsonTypeError : public common::Error
{
public:
    using common::Error::Error;
    std::string toString() const override { return "TypeError: " + message(); }
};

namespace record_detail {

template <typename T>
inline constexpr bool isList = false;
template <typename T>
inline constexpr bool isList<std::vector<T>> = true;

inline std::string kindOf(const Json& value) { return value.type_name(); }

inline void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
T readOne(const Json& value, std::string_view key)
{
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string())
            throw JsonTypeError("'" + std::string(key) + "': expected a string, found " + kindOf(value));
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            throw JsonTypeError("'" + std::string(key) + "': expected a boolean, found " + kindOf(value));
        return value.get<bool>();
    } else if constexpr (isList<T>) {
        if (!value.is_array())
            throw JsonTypeError("'" + std::string(key) + "': expected an array, found " + kindOf(value));
        T list;
        list.reserve(value.size());
        for (const Json& element : value)
            list.push_back(readOne<typename T::value_type>(element, key));
        return list;
    } else {
        if (!value.is_object())
            throw JsonTypeError("'" + std::string(key) + "': expected an object, found " + kindOf(value));
        return T::fromJson(value);
    }
}

template <typename T>
OrderedJson writeOne(const T& value)
{
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
        return OrderedJson(value);
    } else if constexpr (isList<T>) {
        OrderedJson list = OrderedJson::array();
        for (const auto& element : value)
            list.push_back(writeOne(element));
        return list;
    } else {
        return value.toJson();
    }
}

template <typename T>
std::size_t hashOne(const T& value)
{
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
        return std::hash<T>{}(value);
    } else if constexpr (isList<T>) {
        std::size_t seed = value.size();
        for (const auto& element : value)
            combine(seed, hashOne(element));
        return seed;
    } else {
        return value.hash();
    }
}

template <typename T>
std::string textOne(const T& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (isList<T>) {
        std::string text = "[";
        for (std::size_t i = 0; i < value.size(); ++i)
            text += (i ? ", " : "") + textOne(value[i]);
        return text + "]";
    } else {
        return value.toString();
    }
}

} // namespace record_detail

template <typename Derived>
class JsonRecord
{
public:
    // `object` must be a JSON object; throws JsonTypeError on the first key of a wrong kind.
    [[nodiscard]] static Derived fromJson(const Json& object)
    {
        Derived record;
        Derived::fields([&](const char* key, const char*, auto member) {
            auto& field = record.*member;
            using Value = typename std::remove_cvref_t<decltype(field)>::value_type;
            const auto found = object.find(key);
            if (found == object.end() || found->is_null())
                return;
            field = record_detail::readOne<Value>(*found, key);
        });
        return record;
    }

    [[nodiscard]] OrderedJson toJson() const
    {
        OrderedJson object = OrderedJson::object();
        Derived::fields([&](const char* key, const char*, auto member) {
            const auto& field = self().*member;
            object[key] = field ? record_detail::writeOne(*field) : OrderedJson(nullptr);
        });
        return object;
    }

    [[nodiscard]] std::string toString() const
    {
        std::string text = std::string(Derived::kName) + "(";
        bool first = true;
        Derived::fields([&](const char*, const char* name, auto member) {
            const auto& field = self().*member;
            text += (first ? "" : ", ") + std::string(name) + ": " +
                    (field ? record_detail::textOne(*field) : std::string("null"));
            first = false;
        });
        return text + ")";
    }

    [[nodiscard]] std::size_t hash() const
    {
        std::size_t seed = std::hash<std::string_view>{}(Derived::kName);
        Derived::fields([&](const char*, const char*, auto member) {
            const auto& field = self().*member;
            record_detail::combine(seed, field ? record_detail::hashOne(*field) : 0x51ed270b);
        });
        return seed;
    }

    bool operator==(const JsonRecord&) const = default;

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

} // namespace tarsel_data
