#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The text of a display message: a JSON object whose keys may stand without quotes,
// with "title", "nonce", "instruction" (texts) and "timeout" (integer seconds).
namespace jov {

// Puts double quotes around every run of word characters that is directly followed
// by a colon outside a quoted text. Texts in quotes are left as they are, so a time
// such as "10:30" inside a value survives.
std::string formatRawText(std::string_view text);

// The decoded object; an empty object when the text cannot be made into one.
nlohmann::json parseFormattedContent(std::string_view text);

// The fields of one display message, read once. A member that is absent or of
// another type is absent here.
struct DisplayMessageFields
{
    std::optional<std::string> title;
    std::optional<std::string> nonce;
    std::optional<std::string> instruction;
    std::optional<int64_t> timeout;

    static DisplayMessageFields read(std::string_view text);
};

} // namespace jov
