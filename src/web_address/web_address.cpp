#include "web_address/web_address.h"

#include <algorithm>
#include <cctype>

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
    if (host == "localhost" || host == "[::1]")
        return true;
    if (host.substr(0, 4) != "127.")
        return false;
    int dots = 0;
    for (const char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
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
