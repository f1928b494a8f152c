#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/errors.h"

namespace sdk_wrapper::fb_generated {

// Specialised by the generated code for every schema enumeration: its name, its
// ascending value set and whether that set has no gap.
template <typename E>
struct EnumInfo;

template <typename E>
constexpr std::underlying_type_t<E> enumValue(E constant) noexcept
{
    return static_cast<std::underlying_type_t<E>>(constant);
}

// The constant of a number read from the wire (or returned by the SDK). Any number
// outside the enumeration's value set raises a StateError; nothing is split into flags.
template <typename E>
E fromValue(int64_t value)
{
    using Info = EnumInfo<E>;
    bool member;
    if constexpr (Info::contiguous) {
        member = value >= Info::values.front() && value <= Info::values.back();
    } else {
        member = std::binary_search(Info::values.begin(), Info::values.end(), value,
                                    [](auto a, auto b) { return static_cast<int64_t>(a) < static_cast<int64_t>(b); });
    }
    if (!member) {
        throw common::StateError("Invalid value " + std::to_string(value) + " for bit flag enum "
                                 + std::string(Info::name));
    }
    return static_cast<E>(value);
}

} // namespace sdk_wrapper::fb_generated
