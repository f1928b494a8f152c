#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How the values of a transaction's rows are written: amounts, dates, colours and
// currency symbols. Pure functions over outside text; none of them throws.
namespace jov {

// `digits` is the amount times ten to the `precision`: an optional sign and decimal
// digits, any number of them. The decimal point is placed on the digits themselves, so
// no digit is lost to floating point. Empty when the text is not a whole number or
// the precision lies outside 0 to 20.
std::optional<std::string> formatAmountDigits(std::string_view digits, int64_t precision);

// The currency symbol, a blank and the amount; "Number too large" in place of an
// amount that does not read. A code without a simple symbol stands for itself.
std::string formatAmountText(std::string_view currency, std::string_view digits, int64_t precision);

std::string simpleCurrencySymbol(std::string_view code);

// Reads "yyyy-MM-ddTHH:mm:ss." (fields of any length, overflowing fields carried into
// the next), the digits of a fraction of a second and a zone ("Z", "+hh", "+hhmm",
// "+hh:mm" or with "-"), and writes "EEE, d MMM yyyy HH:mm:ss GMT" in English,
// converted from the zone's offset. A date without a recognised zone (or with
// anything else after the fraction) is written as it stands, without " GMT". Empty
// when the text does not read.
std::optional<std::string> formatTransactionDate(std::string_view text);

// "#RRGGBB" or "AARRGGBB" (every "#" ignored) as 32-bit ARGB; 0 (transparent) for
// any other length or a character that is not a hexadecimal digit.
uint32_t colorFromString(std::string_view text);

} // namespace jov
