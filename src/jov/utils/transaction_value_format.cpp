/*
 * Turns raw amounts, currency codes, dates and colours into the text or number to show. Amounts
 * stay digit strings throughout, so their length causes neither rounding nor overflow. Dates are
 * split into fields, normalised to a day count and a second of the day, and written from those
 * two. The functions share no mutable state and report unreadable input as an empty optional, a
 * fixed text or 0.
 */
#include "jov/utils/transaction_value_format.h"

#include <array>
#include <cstdio>
#include <utility>

namespace jov {

namespace {

constexpr int64_t kMaxPrecision = 20;
constexpr const char* kNumberTooLarge = "Number too large";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, which puts the leap day last: 29 February 2024 is day 365,
    // counted from 0, of year 2023.
    y -= m <= 2;
    // Integer division rounds towards zero, so negative years are shifted first to round the
    // 400-year era down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The day within the March-based year: 1 March gives 0 and 1 January gives 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01.
    return era * 146097 + doe - 719468;
}

struct Civil
{
    int64_t year, month, day;
};

// The inverse of daysFromCivil, built on the same eras and March-based years.
Civil civilFromDays(int64_t z)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365, so the last day of a leap year does not
    // count as a further year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March: 0 is March and 10 is January. January and February belong to
    // the next calendar year, which the return adds.
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

int64_t floorDiv(int64_t a, int64_t b)
{
    // Rounds down for negative values too: floorDiv(-1, 12) is -1, where -1 / 12 is 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Reads up to nine digits; fields longer than that cannot make a date we can write.
bool readNumber(std::string_view text, size_t& pos, int64_t& out)
{
    size_t start = pos;
    int64_t value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        if (pos - start >= 9)
            return false;
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    out = value;
    // Fails if there was no digit; a sign is not accepted either.
    return pos > start;
}

bool expect(std::string_view text, size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

bool twoDigits(std::string_view text, size_t pos, int64_t& out)
{
    if (pos + 2 > text.size() || !isDigit(text[pos]) || !isDigit(text[pos + 1]))
        return false;
    out = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
    return true;
}

// The zone that ends a date after its fraction of a second: "Z", or an offset "+hh",
// "+hhmm" or "+hh:mm" (or with "-"), as the whole rest of the text. The offset in
// seconds east of GMT; empty when the rest is anything else, so no zone is claimed.
std::optional<int64_t> readZone(std::string_view rest)
{
    if (rest == "Z" || rest == "z")
        return 0;
    if (rest.size() < 3 || (rest[0] != '+' && rest[0] != '-'))
        return std::nullopt;
    int64_t hours = 0;
    int64_t minutes = 0;
    if (!twoDigits(rest, 1, hours))
        return std::nullopt;
    if (rest.size() == 5) {
        if (!twoDigits(rest, 3, minutes))
            return std::nullopt;
    } else if (rest.size() == 6) {
        if (rest[3] != ':' || !twoDigits(rest, 4, minutes))
            return std::nullopt;
    } else if (rest.size() != 3) {
        return std::nullopt;
    }
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    // "+05:30" gives 5 * 3600 + 30 * 60 = 19800.
    const int64_t offset = hours * 3600 + minutes * 60;
    return rest[0] == '-' ? -offset : offset;
}

} // namespace

std::optional<std::string> formatAmountDigits(std::string_view digits, int64_t precision)
{
    if (precision < 0 || precision > kMaxPrecision)
        return std::nullopt;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    for (char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
    }
    // One digit is kept, so "000" becomes "0", the form the sign test below relies on.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    const auto p = static_cast<size_t>(precision);
    std::string padded(digits);
    // Guarantees a digit before the point: "5" with precision 2 is padded to "005" and reads 0.05.
    if (padded.size() <= p)
        padded.insert(0, p + 1 - padded.size(), '0');
    std::string result = padded.substr(0, padded.size() - p);
    if (p > 0)
        result += '.' + padded.substr(padded.size() - p);
    // A negative zero is written without its sign.
    if (negative && digits != "0")
        result.insert(0, 1, '-');
    return result;
}

std::string simpleCurrencySymbol(std::string_view code)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 30> kSymbols{{
        {"AUD", "$"},  {"BGN", "лв"},  {"BRL", "R$"}, {"CAD", "$"},   {"CHF", "CHF"}, {"CNY", "¥"},
        {"CZK", "Kč"}, {"DKK", "kr"},  {"EUR", "€"},  {"GBP", "£"},   {"HKD", "$"},   {"HRK", "kn"},
        {"HUF", "Ft"}, {"ILS", "₪"},   {"INR", "₹"},  {"ISK", "kr"},  {"JPY", "¥"},   {"KRW", "₩"},
        {"MXN", "$"},  {"NOK", "kr"},  {"NZD", "$"},  {"PLN", "zł"},  {"RON", "lei"}, {"RUB", "₽"},
        {"SEK", "kr"}, {"SGD", "$"},   {"TRY", "₺"},  {"UAH", "₴"},   {"USD", "$"},   {"ZAR", "R"},
    }};
    for (const auto& [known, symbol] : kSymbols) {
        if (known == code)
            return std::string(symbol);
    }
    // An unknown code stands in for its own symbol.
    return std::string(code);
}

std::string formatAmountText(std::string_view currency, std::string_view digits, int64_t precision)
{
    const auto amount = formatAmountDigits(digits, precision);
    // Every failure reads the same here, whether the precision is out of range or the digits are
    // empty or malformed.
    return simpleCurrencySymbol(currency) + " " + (amount ? *amount : std::string(kNumberTooLarge));
}

std::optional<std::string> formatTransactionDate(std::string_view text)
{
    size_t pos = 0;
    int64_t year, month, day, hour, minute, second;
    // The variables start unset, but the chain stops at the first failure and they are used only
    // if every read succeeded. The point after the seconds is required; digits behind it are not.
    if (!(readNumber(text, pos, year) && expect(text, pos, '-') && readNumber(text, pos, month) &&
          expect(text, pos, '-') && readNumber(text, pos, day) && expect(text, pos, 'T') &&
          readNumber(text, pos, hour) && expect(text, pos, ':') && readNumber(text, pos, minute) &&
          expect(text, pos, ':') && readNumber(text, pos, second) && expect(text, pos, '.')))
        return std::nullopt;
    while (pos < text.size() && isDigit(text[pos]))
        ++pos; // the fraction of a second is not shown
    // A time with a zone is written in GMT; one without is written as it stands, and
    // claims no zone it may not be in.
    const std::optional<int64_t> zoneOffset = readZone(text.substr(pos));

    // Lenient reading: a field beyond its range carries into the next larger one, as a
    // month 13 is January of the following year.
    const int64_t monthIndex = month - 1;
    // Month 13 has index 12 and becomes month 1 of the next year; month 0 has index -1 and becomes
    // December of the year before.
    const int64_t carriedYear = year + floorDiv(monthIndex, 12);
    const int64_t carriedMonth = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    // Subtracting the offset leads to GMT: 01:00 at +02:00 gives -3600, which the lines below turn
    // into 23:00 of the previous day. Fields have at most nine digits, so the products fit easily
    // into 64 bits.
    const int64_t seconds = hour * 3600 + minute * 60 + second - zoneOffset.value_or(0);
    // Counting on from the first of the month lets the day run over: 31 February 2023 becomes 3
    // March.
    const int64_t days = daysFromCivil(carriedYear, carriedMonth, 1) + (day - 1) + floorDiv(seconds, 86400);
    const int64_t secondOfDay = seconds - floorDiv(seconds, 86400) * 86400;
    const Civil date = civilFromDays(days);
    // Carrying can push the year out of range, and the output has room for four digits.
    if (date.year < 0 || date.year > 9999)
        return std::nullopt;

    static constexpr std::array<const char*, 7> kWeekdays{"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int64_t weekday = days - floorDiv(days, 7) * 7; // 1970-01-01 was a Thursday
    char buffer[64];
    // "2024-02-29T12:00:00.000Z" comes out as "Thu, 29 Feb 2024 12:00:00 GMT".
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d%s", kWeekdays[weekday],
                  static_cast<int>(date.day), kMonths[date.month - 1], static_cast<int>(date.year),
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60), zoneOffset ? " GMT" : "");
    return std::string(buffer);
}

uint32_t colorFromString(std::string_view text)
{
    std::string hex;
    for (char c : text) {
        if (c != '#')
            hex += c;
    }
    // 0 is the answer for unreadable text, and also for eight zeros.
    if (hex.size() != 6 && hex.size() != 8)
        return 0;
    uint32_t value = 0;
    for (char c : hex) {
        uint32_t nibble;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        else
            return 0;
        value = value << 4 | nibble;
    }
    // Six digits carry no alpha and become opaque: "#394253" gives 0xFF394253. Eight digits are
    // taken as they stand, alpha first.
    return hex.size() == 6 ? 0xFF000000u | value : value;
}

} // namespace jov
