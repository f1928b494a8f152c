#pragma once

#include "web_address/web_address.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// None for a header that holds no usable cookie: no "=", an empty name, or a name or value
// with control characters, ";" or (the name) blanks inside.
[[nodiscard]] std::optional<SetCookie> parseSetCookie(std::string_view header, CookieTime now);

// A cookie date ("Sun, 06 Nov 1994 08:49:37 GMT" and the looser forms servers write), read
// by the tolerant algorithm browsers use. None when no day, month, year and time are found.
[[nodiscard]] std::optional<CookieTime> parseCookieDate(std::string_view text);

// The cookies of one sign-in, kept per origin (scheme, host and port): what a server sets
// goes back only to that same origin, so a page reached by a redirect never sees the
// identity server's session and cannot plant cookies for it.
class CookieJar
{
public:
    // Reads one Set-Cookie header of an answer from `from`; an unusable header is ignored.
    void store(const WebAddress& from, std::string_view setCookie, CookieTime now);
    // "a=1; b=2" for a request to `to`: its origin's live cookies in the order first set,
    // joined by `separator`. Empty when there is none.
    [[nodiscard]] std::string header(const WebAddress& to, CookieTime now, std::string_view separator = "; ") const;
    void clear() { m_cookies.clear(); }
    [[nodiscard]] bool empty() const { return m_cookies.empty(); }

private:
    struct Cookie
    {
        std::string origin;
        std::string name;
        std::string value;
        std::optional<CookieTime> expires;
    };
    std::vector<Cookie> m_cookies;
};

} // namespace web_address
