/*
 * Converts a colour text to a 32-bit ARGB number in steps that run in a fixed order. The
 * three-digit form is tried first; a text that does not fit it has each "#" rewritten and goes
 * through the integer parser, and the low half of that result is the colour. A failed parse
 * reaches the caller as opaque black, not as an error.
 */
#include "tarsel_data/colour_text.h"

#include "web_address/encoding.h"

#include <cctype>
#include <string_view>

namespace tarsel_data {
namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// An integer literal as the platform's integer parser reads it: white space around, an
// optional sign, then decimal digits (within 64 bits) or "0x" and up to 16 hexadecimal
// digits (taken as a two's-complement 64-bit value).
std::optional<std::uint64_t> parseIntegerLiteral(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        if (text.size() > 16)
            return std::nullopt;
        for (const char c : text) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
            value = (value << 4) | static_cast<std::uint64_t>(digit);
        }
    } else {
        for (const char c : text) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            const std::uint64_t limit = negative ? (1ULL << 63) : ((1ULL << 63) - 1);
            // The bound is tested before multiplying, so `value` cannot wrap. Without a sign,
            // 922337203685477580 may take a final 7 but not an 8; after a minus the limit is one
            // higher, so the 8 passes.
            if (value > (limit - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
    }
    // Negates in unsigned arithmetic, which is defined even for 2^63; "-1" becomes 64 set bits.
    return negative ? (~value + 1) : value;
}

// "#rgb" as 0xFFRRGGBB; none for any other text.
std::optional<std::uint32_t> shortColour(std::string_view text)
{
    if (text.size() != 4 || text[0] != '#')
        return std::nullopt;
    std::uint32_t value = 0xFF;
    for (const char c : text.substr(1)) {
        const int digit = web_address::hexValue(c);
        if (digit < 0)
            return std::nullopt;
        // Multiplying by 0x11 doubles the digit: "#f80" grows from 0xFF through 0xFFFF and
        // 0xFFFF88 to 0xFFFF8800.
        value = (value << 8) | static_cast<std::uint32_t>(digit * 0x11);
    }
    return value;
}

} // namespace

std::uint32_t colourFromText(const std::optional<std::string>& text)
{
    if (!text)
        return 0x00000000;
    // Must come before the "#" rewriting, which would turn "#fff" into 0xFFfff, a value with zero
    // alpha.
    if (const auto expanded = shortColour(trimmed(*text)))
        return *expanded;
    std::string literal;
    for (const char c : *text) {
        if (c == '#')
            literal += "0xFF";
        else
            literal += c;
    }
    const std::optional<std::uint64_t> value = parseIntegerLiteral(literal);
    if (!value)
        return 0xFF000000;
    // "#112233" arrives as 0xFF112233, opaque through the added FF; "#80112233" arrives as
    // 0xFF80112233, and the mask drops that FF and leaves the text's own alpha.
    return static_cast<std::uint32_t>(*value & 0xFFFFFFFFULL);
}

} // namespace tarsel_data
