#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webview_flow {

// An absolute address split into its parts (scheme "://" authority path ["?" query] ["#" fragment]).
// Scheme and host are lower-cased; the port is filled with the scheme's default when absent.
// Only what the flow compares is kept: user information in the authority is refused.
struct WebAddress
{
    std::string scheme;
    std::string host;
    int port = -1;
    std::string path; // "/" when empty
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // scheme://host:port, the unit whose pages may talk to the application.
    [[nodiscard]] std::string origin() const;
    // The address without query and fragment: what a log may show.
    [[nodiscard]] std::string withoutQuery() const;
};

// None for anything that is not an absolute http(s) address with a host (or that holds
// spaces, control characters, user information or a bad port).
[[nodiscard]] std::optional<WebAddress> parseWebAddress(std::string_view text);

// The address text without its query and fragment, for logs; "<invalid address>" when it
// cannot be parsed, so nothing unread reaches a log.
[[nodiscard]] std::string addressForLog(std::string_view text);

// "a=1&b=%20x" -> {"a": "1", "b": " x"}; "+" is a space; a repeated name keeps its first value;
// a pair whose percent-encoding is broken is left out.
[[nodiscard]] std::map<std::string, std::string> parseQuery(std::string_view query);

// Every byte other than the unreserved ones (A-Z a-z 0-9 - . _ ~) becomes %XX.
[[nodiscard]] std::string percentEncode(std::string_view value);
// None when a "%" is not followed by two hex digits.
[[nodiscard]] std::optional<std::string> percentDecode(std::string_view value, bool plusIsSpace);

// Replaces every occurrence of each placeholder by its value, percent-encoded. Values are not
// searched again, so a value holding a placeholder stays as it is.
[[nodiscard]] std::string fillUrlTemplate(std::string_view urlTemplate,
                                          const std::vector<std::pair<std::string, std::string>>& values);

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

} // namespace webview_flow
