#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace headless_v2 {

// The cookies of a flow, name -> value in the order first set. Only the leading
// "name=value" of each set-cookie header is a cookie; what follows the first ";" are
// the cookie's attributes (Path, Expires, HttpOnly, ...), which are never stored or
// sent back as cookies of their own.
class CookieJar
{
public:
    // One "set-cookie" header value.
    void update(std::string_view setCookie);
    // "a=1;b=2": every cookie in order, no blank; empty for an empty jar.
    [[nodiscard]] std::string header() const;
    [[nodiscard]] bool empty() const { return m_cookies.empty(); }
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& cookies() const { return m_cookies; }

private:
    void set(std::string_view piece);

    std::vector<std::pair<std::string, std::string>> m_cookies;
};

} // namespace headless_v2
