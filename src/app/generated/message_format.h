#pragma once

#include "common/errors.h"

#include <fmt/printf.h>

#include <string>
#include <string_view>

namespace app {

// Fills the printf-style placeholders of a message ("%d" an integer, "%s" a text, in order) with
// a type-checked formatter: the arguments are never read as format text. Arguments beyond the
// placeholders are left out, so a text without placeholders (a language that shows the key
// itself) comes back unchanged. A placeholder without an argument, or an argument of the wrong
// kind, raises common::ArgumentError.
template <typename... Args>
[[nodiscard]] std::string formatMessage(std::string_view text, const Args&... args)
{
    try {
        return fmt::sprintf(text, args...);
    } catch (const fmt::format_error& error) {
        throw common::ArgumentError("The arguments do not fit the message \"" + std::string(text) + "\": " + error.what());
    }
}

} // namespace app
