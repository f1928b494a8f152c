/*
 * Parses http(s) address text into parts and compares, logs, decodes and fills addresses from
 * there. The origin policy and the log helper both go through the one parser, so spelling
 * differences in scheme, host and port are gone before anything is compared. Query parsing relies
 * on the percent decoder and template filling on the percent encoder. Text that cannot be read
 * comes back as an empty optional, not as an exception. The only state kept between calls is the
 * policy's list of origins, filled once by its constructor.
 */
#include "webview_flow/core/web_address.h"

#include <algorithm>
#include <cctype>

namespace webview_flow {

namespace {

char lower(char c)
{
    // The cast matters: std::tolower is undefined for a negative char, which a byte above 0x7f can
    // be.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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

bool hasForbiddenCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Browsers read a backslash in an http address as a slash, so accepting one here could
        // split the host from the path at another place than they do.
        return u <= 0x20 || u == 0x7f || c == '\\';
    });
}

bool validHost(std::string_view host)
{
    if (host.empty())
        return false;
    // The size check refuses "[]", which has nothing between its brackets.
    if (host.front() == '[') // an IPv6 literal
        return host.size() > 2 && host.back() == ']'
            && std::all_of(host.begin() + 1, host.end() - 1,
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

} // namespace

std::string WebAddress::origin() const
{
    return scheme + "://" + host + ":" + std::to_string(port);
}

std::string WebAddress::withoutQuery() const
{
    return scheme + "://" + host + ":" + std::to_string(port) + path;
}

std::optional<WebAddress> parseWebAddress(std::string_view text)
{
    if (hasForbiddenCharacter(text))
        return std::nullopt;
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return std::nullopt;
    WebAddress address;
    for (char c : text.substr(0, schemeEnd))
        address.scheme.push_back(lower(c));
    int defaultPort = 0;
    if (address.scheme == "https")
        defaultPort = 443;
    else if (address.scheme == "http")
        defaultPort = 80;
    else
        return std::nullopt;

    std::string_view rest = text.substr(schemeEnd + 3);
    // The fragment is cut off before the query, because a "?" after "#" belongs to the fragment:
    // "/a#b?c" has the fragment "b?c" and no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        address.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        address.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    // With query and fragment gone, a slash inside them cannot be taken for the start of the path.
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    address.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;

    std::string_view host = authority;
    std::string_view port;
    const auto colon = authority.rfind(':');
    const auto bracket = authority.rfind(']');
    // A colon inside brackets is part of an IPv6 host: "[::1]" has no port, while "[::1]:8080" has
    // its last colon after the bracket.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (!validHost(host))
        return std::nullopt;
    for (char c : host)
        address.host.push_back(lower(c));
    if (!address.host.empty() && address.host.back() == '.')
        address.host.pop_back(); // "bank.example." names the same host
    // A host of "." passes the character check and is empty only once its dot is removed.
    if (address.host.empty())
        return std::nullopt;
    if (port.empty()) {
        address.port = defaultPort;
    } else {
        // Five digits at most keep std::stoi from overflowing; "99999" gets through here and fails
        // the range check below.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        address.port = std::stoi(std::string(port));
        if (address.port < 1 || address.port > 65535)
            return std::nullopt;
    }
    return address;
}

std::string addressForLog(std::string_view text)
{
    const auto address = parseWebAddress(text);
    return address ? address->withoutQuery() : std::string("<invalid address>");
}

std::optional<std::string> percentDecode(std::string_view value, bool plusIsSpace)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '%') {
            // Both digits must exist: "%4" is refused, "%41" passes.
            if (i + 2 >= value.size())
                return std::nullopt;
            const int high = hexValue(value[i + 1]);
            const int low = hexValue(value[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // "%2F" gives 2 * 16 + 15 = 47, a "/". Decoded bytes are not read again, so "%2541"
            // becomes "%41".
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::map<std::string, std::string> parseQuery(std::string_view query)
{
    std::map<std::string, std::string> parameters;
    std::size_t start = 0;
    // After the last pair, start is size + 1, which ends the loop; a trailing "&" only adds an
    // empty pair, which is skipped.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            // Splitting comes before decoding, so an encoded "%26" or "%3D" stays inside its
            // value. Only the first "=" separates: "a=b=c" gives "b=c".
            const auto equals = pair.find('=');
            const auto name = percentDecode(pair.substr(0, equals), true);
            const auto value = equals == std::string_view::npos ? std::optional<std::string>(std::string())
                                                                : percentDecode(pair.substr(equals + 1), true);
            if (name && value && !name->empty())
                parameters.emplace(*name, *value);
        }
        start = end + 1;
    }
    return parameters;
}

std::string percentEncode(std::string_view value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            // The unsigned byte keeps both indexes within 0 to 15: 0xE9 gives "E" and "9".
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 0x0f]);
        }
    }
    return out;
}

std::string fillUrlTemplate(std::string_view urlTemplate,
                            const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string out;
    std::size_t i = 0;
    while (i < urlTemplate.size()) {
        bool replaced = false;
        for (const auto& [placeholder, value] : values) {
            // An empty placeholder would match without moving i forward, and the loop would never
            // end. When several match at one position, the first in the list wins.
            if (!placeholder.empty() && urlTemplate.substr(i, placeholder.size()) == placeholder) {
                out += percentEncode(value);
                i += placeholder.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out.push_back(urlTemplate[i++]);
    }
    return out;
}

OriginPolicy::OriginPolicy(const std::vector<std::string>& trustedAddresses)
{
    // An address that cannot be parsed adds no origin, so an empty or wholly unreadable list
    // allows no page.
    for (const auto& text : trustedAddresses) {
        if (const auto address = parseWebAddress(text))
            m_origins.push_back(address->origin());
    }
}

bool OriginPolicy::allows(std::string_view pageAddress) const
{
    const auto address = parseWebAddress(pageAddress);
    // Whole origins must be equal: another scheme, another port or a subdomain of a listed host
    // does not match.
    return address && std::find(m_origins.begin(), m_origins.end(), address->origin()) != m_origins.end();
}

} // namespace webview_flow
