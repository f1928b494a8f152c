/*
 * Reads Set-Cookie header values and keeps the resulting cookies per origin. store() hands a
 * header to parseSetCookie(), which settles the lifetime through readMaxAge() or
 * parseCookieDate(), and then updates the entry of the sending origin; header() walks that entry
 * to build the text for a request. Each origin holds its cookies in a list with two indexes beside
 * it, by name and by expiry, so a change to one has to reach the others. The current time is
 * passed in by the caller; nothing here reads a clock.
 */
#include "web_address/cookie_jar.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

namespace web_address {
namespace {

using namespace std::chrono;

// Browsers keep no cookie longer than this, whatever its Max-Age or Expires says; it also
// keeps every computed time far from the clock's limits.
constexpr days kLongestLife{400};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isControl(char c)
{
    // Without the cast, a byte from 0x80 up could be negative where char is signed and would pass
    // for a control character, so UTF-8 values would be refused.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The separators of a cookie date.
bool isDateDelimiter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    // The colon (0x3A) falls between two of these ranges and is no delimiter, so 08:49:37 stays
    // one token for readTime().
    return byte == 0x09 || (byte >= 0x20 && byte <= 0x2F) || (byte >= 0x3B && byte <= 0x40)
        || (byte >= 0x5B && byte <= 0x60) || (byte >= 0x7B && byte <= 0x7E);
}

// 1 to `most` digits at the start of `token`, followed by the end or a non-digit. The
// number of digits read goes to `length`.
std::optional<int> leadingNumber(std::string_view token, std::size_t least, std::size_t most, std::size_t& length)
{
    std::size_t count = 0;
    int value = 0;
    while (count < token.size() && isDigit(token[count])) {
        // With `most` = 2, "1994" fails at its third digit instead of giving 19, which keeps a
        // four-digit year from being taken for the day.
        if (count == most)
            return std::nullopt; // one digit too many
        value = value * 10 + (token[count] - '0');
        ++count;
    }
    if (count < least)
        return std::nullopt;
    length = count;
    return value;
}

// hh:mm:ss with one or two digits each, anything after a non-digit.
bool readTime(std::string_view token, int& hour, int& minute, int& second)
{
    // Collected here first, so the caller's variables stay untouched when a later part fails.
    // Ranges are not checked: 99:99:99 passes here and parseCookieDate() refuses it.
    std::array<int, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::size_t length = 0;
        const auto number = leadingNumber(token, 1, 2, length);
        if (!number)
            return false;
        parts[i] = *number;
        token.remove_prefix(length);
        if (i < 2) {
            if (token.empty() || token.front() != ':')
                return false;
            token.remove_prefix(1);
        }
    }
    hour = parts[0];
    minute = parts[1];
    second = parts[2];
    return true;
}

std::optional<int> readMonth(std::string_view token)
{
    static constexpr std::array<std::string_view, 12> kMonths{"jan", "feb", "mar", "apr", "may", "jun",
                                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3)
        return std::nullopt;
    // Three letters decide, so "November" gives 11 just as "Nov" does.
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (equalsIgnoringCase(token.substr(0, 3), kMonths[i]))
            return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

// Max-Age: an optional "-" and digits only; anything else leaves the attribute unread.
std::optional<long long> readMaxAge(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
        // 400 days are 34,560,000 seconds. Stopping at the first value above that keeps the
        // multiplication from overflowing however many digits follow. A large negative number can
        // become -1 because parseSetCookie() treats everything from 0 down as a removal.
        if (value > duration_cast<seconds>(kLongestLife).count())
            return negative ? -1 : duration_cast<seconds>(kLongestLife).count(); // no overflow
    }
    return negative ? -value : value;
}

} // namespace

// Cuts the text at delimiters and offers each token to the fields still unset. In "Sun, 06 Nov
// 1994 08:49:37 GMT", "Sun" fits nothing and is passed over, then come day 6, month 11, year 1994
// and the time. "GMT" is passed over too: the result is taken as UTC whatever zone the text names.
std::optional<CookieTime> parseCookieDate(std::string_view text)
{
    std::optional<int> hour, minute, second, day, month, year;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isDateDelimiter(text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && !isDateDelimiter(text[at]))
            ++at;
        const std::string_view token = text.substr(start, at - start);
        if (token.empty())
            continue;
        std::size_t length = 0;
        int h = 0, m = 0, s = 0;
        // The order of these tests matters. The time goes first because the day test would accept
        // the 08 of 08:49:37. The day goes before the year, so "06-Nov-94" gives day 6 and year
        // 94.
        if (!hour && readTime(token, h, m, s)) {
            hour = h;
            minute = m;
            second = s;
        } else if (!day && (day = leadingNumber(token, 1, 2, length))) {
        } else if (!month && (month = readMonth(token))) {
        } else if (!year && (year = leadingNumber(token, 2, 4, length))) {
            // Two-digit years: 94 becomes 1994 and 37 becomes 2037.
            if (*year >= 70 && *year <= 99)
                *year += 1900;
            else if (*year >= 0 && *year <= 69)
                *year += 2000;
        }
    }
    if (!hour || !day || !month || !year)
        return std::nullopt;
    if (*day < 1 || *day > 31 || *year < 1601 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok())
        return std::nullopt; // 31 February
    return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
}

