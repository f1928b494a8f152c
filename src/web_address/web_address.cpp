#include "web_address/web_address.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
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

bool isUnreserved(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

void appendEscape(std::string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// One part of an IPv4 address as browsers read it: "0x" hexadecimal (nothing after it is 0),
// a leading "0" octal, else decimal. None for anything else, or beyond 32 bits.
std::optional<std::uint64_t> ipv4Part(std::string_view part)
{
    int base = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        const bool digit = base == 16 ? isHex(c) : (c >= '0' && c < static_cast<char>('0' + base));
        if (!digit)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(hexValue(c));
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return value;
}

// A host that ends in a number, in any form browsers read as an IPv4 address (one to four parts,
// a closing "." allowed), written as the dotted quad they connect to; none where browsers refuse it.
std::optional<std::string> dottedQuad(std::string_view host)
{
    if (host.size() > 1 && host.back() == '.')
        host.remove_suffix(1);
    std::vector<std::uint64_t> parts;
    for (;;) {
        const std::size_t dot = host.find('.');
        const auto part = ipv4Part(host.substr(0, dot));
        if (!part || host.substr(0, dot).empty() || parts.size() == 4)
            return std::nullopt;
        parts.push_back(*part);
        if (dot == std::string_view::npos)
            break;
        host.remove_prefix(dot + 1);
    }
    std::uint64_t address = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] > 255)
            return std::nullopt;
        address = address << 8 | parts[i];
    }
    const std::size_t lastBits = 8 * (5 - parts.size());
    if (parts.back() >= (std::uint64_t{1} << lastBits))
        return std::nullopt;
    address = address << lastBits | parts.back();
    return std::to_string(address >> 24 & 0xFF) + "." + std::to_string(address >> 16 & 0xFF) + "."
        + std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

