/*
 * Splits an address into its parts, joins them again and resolves relative references.
 * Url::parse() checks and cuts the text but decodes nothing, so toString() gives it back unchanged
 * apart from the letter case of the scheme. resolveUrl() combines two parsed addresses, using
 * merge() and removeDotSegments() for the path. An absent scheme, authority, query or fragment is
 * kept apart from an empty one, and the resolving depends on that difference.
 */
#include "web_address/url.h"

#include "common/errors.h"
#include "web_address/encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace web_address {
namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// RFC 3986, section 5.2.4.
std::string removeDotSegments(std::string_view path)
{
    std::string in(path);
    std::string out;
    // Removes the last segment together with its slash. When `out` is empty this changes nothing,
    // so surplus ".." segments at the root disappear.
    const auto dropLastSegment = [&out] {
        const std::size_t slash = out.rfind('/');
        out.erase(slash == std::string::npos ? 0 : slash);
    };
    // Each pass shortens `in`, so the loop ends. For "/a/b/../c", "/a" and "/b" move to `out`,
    // "/../c" shrinks to "/c" while "/b" is dropped, and the result is "/a/c".
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) {
            in.erase(0, 3);
        } else if (in.rfind("./", 0) == 0) {
            in.erase(0, 2);
        } else if (in.rfind("/./", 0) == 0) {
            // Only two of the three characters go: the second slash starts the next segment.
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.rfind("/../", 0) == 0) {
            in.erase(0, 3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // The search starts at 1 to pass over the segment's own leading slash.
            const std::size_t next = in.find('/', 1);
            const std::size_t length = next == std::string::npos ? in.size() : next;
            out += in.substr(0, length);
            in.erase(0, length);
        }
    }
    return out;
}

// Puts a relative path in place of whatever follows the base's last slash: "/a/b" and "c" give
// "/a/c". A base with a host but no path gets a "/" first, or the path would run into the host
// name.
std::string merge(const Url& base, std::string_view path)
{
    if (base.authority && base.path.empty())
        return "/" + std::string(path);
    const std::size_t slash = base.path.rfind('/');
    return (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + std::string(path);
}

} // namespace

Url Url::parse(std::string_view text)
{
    // The whole text is checked before anything is cut, so the offset in the exception refers to
    // the caller's text. Bytes from 0x80 up are let through.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c == 0x7F)
            throw common::FormatException("Invalid character in address", static_cast<int64_t>(i));
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
            throw common::FormatException("Invalid percent escape in address", static_cast<int64_t>(i));
    }
    Url url;
    std::string_view rest = text;
    // The fragment is cut off before the query is looked for, because a "?" after the "#" belongs
    // to the fragment.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    const std::size_t colon = rest.find(':');
    const std::size_t slash = rest.find('/');
    // A colon ends a scheme only when it comes before the first slash, so "a/b:c" is a plain path.
    // By the same rule "host:80/x" without "//" has the scheme "host" and the path "80/x".
    if (colon != std::string_view::npos && colon > 0 && (slash == std::string_view::npos || colon < slash)) {
        const std::string_view scheme = rest.substr(0, colon);
        const bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                           std::all_of(scheme.begin(), scheme.end(), [](char c) {
                               return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                           });
        if (!valid)
            throw common::FormatException("Invalid scheme in address");
        url.scheme = lower(std::string(scheme));
        rest = rest.substr(colon + 1);
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        // Query and fragment are already gone, so only a slash can end the authority. Without one,
        // find() returns npos and min() picks the end of the text.
        const std::size_t end = std::min(rest.find('/'), rest.size());
        url.authority = std::string(rest.substr(0, end));
        rest = rest.substr(end);
        const std::string& authority = *url.authority;
        const std::size_t at = authority.rfind('@');
        const std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
        const std::size_t bracket = hostPort.rfind(']');
        // Brackets belong to an IPv6 literal only, and enclose the whole host.
        const bool literal = !hostPort.empty() && hostPort.front() == '[';
        // A literal needs exactly one pair of brackets, followed by nothing or by a colon: "[::1]"
        // and "[::1]:80" pass, "[::1]80" does not.
        if (literal ? (bracket == std::string::npos || hostPort.find('[', 1) != std::string::npos
                       || hostPort.find(']') != bracket
                       || (bracket + 1 < hostPort.size() && hostPort[bracket + 1] != ':'))
                    : hostPort.find_first_of("[]") != std::string::npos)
            throw common::FormatException("Invalid host in address");
        const std::size_t portColon = hostPort.rfind(':');
        // Colons inside the brackets belong to the address: in "[::1]" the last colon is at 2,
        // before the bracket at 4, so there is no port to check.
        if (portColon != std::string::npos && (bracket == std::string::npos || portColon > bracket)) {
            const std::string port = hostPort.substr(portColon + 1);
            // all_of() is true for no characters, so the empty port of "host:" is accepted.
            if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) ||
                port.size() > 5)
                throw common::FormatException("Invalid port in address");
        }
    }
    url.path = std::string(rest);
    return url;
}

std::string Url::toString() const
{
    std::string text;
    if (scheme)
        text += *scheme + ":";
    if (authority)
        text += "//" + *authority;
    text += path;
    // A query that is present but empty still writes its "?", so "/a?" survives a round trip.
    if (query)
        text += "?" + *query;
    if (fragment)
        text += "#" + *fragment;
    return text;
}

std::string Url::host() const
{
    if (!authority)
        return {};
    std::string hostPort = *authority;
    if (const std::size_t at = hostPort.rfind('@'); at != std::string::npos)
        hostPort = hostPort.substr(at + 1);
    // The brackets stay part of the result: "[::1]:80" gives "[::1]". Cutting at the first colon,
    // as below, would leave only "[".
    if (!hostPort.empty() && hostPort.front() == '[')
        return lower(hostPort.substr(0, hostPort.find(']') + 1));
    return lower(hostPort.substr(0, hostPort.find(':')));
}

Url withQueryParameter(Url url, std::string_view name, std::string_view value)
{
    // Both sides are encoded, so an "&" or "=" in them cannot start another parameter. An existing
    // parameter of the same name is kept, and the new one goes after it.
    std::string parameter = formEncode(name) + "=" + formEncode(value);
    url.query = url.query && !url.query->empty() ? *url.query + "&" + parameter : std::move(parameter);
    return url;
}

// Follows the order of RFC 3986: the first part present in the reference decides how much is still
// taken from the base.
Url resolveUrl(const Url& base, const Url& reference)
{
    Url target;
    if (reference.scheme) {
        target = reference;
        target.path = removeDotSegments(reference.path);
        return target;
    }
    target.scheme = base.scheme;
    if (reference.authority) {
        target.authority = reference.authority;
        target.path = removeDotSegments(reference.path);
        target.query = reference.query;
    } else {
        target.authority = base.authority;
        // A reference without a path stays on the base's page: "?x" against "/a/b?y" gives
        // "/a/b?x", while "#top" keeps the query "y" as well.
        if (reference.path.empty()) {
            target.path = base.path;
            target.query = reference.query ? reference.query : base.query;
        } else {
            // "../c" against "/a/b/d" is merged to "/a/b/../c" and then reduced to "/a/c".
            target.path = removeDotSegments(reference.path.front() == '/' ? reference.path
                                                                           : merge(base, reference.path));
            target.query = reference.query;
        }
    }
    // The base's fragment is never inherited, even when the reference is empty.
    target.fragment = reference.fragment;
    return target;
}

} // namespace web_address
