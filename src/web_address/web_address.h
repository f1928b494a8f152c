#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web_address {

// An absolute http(s) address split into the parts the sign-in flows' safety rules compare
// (scheme "://" authority path ["?" query] ["#" fragment]). Scheme and host are lower-cased,
// a host's closing "." is dropped, and the port is the scheme's default when absent.
// User information in the authority is refused, so "https://idp@evil" never passes for "idp".
struct WebAddress
{
    std::string scheme;
    std::string host;
    int port = -1;
    std::string path; // "/" when empty
    std::optional<std::string> query;    // without "?"
    std::optional<std::string> fragment; // without "#"

    // scheme://host:port, the unit whose pages may talk to the application.
    [[nodiscard]] std::string origin() const;
    // The address without query and fragment: what a log may show.
    [[nodiscard]] std::string withoutQuery() const;
    // The address written out again: the port only when it is not the scheme's default, an
    // empty query or fragment left out.
    [[nodiscard]] std::string toString() const;
    // Same scheme, host and port.
    [[nodiscard]] bool sameOrigin(const WebAddress& other) const;
    [[nodiscard]] bool isLoopback() const;
};

// None for anything that is not an absolute http(s) address with a host (or that holds
// spaces, control characters, a backslash, user information or a bad port). A host whose
// last label is a number ("0x7f.1", "127.1", "4294967295", "1.2.3.08") is refused unless
// it is a dotted quad (four decimal parts 0 to 255, no leading zeros): browsers and HTTP
// clients read such hosts as IPv4 addresses, in forms that would compare as other hosts here.
[[nodiscard]] std::optional<WebAddress> parseWebAddress(std::string_view text);

// The address text without its query and fragment, for logs; "<invalid address>" when it
// cannot be parsed, so nothing unread reaches a log.
[[nodiscard]] std::string addressForLog(std::string_view text);

// True for the names and addresses of this machine's loopback interface: "localhost", "[::1]"
// and dotted-quad 127.x.y.z literals ("127.0.0.1.example" is somebody else's name).
[[nodiscard]] bool isLoopbackHost(std::string_view host);

// "https", or "http" for a loopback host only.
[[nodiscard]] bool isAllowedTransport(const WebAddress& address);

// Resolves a form's "action" against the page it came from: absolute addresses stand
// as they are; "/path" and relative paths take the page's origin. Nothing for what
// cannot be resolved (other schemes, "//host" forms, malformed addresses).
[[nodiscard]] std::optional<WebAddress> resolveAgainst(std::string_view reference, const WebAddress& page);

// The parts of an http(s) address that name the resource a browser asks for, written as a
// browser's address parser writes them: the scheme and host in lower case, the host's
// percent-escapes decoded, an IPv4 address in any of its forms ("0x7f.1", "2130706433") as a
// dotted quad, an IPv6 address in its shortest form, the port (the scheme's default when absent),
// and the path as the application is handed it (canonicalPath). User information names no other
// resource, and a backslash stands for "/" as browsers read it. The host's closing "." is kept
// apart (`closingDot`): browsers write it, and give a page of that host an origin of its own,
// while every server and this parser take it for the same host.
struct ResourceAddress
{
    std::string scheme;
    std::string host;
    int port = -1;
    std::string path;
    bool closingDot = false;
    // False where the engine opens no such address: its path, as written, holds a NUL (raw or
    // escaped), which the engine refuses even in a segment that a dot segment takes away.
    bool opens = true;

    // Same scheme, host, port and path, whether written with the closing dot or not.
    [[nodiscard]] bool sameResource(const ResourceAddress& other) const;
    // The origins a document of this host writes as its location.origin ("scheme://host" and
    // ":port" where it is not the scheme's default): the host without and, but for an IPv6
    // literal, with its closing dot.
    [[nodiscard]] std::vector<std::string> documentOrigins() const;
};

// None for anything that is not an absolute http(s) address with a host that this parser reads
// as browsers do (a host with other than ASCII letters, digits, "-", "_" and "." once decoded,
// or that is no IPv4 address while its last label is a number, or a bad port). An address the
// engine refuses to open for its path is read all the same, marked (`opens`).
[[nodiscard]] std::optional<ResourceAddress> resourceAddress(std::string_view text);

// The engine reads an international host name ("https://bücher.example/", also escaped:
// "https://b%C3%BCcher.example/") in its ASCII (IDNA) form, while resourceAddress reads none. This
// is the address with such a host (one that holds other than ASCII once its escapes are decoded)
// written in the form `toAscii` gives for it (the name handed over as UTF-8), the rest of the text
// as resourceAddress reads it. The text as it stands where the host is ASCII, or where there is no
// such host to read (no http(s) address, an IPv6 literal, a "%" that starts no escape). None where
// the host's escapes are no UTF-8 text, or `toAscii` gives no form, or one of other than ASCII
// letters, digits, "-", "_" and ".".
[[nodiscard]] std::optional<std::string> withAsciiHost(
    std::string_view text, const std::function<std::optional<std::string>(std::string_view host)>& toAscii);

// A path as the engine writes it and Qt hands it to the application: its dot segments ("/a/../b",
// "%2e%2E") resolved, the escapes of the letters, digits and "-._~" decoded, the characters of
// pathEscapedCharacters() escaped, every other escape in upper case; a "%" that starts no escape
// written "%25" where a character decoded after it makes it start one ("/a%4%31" is written
// "/a%2541", never "/a%41"); but where the path the engine writes holds a "%" that starts no
// escape, every "%" of it written "%25" (Qt reads such a path's escapes as text: "/a%21/%" is
// handed on as "/a%2521/%25"). Read again, what it returns reads as itself.
[[nodiscard]] std::string canonicalPath(std::string_view path);

// The ASCII characters that a path writes escaped where it holds them raw, and those whose
// escapes it writes as the characters themselves: the rule canonicalPath follows, handed to the
// code that reads a path in the document.
[[nodiscard]] std::string pathEscapedCharacters();
[[nodiscard]] std::string pathDecodedCharacters();

// The pages that may call the application's script handlers: those whose origin is one of the
// configured addresses' origins.
class OriginPolicy
{
public:
    explicit OriginPolicy(const std::vector<std::string>& trustedAddresses);
    [[nodiscard]] bool allows(std::string_view pageAddress) const;
    [[nodiscard]] bool empty() const { return m_origins.empty(); }

private:
    std::vector<std::string> m_origins;
};

} // namespace web_address