// ".", "..", and their forms with "%2e": none for any other segment, else the dots.
int dotSegment(std::string_view segment)
{
    std::string lowered;
    for (const char c : segment)
        lowered.push_back(lower(c));
    if (lowered == "." || lowered == "%2e")
        return 1;
    if (lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e")
        return 2;
    return 0;
}

// What the engine escapes where a path holds it raw, measured character by character: the
// controls, the space, what is not ASCII, and these.
constexpr std::string_view kEscapedInPath = "\"<>^`{|}";

bool escapedInPath(unsigned char c)
{
    return c <= 0x20 || c >= 0x7f || kEscapedInPath.find(static_cast<char>(c)) != std::string_view::npos;
}

bool startsEscape(std::string_view text, std::size_t at)
{
    return at + 2 < text.size() && isHex(text[at + 1]) && isHex(text[at + 2]);
}

// One path segment as the engine writes it: the escapes of plain characters decoded, every other
// escape kept as written (in its letter case), a "%" that starts none kept, and the characters
// it escapes escaped. A "%" that starts no escape is written "%25" where a character decoded
// after it makes it start one: the decoded one and the one written before it ("%4%31"), or the
// decoded one and the next character of the path ("%%341"). The engine looks at the last such
// "%" only, when it decodes a character, and at none once it has escaped one.
std::string engineSegment(std::string_view segment)
{
    std::string out;
    std::size_t lone = std::string::npos; // where the last "%" that starts no escape was written
    for (std::size_t i = 0; i < segment.size(); ++i) {
        const auto c = static_cast<unsigned char>(segment[i]);
        if (c == '%' && startsEscape(segment, i)) {
            const auto byte = static_cast<unsigned char>(hexValue(segment[i + 1]) * 16 + hexValue(segment[i + 2]));
            if (isUnreserved(static_cast<char>(byte))) {
                out.push_back(static_cast<char>(byte));
                if (lone != std::string::npos && out.size() - lone <= 3) {
                    const char next = i + 3 < segment.size() ? segment[i + 3] : '\0';
                    const char second = out.size() - lone == 3 ? out[lone + 2] : next;
                    if (isHex(out[lone + 1]) && isHex(second)) {
                        out.insert(lone + 1, "25");
                        lone = std::string::npos;
                    }
                }
            } else {
                out.append(segment.substr(i, 3));
            }
            i += 2;
        } else if (c == '%') {
            lone = out.size();
            out.push_back('%');
        } else if (escapedInPath(c)) {
            appendEscape(out, c);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// An address as resourceAddress reads it, before its host and port are read: the text without
// what browsers take away first (blanks and controls around it, tabs and line breaks anywhere),
// its scheme, and where its host, port and path stand in that text.
struct SplitAddress
{
    std::string text;
    std::string scheme; // "http" or "https"
    std::size_t hostBegin = 0; // after any user information
    std::size_t hostEnd = 0;
    std::size_t portBegin = 0; // portBegin == portEnd: no port is written
    std::size_t portEnd = 0;
    std::size_t pathBegin = 0; // pathBegin == pathEnd: no path is written
    std::size_t pathEnd = 0;

    [[nodiscard]] std::string_view host() const
    {
        return std::string_view(text).substr(hostBegin, hostEnd - hostBegin);
    }
    [[nodiscard]] std::string_view port() const
    {
        return std::string_view(text).substr(portBegin, portEnd - portBegin);
    }
    // As written, a backslash standing for "/" as browsers read it; "/" where none is written.
    [[nodiscard]] std::string path() const
    {
        if (pathBegin == pathEnd)
            return "/";
        std::string path;
        for (const char c : std::string_view(text).substr(pathBegin, pathEnd - pathBegin))
            path.push_back(c == '\\' ? '/' : c);
        return path;
    }
};

// None for anything but an http(s) address.
std::optional<SplitAddress> splitAddress(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    SplitAddress split;
    for (const char c : text)
        if (c != '\t' && c != '\n' && c != '\r')
            split.text.push_back(c);
    const std::string_view rest = split.text;

    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    for (const char c : rest.substr(0, colon))
        split.scheme.push_back(lower(c));
    if (split.scheme != "https" && split.scheme != "http")
        return std::nullopt;
    std::size_t at = colon + 1;
    while (at < rest.size() && (rest[at] == '/' || rest[at] == '\\'))
        ++at;
    const std::size_t authorityEnd = std::min(rest.find_first_of("/\\?#", at), rest.size());
    split.pathBegin = authorityEnd;
    split.pathEnd = authorityEnd;
    if (authorityEnd < rest.size() && (rest[authorityEnd] == '/' || rest[authorityEnd] == '\\'))
        split.pathEnd = std::min(rest.find_first_of("?#", authorityEnd), rest.size());

    split.hostBegin = at;
    if (const std::size_t userEnd = rest.substr(at, authorityEnd - at).rfind('@'); userEnd != std::string_view::npos)
        split.hostBegin = at + userEnd + 1; // user information
    const std::string_view authority = rest.substr(split.hostBegin, authorityEnd - split.hostBegin);
    split.hostEnd = authorityEnd;
    split.portBegin = authorityEnd;
    split.portEnd = authorityEnd;
    const std::size_t portColon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket)) {
        split.hostEnd = split.hostBegin + portColon;
        split.portBegin = split.hostEnd + 1;
    }
    return split;
}

// A host with its escapes decoded; none where a "%" starts no escape.
std::optional<std::string> decodeHost(std::string_view host)
{
    std::string decoded;
    for (std::size_t i = 0; i < host.size(); ++i) {
        if (host[i] != '%') {
            decoded.push_back(host[i]);
            continue;
        }
        if (i + 2 >= host.size() || !isHex(host[i + 1]) || !isHex(host[i + 2]))
            return std::nullopt;
        decoded.push_back(static_cast<char>(hexValue(host[i + 1]) * 16 + hexValue(host[i + 2])));
        i += 2;
    }
    return decoded;
}

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong form, no surrogate,
// nothing beyond U+10FFFF.
bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            code = code << 6 | (next & 0x3Fu);
        }
        const std::uint32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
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

std::string canonicalPath(std::string_view path)
{
    std::vector<std::string> segments;
    bool trailing = false; // the path ends in "/"
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    for (;;) {
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        const int dots = dotSegment(segment);
        if (dots == 2 && !segments.empty())
            segments.pop_back();
        if (dots == 0)
            segments.push_back(engineSegment(segment));
        trailing = dots != 0 && last;
        if (last)
            break;
        path.remove_prefix(slash + 1);
    }
    std::string written;
    for (const auto& segment : segments)
        written += "/" + segment;
    if (trailing || written.empty())
        written += "/";
    // Qt, handed a path that holds a "%" starting no escape, escapes every "%" of it: the page
    // is handed the escapes the engine wrote as text. Otherwise the escapes are in upper case.
    bool lone = false;
    for (std::size_t i = 0; i < written.size(); ++i)
        lone = lone || (written[i] == '%' && !startsEscape(written, i));
    std::string out;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '%') {
            out.push_back(written[i]);
        } else if (lone) {
            out += "%25";
        } else {
            out.push_back('%');
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(written[i + 1]))));
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(written[i + 2]))));
            i += 2;
        }
    }
    return out;
}

