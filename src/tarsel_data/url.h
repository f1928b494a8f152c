#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarsel_data {

// An absolute or relative address split by RFC 3986, appendix B. Parts keep their
// percent-encoding as written.
struct Url
{
    std::optional<std::string> scheme;    // lower case
    std::optional<std::string> authority; // "user@host:port" as written
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Raises common::FormatException for control characters, blanks, a bad percent escape
    // or a port that is not a number.
    [[nodiscard]] static Url parse(std::string_view text);
    [[nodiscard]] std::string toString() const;
    // The host of the authority in lower case, without user information and port.
    [[nodiscard]] std::string host() const;
};

// `reference` resolved against the absolute `base` (RFC 3986, section 5.2).
[[nodiscard]] Url resolveUrl(const Url& base, const Url& reference);

// True for the names and addresses of this machine's loopback interface.
[[nodiscard]] bool isLoopbackHost(std::string_view host);

// A value encoded as the application/x-www-form-urlencoded serializer does: ASCII letters,
// digits and "-._*" unchanged, a blank as "+", every other byte as %XX.
[[nodiscard]] std::string formEncode(std::string_view value);

// Percent escapes and "+" decoded; a bad escape raises common::FormatException.
[[nodiscard]] std::string queryDecode(std::string_view text);

} // namespace tarsel_data
