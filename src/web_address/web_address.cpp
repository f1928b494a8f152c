#include "web_address/web_address.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <string>

namespace web_address {
namespace {

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool hasForbiddenCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f || c == '\\';
    });
}

bool validHost(std::string_view host)
{
    if (host.empty())
        return false;
    if (host.front() == '[') // an IPv6 literal
        return host.size() > 2 && host.back() == ']'
            && std::all_of(host.begin() + 1, host.end() - 1,
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
    });
}

bool isDecimal(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Browsers and HTTP clients read a host whose last label is a number in any base ("1",
// "017", "0x1f", even a bare "0x") as an IPv4 address, in one to four parts of any base.
bool endsInANumber(std::string_view host)
{
    const std::string_view last = host.substr(host.rfind('.') + 1);
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
        return std::all_of(last.begin() + 2, last.end(), isHex);
    return isDecimal(last);
}

// Four decimal parts from 0 to 255 without leading zeros: the one way every reader writes
// an IPv4 address.
bool isDottedQuad(std::string_view host)
{
    for (int parts = 1;; ++parts) {
        const std::size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        if (!isDecimal(part) || part.size() > 3 || (part.size() > 1 && part.front() == '0'))
            return false;
        int value = 0;
        for (const char digit : part)
            value = value * 10 + (digit - '0');
        if (value > 255)
            return false;
        if (dot == std::string_view::npos)
            return parts == 4;
        if (parts == 4)
            return false;
        host.remove_prefix(dot + 1);
    }
}

// The pieces of an IPv6 address written with hexadecimal groups and at most one "::" (no
// dotted IPv4 tail); none for anything else.
std::optional<std::array<unsigned, 8>> ipv6Pieces(std::string_view text)
{
    const auto readGroups = [](std::string_view groups, std::vector<unsigned>& pieces) {
        if (groups.empty())
            return true;
        for (;;) {
            const std::size_t colon = groups.find(':');
            const std::string_view group = groups.substr(0, colon);
            if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), isHex))
                return false;
            pieces.push_back(static_cast<unsigned>(std::stoul(std::string(group), nullptr, 16)));
            if (colon == std::string_view::npos)
                return true;
            groups.remove_prefix(colon + 1);
        }
    };
    const std::size_t gap = text.find("::");
    std::vector<unsigned> head;
    std::vector<unsigned> tail;
    if (!readGroups(text.substr(0, gap), head))
        return std::nullopt;
    if (gap != std::string_view::npos && !readGroups(text.substr(gap + 2), tail))
        return std::nullopt;
    const std::size_t given = head.size() + tail.size();
    if (gap == std::string_view::npos ? given != 8 : given > 7)
        return std::nullopt;
    std::array<unsigned, 8> pieces{};
    std::copy(head.begin(), head.end(), pieces.begin());
    std::copy(tail.begin(), tail.end(), pieces.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return pieces;
}

// The address as browsers write it: lower-case groups without leading zeros, the first of
// the longest runs of two or more zero pieces written "::".
std::string shortestIpv6(const std::array<unsigned, 8>& pieces)
{
    std::size_t runStart = pieces.size();
    std::size_t runLength = 1;
    for (std::size_t i = 0; i < pieces.size();) {
        std::size_t end = i;
        while (end < pieces.size() && pieces[end] == 0)
            ++end;
        if (end - i > runLength) {
            runStart = i;
            runLength = end - i;
        }
        i = end == i ? i + 1 : end;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == runStart) {
            text += i == 0 ? "::" : ":";
            i += runLength - 1;
            continue;
        }
        std::string group;
        for (unsigned piece = pieces[i]; piece != 0 || group.empty(); piece >>= 4)
            group.insert(group.begin(), kHex[piece & 0xF]);
        text += group;
        if (i + 1 < pieces.size())
            text += ':';
    }
    return text;
}

