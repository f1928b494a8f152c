#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web_address {

// An absolute or relative address split by RFC 3986, appendix B. Parts keep their
// percent-encoding as written. Unlike WebAddress it takes any scheme, relative references
// and user information, and reports what it refuses by an exception.
struct Url
{
    std::optional<std::string> scheme;    // lower case
    std::optional<std::string> authority; // "user@host:port" as written
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Raises common::FormatException for control characters, blanks, a bad percent escape,
    // a port that is not a number, or a host with brackets that do not enclose the whole
    // host (an IPv6 literal such as "[::1]"; "https://[bad/x" is refused).
    [[nodiscard]] static Url parse(std::string_view text);
    [[nodiscard]] std::string toString() const;
    // The host of the authority in lower case, without user information and port.
    [[nodiscard]] std::string host() const;
};

// `url` with "name=value" added to its query (after "&" when the query already holds
// something, else as the whole query), both form-encoded; the fragment stays.
[[nodiscard]] Url withQueryParameter(Url url, std::string_view name, std::string_view value);

// `reference` resolved against the absolute `base` (RFC 3986, section 5.2).
[[nodiscard]] Url resolveUrl(const Url& base, const Url& reference);

} // namespace web_address
