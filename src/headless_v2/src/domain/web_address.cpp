/*
 * Splits an http or https URL into its parts, and rebuilds, compares and resolves such addresses.
 * Parsing normalises as it goes: scheme and host become lower case, an absent port becomes the
 * scheme's default and an empty path becomes "/". Relative references are joined to the page's
 * parts and parsed again, so they pass the same checks as absolute ones. Query and fragment are
 * kept as written; decoding happens when a value is looked up.
 */
#include "headless_v2/src/domain/web_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace headless_v2 {
namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool validHost(std::string_view host)
{
    if (host.empty())
        return false;
    // A bracketed literal needs something between its brackets; its colons would fail the
    // character check below.
    if (host.front() == '[')
        return host.back() == ']' && host.size() > 2;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_';
    });
}

} // namespace

std::optional<WebAddress> WebAddress::parse(std::string_view text)
{
    WebAddress address;
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos)
        return std::nullopt;
    address.scheme = lower(text.substr(0, colon));
    if (address.scheme != "http" && address.scheme != "https")
        return std::nullopt;
    std::string_view rest = text.substr(colon + 3);
    // The authority ends at the first of these marks, so "host?x=1" has a query but no path.
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    // User information is refused outright, since in "good@other" the real host is the part after
    // the sign.
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;
    std::string_view host = authority;
    address.port = address.scheme == "https" ? 443 : 80;
    const std::size_t portColon = authority.rfind(':');
    // A colon separates a port only when no "]" follows it: "[::1]" stays whole as the host, while
    // "[::1]:8080" splits into "[::1]" and 8080.
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
        host = authority.substr(0, portColon);
        const std::string_view portText = authority.substr(portColon + 1);
        if (!portText.empty()) {
            int port = 0;
            const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
                return std::nullopt;
            address.port = port;
        }
    }
    if (!validHost(host))
        return std::nullopt;
    address.host = lower(host);
    // The fragment comes off before the query, because a "?" after "#" belongs to the fragment.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        address.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        address.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    address.path = rest.empty() ? "/" : std::string(rest);
    return address;
}

std::string WebAddress::toString() const
{
    // A default port is left out, so "host:443" under https comes back as "host".
    const bool defaultPort = port == (scheme == "https" ? 443 : 80);
    std::string text = scheme + "://" + host + (defaultPort ? std::string() : ":" + std::to_string(port)) + path;
    if (!query.empty())
        text += "?" + query;
    if (!fragment.empty())
        text += "#" + fragment;
    return text;
}

// A plain comparison is enough for parsed addresses: case is already folded and the port filled
// in, so under https an explicit 443 equals an omitted one.
bool WebAddress::sameOrigin(const WebAddress& other) const
{
    return scheme == other.scheme && host == other.host && port == other.port;
}

bool WebAddress::isLoopback() const
{
    return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

std::optional<std::string> WebAddress::queryValue(std::string_view name) const
{
    std::string_view rest = query;
    // With "a=1&b=2" and the name "b", the first pass drops "a=1" and the second returns "2". The
    // first matching pair wins; a name without "=" gives an empty text, a missing name gives
    // nothing.
    while (true) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const std::size_t equals = pair.find('=');
        const std::string key = percentDecode(pair.substr(0, equals), true);
        // An empty query still yields one empty pair, which must not match an empty name.
        if (key == name && !pair.empty())
            return equals == std::string_view::npos ? std::string() : percentDecode(pair.substr(equals + 1), true);
        if (amp == std::string_view::npos)
            return std::nullopt;
        rest = rest.substr(amp + 1);
    }
}

std::optional<WebAddress> resolveAgainst(std::string_view reference, const WebAddress& page)
{
    if (reference.find("://") != std::string_view::npos)
        return WebAddress::parse(reference);
    if (reference.rfind("//", 0) == 0)
        return std::nullopt;
    // a reference with a scheme of its own ("javascript:", "data:") is no place to post to
    const std::size_t colon = reference.find(':');
    // A colon marks a scheme only before any "/", "?" or "#": "data:x" is refused, "a/b:c" goes on
    // as a path. When none of them occurs, the search gives npos, which is greater than any
    // position.
    if (colon != std::string_view::npos && reference.find_first_of("/?#") > colon)
        return std::nullopt;
    std::string base = page.scheme + "://" + page.host + ":" + std::to_string(page.port);
    if (reference.empty())
        return WebAddress::parse(base + page.path + (page.query.empty() ? "" : "?" + page.query));
    if (reference.front() == '/')
        return WebAddress::parse(base + std::string(reference));
    if (reference.front() == '?')
        return WebAddress::parse(base + page.path + std::string(reference));
    // The page's last path segment is replaced: "/login/start" with the reference "next" gives
    // "/login/next".
    const std::size_t slash = page.path.rfind('/');
    const std::string directory = page.path.substr(0, slash == std::string::npos ? 0 : slash + 1);
    return WebAddress::parse(base + (directory.empty() ? "/" : directory) + std::string(reference));
}

bool isAllowedTransport(const WebAddress& address)
{
    return address.scheme == "https" || (address.scheme == "http" && address.isLoopback());
}

std::string percentDecode(std::string_view text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two hex digits after the sign; otherwise "%" is copied as it stands, so
        // "%41" becomes "A" but "%4" stays.
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string encodeUriComponent(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The limit of 128 keeps out letters that a locale may add, so each byte of a multi-byte
        // UTF-8 character is escaped: "é" becomes "%C3%A9".
        if (std::isalnum(byte) && byte < 128) {
            out += c;
            continue;
        }
        switch (c) {
        case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
            out += c;
            continue;
        default:
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

} // namespace headless_v2
