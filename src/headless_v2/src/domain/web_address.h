#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace headless_v2 {

// An absolute http(s) address split into the parts the flow's safety rules compare.
// Scheme and host are kept in lower case; the port is the scheme's default when the
// address names none. No user-info is accepted (an "@" before the path is refused, so
// "https://idp@evil" can never pass for the identity server).
struct WebAddress
{
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path; // "/" when the address has none
    std::string query; // without "?"
    std::string fragment; // without "#"

    [[nodiscard]] static std::optional<WebAddress> parse(std::string_view text);

    // The address written out again (the port only when it is not the scheme's default).
    [[nodiscard]] std::string toString() const;
    // Same scheme, host and port.
    [[nodiscard]] bool sameOrigin(const WebAddress& other) const;
    [[nodiscard]] bool isLoopback() const;
    // Every value of `name` in the query, percent-decoded ("+" is a blank), the first one.
    [[nodiscard]] std::optional<std::string> queryValue(std::string_view name) const;
};

// Resolves a form's "action" against the page it came from: absolute addresses stand
// as they are; "/path" and relative paths take the page's origin. Nothing for what
// cannot be resolved (other schemes, "//host" forms, malformed addresses).
[[nodiscard]] std::optional<WebAddress> resolveAgainst(std::string_view reference, const WebAddress& page);

// "https", or "http" for a loopback host only.
[[nodiscard]] bool isAllowedTransport(const WebAddress& address);

[[nodiscard]] std::string percentDecode(std::string_view text, bool plusIsBlank);
// Percent-encodes as a URI component: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ).
[[nodiscard]] std::string encodeUriComponent(std::string_view text);

} // namespace headless_v2