std::string pathEscapedCharacters()
{
    std::string characters;
    for (int c = 0; c < 0x80; ++c)
        if (escapedInPath(static_cast<unsigned char>(c)))
            characters.push_back(static_cast<char>(c));
    return characters;
}

std::string pathDecodedCharacters()
{
    std::string characters;
    for (int c = 0; c < 0x80; ++c)
        if (isUnreserved(static_cast<char>(c)))
            characters.push_back(static_cast<char>(c));
    return characters;
}

std::optional<ResourceAddress> resourceAddress(std::string_view text)
{
    const auto split = splitAddress(text);
    if (!split)
        return std::nullopt;
    ResourceAddress address;
    address.scheme = split->scheme;
    const std::string path = split->path();
    address.path = canonicalPath(path);
    // the engine refuses a NUL in the path before it resolves the dot segments
    address.opens = path.find('\0') == std::string::npos && path.find("%00") == std::string::npos;

    const std::string_view host = split->host();
    const std::string_view port = split->port();
    if (host.empty())
        return std::nullopt;
    if (host.front() == '[') {
        if (host.size() < 2 || host.back() != ']')
            return std::nullopt;
        std::string inner;
        for (const char c : host.substr(1, host.size() - 2))
            inner.push_back(lower(c));
        const auto pieces = ipv6Pieces(inner);
        if (!pieces)
            return std::nullopt;
        address.host = "[" + shortestIpv6(*pieces) + "]";
    } else {
        const auto decodedHost = decodeHost(host);
        if (!decodedHost)
            return std::nullopt;
        std::string decoded;
        for (const char c : *decodedHost)
            decoded.push_back(lower(c));
        if (!validHost(decoded) || decoded.front() == '[')
            return std::nullopt;
        std::string_view name = decoded;
        const bool closingDot = name.size() > 1 && name.back() == '.';
        if (closingDot)
            name.remove_suffix(1);
        if (endsInANumber(name)) {
            const auto quad = dottedQuad(name);
            if (!quad)
                return std::nullopt;
            address.host = *quad;
        } else {
            // an empty label ("bank..example", ".bank") names another host than the one without
            if (name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos)
                return std::nullopt;
            address.host = std::string(name);
            address.closingDot = closingDot;
        }
    }
    if (port.empty()) {
        address.port = defaultPort(address.scheme);
    } else {
        std::string_view digits = port;
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        while (digits.size() > 1 && digits.front() == '0')
            digits.remove_prefix(1);
        if (digits.size() > 5)
            return std::nullopt;
        address.port = std::stoi(std::string(digits));
        if (address.port < 1 || address.port > 65535)
            return std::nullopt;
    }
    return address;
}

std::optional<std::string> withAsciiHost(std::string_view text,
                                         const std::function<std::optional<std::string>(std::string_view host)>& toAscii)
{
    const auto split = splitAddress(text);
    if (!split || split->host().empty() || split->host().front() == '[')
        return std::string(text);
    const auto host = decodeHost(split->host());
    // resourceAddress reads none with a "%" that starts no escape
    if (!host
        || std::all_of(host->begin(), host->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(text);
    if (!isUtf8(*host))
        return std::nullopt;
    const auto written = toAscii(*host);
    // anything but a plain name would change where the host ends, or which host it is
    if (!written || written->empty() || !validHost(*written) || written->front() == '[')
        return std::nullopt;
    return split->text.substr(0, split->hostBegin) + *written + split->text.substr(split->hostEnd);
}

bool ResourceAddress::sameResource(const ResourceAddress& other) const
{
    return scheme == other.scheme && host == other.host && port == other.port && path == other.path;
}

std::vector<std::string> ResourceAddress::documentOrigins() const
{
    const std::string written = port == defaultPort(scheme) ? "" : ":" + std::to_string(port);
    std::vector<std::string> origins{scheme + "://" + host + written};
    // an IPv6 literal has no form with a closing dot (browsers drop it from an IPv4 address,
    // so that form is never written either)
    if (host.front() != '[')
        origins.push_back(scheme + "://" + host + "." + written);
    return origins;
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
