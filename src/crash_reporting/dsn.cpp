/*
 * Takes the text of a service address apart from left to right and builds a report's URL and
 * authentication header from the parts. parseDsn cuts off the scheme, the key, the authority and
 * the path in turn, and returns nothing at the first part that does not fit. A Dsn it returns is
 * therefore complete, which envelopeUrl and authHeader rely on: they join the fields without
 * checking them.
 */
#include "crash_reporting/dsn.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace crash_reporting {

namespace {

// "localhost", [::1] or a dotted 127.x.y.z address (not a name that merely starts so).
bool isLoopback(std::string_view host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    if (host.rfind("127.", 0) != 0)
        return false;
    int parts = 0;
    for (std::size_t start = 0; start <= host.size(); ++parts) {
        const std::size_t end = std::min(host.find('.', start), host.size());
        const std::string_view part = host.substr(start, end - start);
        int value = 0;
        const auto [last, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops without an error at the first character it cannot use, so last must be
        // the end of the part; "1a" would otherwise pass as 1.
        if (part.empty() || part.size() > 3 || error != std::errc() || last != part.data() + part.size() ||
            value > 255)
            return false;
        start = end + 1;
    }
    return parts == 4;
}

// Empty text fails, so a missing key or project id is refused. The cast keeps bytes above 127 from
// reaching the test as negative numbers, for which std::isalnum is undefined.
bool allOf(std::string_view text, int (*test)(int))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [test](char c) {
        return test(static_cast<unsigned char>(c)) != 0;
    });
}

int isKeyCharacter(int c)
{
    return std::isalnum(c) || c == '-' || c == '_' ? 1 : 0;
}

// A name or address as it may stand in a URL: letters, digits, dots and hyphens, or an
// IPv6 address in brackets.
bool isHostName(std::string_view host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string_view address = host.substr(1, host.size() - 2);
        return std::all_of(address.begin(), address.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    }
    return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
    });
}

} // namespace

std::string Dsn::envelopeUrl() const
{
    std::string url = scheme + "://" + host;
    if (port)
        url += ":" + std::to_string(*port);
    return url + pathPrefix + "/api/" + projectId + "/envelope/";
}

std::string Dsn::authHeader(std::string_view client) const
{
    return "Sentry sentry_version=7, sentry_client=" + std::string(client) + ", sentry_key=" + publicKey;
}

std::optional<Dsn> parseDsn(std::string_view text)
{
    Dsn dsn;
    dsn.text = std::string(text);
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    dsn.scheme = std::string(text.substr(0, schemeEnd));
    std::string_view rest = text.substr(schemeEnd + 3);

    const auto at = rest.find('@');
    const auto firstSlash = rest.find('/');
    if (at == std::string_view::npos || (firstSlash != std::string_view::npos && firstSlash < at))
        return std::nullopt;
    std::string_view userInfo = rest.substr(0, at);
    userInfo = userInfo.substr(0, userInfo.find(':')); // an old-style secret key is not sent
    if (!allOf(userInfo, isKeyCharacter))
        return std::nullopt;
    dsn.publicKey = std::string(userInfo);
    rest = rest.substr(at + 1);

    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = rest.substr(slash); // "/.../projectId"
    if (path.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;

    std::string_view host = authority;
    // The last colon starts a port only when no bracket closes after it: "[::1]:8080" splits into
    // "[::1]" and 8080, while the colons of "[::1]" alone belong to the address.
    if (const auto colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        host = authority.substr(0, colon);
        const std::string_view portText = authority.substr(colon + 1);
        int port = 0;
        const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port < 1 ||
            port > 65535)
            return std::nullopt;
        dsn.port = port;
    }
    if (!isHostName(host))
        return std::nullopt;
    dsn.host = std::string(host);

    // The path starts with a slash, so rfind finds one. "/base/42/" loses its last slash and gives
    // the project "42" and the prefix "/base"; "/42" gives an empty prefix, and "/" alone an empty
    // project, which is refused.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto last = path.rfind('/');
    const std::string_view project = path.substr(last + 1);
    if (!allOf(project, isKeyCharacter))
        return std::nullopt;
    dsn.projectId = std::string(project);
    dsn.pathPrefix = std::string(path.substr(0, last));

    if (dsn.scheme == "https" || (dsn.scheme == "http" && isLoopback(dsn.host)))
        return dsn;
    return std::nullopt;
}

} // namespace crash_reporting
