#pragma once

#include "web_address/web_address.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace web_address {

// Cookie times are whole seconds of the wall clock: a far "Expires" (year 9999) must not
// overflow, and the callers take "now" from their injected clock.
using CookieTime = std::chrono::sys_seconds;

// One "Set-Cookie" header value read: the name and value before the first ";", split at
// the first "=" (a padded Base64 value keeps its "="), and the attributes that decide its
// life. Max-Age wins over Expires; a Max-Age of 0 or less, or an Expires in the past, means
// "remove". Domain, Path, Secure, HttpOnly and SameSite are read as attributes and change
// nothing: a cookie belongs to the exact origin that set it and goes to every path there.
struct SetCookie
{
    std::string name;
    std::string value;
    std::optional<CookieTime> expires; // none: until the flow ends
    bool remove = false;
};

// None for a header that holds no usable cookie: no "=", an empty name, a name or value
// with control characters, ";" or (the name) blanks inside, or a name and value longer
// together than CookieJar::kLargestCookie (such a header is ignored whole, as browsers do).
[[nodiscard]] std::optional<SetCookie> parseSetCookie(std::string_view header, CookieTime now);

// A cookie date ("Sun, 06 Nov 1994 08:49:37 GMT" and the looser forms servers write), read
// by the tolerant algorithm browsers use. None when no day, month, year and time are found.
[[nodiscard]] std::optional<CookieTime> parseCookieDate(std::string_view text);

// The cookies of one sign-in, kept per origin (scheme, host and port): what a server sets
// goes back only to that same origin, so a page reached by a redirect never sees the
// identity server's session and cannot plant cookies for it. An origin keeps at most what a
// browser keeps, so no page can make the jar or the requests' Cookie header grow without
// bound; storing a cookie costs O(log n).
class CookieJar
{
public:
    // Cookies an origin keeps: when a new one comes to a full origin, its expired cookies
    // go, or else its oldest (by when it was first set; a replaced cookie keeps its age).
    static constexpr std::size_t kMostPerOrigin = 180;
    // The longest name and value together, in bytes.
    static constexpr std::size_t kLargestCookie = 4096;

    // Reads one Set-Cookie header of an answer from `from`; an unusable header is ignored.
    void store(const WebAddress& from, std::string_view setCookie, CookieTime now);
    // "a=1; b=2" for a request to `to`: its origin's live cookies in the order first set,
    // joined by `separator`. Empty when there is none.
    [[nodiscard]] std::string header(const WebAddress& to, CookieTime now, std::string_view separator = "; ") const;
    void clear() { m_origins.clear(); }
    [[nodiscard]] bool empty() const { return m_origins.empty(); }

private:
    struct Cookie
    {
        std::string name;
        std::string value;
        std::optional<CookieTime> expires;
    };
    // One origin's cookies, oldest first, the same cookies by name, and the names of those
    // that expire, soonest first.
    struct OriginCookies
    {
        std::list<Cookie> byAge;
        std::map<std::string, std::list<Cookie>::iterator, std::less<>> byName;
        std::set<std::pair<CookieTime, std::string>> byExpiry;

        void erase(std::list<Cookie>::iterator cookie);
    };
    std::map<std::string, OriginCookies, std::less<>> m_origins; // never holds an empty origin
};

} // namespace web_address