std::optional<SetCookie> parseSetCookie(std::string_view header, CookieTime now)
{
    const std::size_t pairEnd = header.find(';');
    const std::string_view pair = header.substr(0, pairEnd);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const std::string_view name = trimBlanks(pair.substr(0, equals));
    const std::string_view value = trimBlanks(pair.substr(equals + 1));
    // A blank inside the value is accepted, inside the name it is not; those at the ends are
    // already trimmed. A tab is also a control character, so inside either one it refuses the
    // cookie.
    if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) { return isControl(c) || isBlank(c); })
        || std::any_of(value.begin(), value.end(), isControl))
        return std::nullopt;
    if (name.size() + value.size() > CookieJar::kLargestCookie)
        return std::nullopt; // ignored whole: a cut-down value would be another cookie

    SetCookie cookie{std::string(name), std::string(value), std::nullopt, false};
    std::optional<long long> maxAge;
    std::optional<CookieTime> expires;
    std::string_view attributes = pairEnd == std::string_view::npos ? std::string_view() : header.substr(pairEnd + 1);
    while (!attributes.empty()) {
        const std::size_t end = attributes.find(';');
        const std::string_view attribute = attributes.substr(0, end);
        attributes = end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
        const std::size_t split = attribute.find('=');
        const std::string_view key = trimBlanks(attribute.substr(0, split));
        const std::string_view argument =
            split == std::string_view::npos ? std::string_view() : trimBlanks(attribute.substr(split + 1));
        if (equalsIgnoringCase(key, "max-age")) {
            if (const auto seconds = readMaxAge(argument))
                maxAge = seconds; // the last readable one counts
        } else if (equalsIgnoringCase(key, "expires")) {
            if (const auto date = parseCookieDate(argument))
                expires = date;
        }
        // Domain, Path, Secure, HttpOnly, SameSite and unknown attributes: see the header.
    }

    // The limit for both kinds of lifetime, counted from `now`.
    const CookieTime latest = now + duration_cast<seconds>(kLongestLife);
    if (maxAge) {
        if (*maxAge <= 0)
            cookie.remove = true;
        else
            cookie.expires = std::min(latest, now + seconds(*maxAge));
    } else if (expires) {
        // An expiry equal to `now` counts as past, as it does in store() and header().
        if (*expires <= now)
            cookie.remove = true;
        else
            cookie.expires = std::min(latest, *expires);
    }
    return cookie;
}

// Takes one cookie out of all three containers. The list node goes last because the keys for the
// two indexes are read from it.
void CookieJar::OriginCookies::erase(std::list<Cookie>::iterator cookie)
{
    if (cookie->expires)
        byExpiry.erase({*cookie->expires, cookie->name});
    byName.erase(cookie->name);
    byAge.erase(cookie);
}

void CookieJar::store(const WebAddress& from, std::string_view setCookie, CookieTime now)
{
    auto cookie = parseSetCookie(setCookie, now);
    if (!cookie)
        return;
    const std::string origin = from.origin();
    auto stored = m_origins.find(origin);
    if (cookie->remove) {
        if (stored == m_origins.end())
            return;
        OriginCookies& cookies = stored->second;
        if (const auto known = cookies.byName.find(cookie->name); known != cookies.byName.end())
            cookies.erase(known->second);
        // Dropping the emptied origin keeps empty() correct.
        if (cookies.byAge.empty())
            m_origins.erase(stored);
        return;
    }
    if (stored == m_origins.end())
        stored = m_origins.emplace(origin, OriginCookies()).first;
    OriginCookies& cookies = stored->second;
    if (const auto known = cookies.byName.find(cookie->name); known != cookies.byName.end()) {
        Cookie& kept = *known->second; // a known name keeps its age and place
        // The old pair has to go while `kept` still holds the old time. Afterwards it could not be
        // found, and the stale entry would later lead the eviction below to a live cookie.
        if (kept.expires)
            cookies.byExpiry.erase({*kept.expires, kept.name});
        kept.value = std::move(cookie->value);
        kept.expires = cookie->expires;
        if (kept.expires)
            cookies.byExpiry.emplace(*kept.expires, kept.name);
        return;
    }
    if (cookies.byAge.size() >= kMostPerOrigin) {
        // byExpiry is sorted by time, so the loop ends at the first entry still in the future.
        // Cookies without an expiry are not in it and can be evicted only as the oldest.
        while (!cookies.byExpiry.empty() && cookies.byExpiry.begin()->first <= now)
            cookies.erase(cookies.byName.at(cookies.byExpiry.begin()->second));
        if (cookies.byAge.size() >= kMostPerOrigin)
            cookies.erase(cookies.byAge.begin());
    }
    if (cookie->expires)
        cookies.byExpiry.emplace(*cookie->expires, cookie->name);
    cookies.byAge.push_back(Cookie{cookie->name, std::move(cookie->value), cookie->expires});
    // The name is moved only here, its last use; the expiry index and the list took copies.
    cookies.byName.emplace(std::move(cookie->name), std::prev(cookies.byAge.end()));
}

std::string CookieJar::header(const WebAddress& to, CookieTime now, std::string_view separator) const
{
    const auto stored = m_origins.find(to.origin());
    if (stored == m_origins.end())
        return {};
    std::string text;
    for (const auto& cookie : stored->second.byAge) {
        // Expired cookies are skipped, not erased, as the method is const. They still count
        // towards the origin's limit until store() takes them out.
        if (cookie.expires && *cookie.expires <= now)
            continue;
        // Stored names are never empty, so `text` is empty only before the first cookie is
        // written.
        if (!text.empty())
            text += separator;
        text += cookie.name;
        text += '=';
        text += cookie.value;
    }
    return text;
}

} // namespace web_address