// "[...]" holding an IPv6 address in the one form every reader writes it; "[0::1]" or
// "[::ffff:1.2.3.4]" would compare as other hosts than the address the clients connect to.
bool isShortestIpv6Literal(std::string_view host)
{
    const std::string_view inner = host.substr(1, host.size() - 2);
    const auto pieces = ipv6Pieces(inner);
    return pieces && shortestIpv6(*pieces) == inner;
}

int defaultPort(std::string_view scheme)
{
    return scheme == "https" ? 443 : 80;
}

} // namespace

std::string WebAddress::origin() const
{
    return scheme + "://" + host + ":" + std::to_string(port);
}

std::string WebAddress::withoutQuery() const
{
    return origin() + path;
}

std::string WebAddress::toString() const
{
    std::string text = scheme + "://" + host;
    if (port != defaultPort(scheme))
        text += ":" + std::to_string(port);
    text += path;
    if (query && !query->empty())
        text += "?" + *query;
    if (fragment && !fragment->empty())
        text += "#" + *fragment;
    return text;
}

bool WebAddress::sameOrigin(const WebAddress& other) const
{
    return scheme == other.scheme && host == other.host && port == other.port;
}

bool WebAddress::isLoopback() const
{
    return isLoopbackHost(host);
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
    if (address.scheme != "https" && address.scheme != "http")
        return std::nullopt;

    std::string_view rest = text.substr(schemeEnd + 3);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        address.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        address.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    address.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;

    std::string_view host = authority;
    std::string_view port;
    const auto colon = authority.rfind(':');
    const auto bracket = authority.rfind(']');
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
    // An empty label ("bank..example", ".bank") names no host, and "bank.example.." would
    // read back as another host once written out.
    if (address.host.empty() || address.host.front() == '.' || address.host.back() == '.'
        || (address.host.front() != '[' && address.host.find("..") != std::string::npos))
        return std::nullopt;
    // "0x7f.1" or "127.1" would be kept as a name here and compared as one, while the clients
    // that fetch the address connect to 127.0.0.1
    if (address.host.front() == '[' ? !isShortestIpv6Literal(address.host)
                                    : endsInANumber(address.host) && !isDottedQuad(address.host))
        return std::nullopt;
    if (port.empty()) {
        address.port = defaultPort(address.scheme);
    } else {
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

bool isLoopbackHost(std::string_view host)
{
    return host == "localhost" || host == "[::1]" || (host.substr(0, 4) == "127." && isDottedQuad(host));
}

bool isAllowedTransport(const WebAddress& address)
{
    return address.scheme == "https" || (address.scheme == "http" && address.isLoopback());
}

std::optional<WebAddress> resolveAgainst(std::string_view reference, const WebAddress& page)
{
    if (reference.find("://") != std::string_view::npos)
        return parseWebAddress(reference);
    if (reference.rfind("//", 0) == 0)
        return std::nullopt;
    // a reference with a scheme of its own ("javascript:", "data:") is no place to post to
    const std::size_t colon = reference.find(':');
    if (colon != std::string_view::npos && reference.find_first_of("/?#") > colon)
        return std::nullopt;
    const std::string base = page.origin();
    if (reference.empty())
        return parseWebAddress(base + page.path + (page.query && !page.query->empty() ? "?" + *page.query : ""));
    if (reference.front() == '/')
        return parseWebAddress(base + std::string(reference));
    if (reference.front() == '?')
        return parseWebAddress(base + page.path + std::string(reference));
    const std::size_t slash = page.path.rfind('/');
    const std::string directory = page.path.substr(0, slash == std::string::npos ? 0 : slash + 1);
    return parseWebAddress(base + (directory.empty() ? "/" : directory) + std::string(reference));
}

OriginPolicy::OriginPolicy(const std::vector<std::string>& trustedAddresses)
{
    for (const auto& text : trustedAddresses) {
        if (const auto address = parseWebAddress(text))
            m_origins.push_back(address->origin());
    }
}

bool OriginPolicy::allows(std::string_view pageAddress) const
{
    const auto address = parseWebAddress(pageAddress);
    return address && std::find(m_origins.begin(), m_origins.end(), address->origin()) != m_origins.end();
}

} // namespace web_address
