/*
 * Ties each colour key to the field that holds its text, and turns such a text into a 32-bit
 * number. The header's fields() walks the table, so a colour field takes part in the record only
 * through its row here. The parser uses neither the table nor a record, so it works on any text.
 */
#include "app/core/config/color_config.h"

#include <limits>

namespace app {

// The size is fixed at 25: an extra row does not compile, but a missing one leaves a null name and
// null field that fields() would still visit.
const std::array<ColorConfig::Key, 25> ColorConfig::kKeys{{
    {"primaryColor", &ColorConfig::primaryColor},
    {"primaryLight", &ColorConfig::primaryLight},
    {"secondaryColor", &ColorConfig::secondaryColor},
    {"backgroundColor", &ColorConfig::backgroundColor},
    {"activeBtnColor", &ColorConfig::activeBtnColor},
    {"inactiveBtnColor", &ColorConfig::inactiveBtnColor},
    {"activeBtnTextColor", &ColorConfig::activeBtnTextColor},
    {"inactiveBtnTextColor", &ColorConfig::inactiveBtnTextColor},
    {"primaryTextColor", &ColorConfig::primaryTextColor},
    {"secondaryTextColor", &ColorConfig::secondaryTextColor},
    {"errorTextColor", &ColorConfig::errorTextColor},
    {"greenColor", &ColorConfig::greenColor},
    {"redColor", &ColorConfig::redColor},
    {"deviceScreenBlackColor", &ColorConfig::deviceScreenBlackColor},
    {"activeForegroundBtnColor", &ColorConfig::activeForegroundBtnColor},
    {"inactiveForegroundBtnColor", &ColorConfig::inactiveForegroundBtnColor},
    {"pinBorderColor", &ColorConfig::pinBorderColor},
    {"activePrimaryBtnColor", &ColorConfig::activePrimaryBtnColor},
    {"inactivePrimaryBtnColor", &ColorConfig::inactivePrimaryBtnColor},
    {"activeTxtBtnColor", &ColorConfig::activeTxtBtnColor},
    {"inactiveTxtBtnColor", &ColorConfig::inactiveTxtBtnColor},
    {"grey40", &ColorConfig::grey40},
    {"updateNecessarybackground", &ColorConfig::updateNecessarybackground},
    {"updateNecessaryIcon", &ColorConfig::updateNecessaryIcon},
    {"updateNecessaryText", &ColorConfig::updateNecessaryText},
}};

std::uint32_t ColorConfig::argbFromText(std::string_view text)
{
    // Built from the untouched text, so errors show the sign and prefix that are cut off below.
    const std::string quoted = "\"" + std::string(text) + "\"";
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    unsigned base = 10;
    // A bare "0x" is too short for this branch, stays decimal and is refused at the "x".
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // Catches a lone sign as well as an empty text.
    if (digits.empty())
        throw common::FormatException("Not a colour: " + quoted);
    std::uint64_t value = 0;
    for (const char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            throw common::FormatException("Not a colour: " + quoted);
        // Tested before multiplying, because unsigned overflow would wrap unnoticed. In decimal,
        // 1844674407370955161 may still take a 5, giving the 64-bit maximum, but not a 6.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / base)
            throw common::FormatException("Colour out of range: " + quoted);
        value = value * base + digit;
    }
    // Higher bits are dropped, not refused: "0x1FF144B3C" gives 0xFF144B3C.
    const auto low = static_cast<std::uint32_t>(value);
    // Negation wraps modulo 2^32, so "-1" gives 0xFFFFFFFF.
    return negative ? static_cast<std::uint32_t>(0u - low) : low;
}

} // namespace app
