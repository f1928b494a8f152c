#pragma once

#include "tarsel_data/http_exchange.h"
#include "web_address/url.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pure parts of the bank web-login protocol: header sets, form bodies, where secrets may
// be posted, and the activation code of the final redirect.
namespace tarsel_data::login {

inline constexpr std::string_view kContentType = "application/x-www-form-urlencoded";
inline constexpr std::string_view kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
inline constexpr std::string_view kUserAgent = "Desktop WINDOWS VEVEZAZED/2";
// A time-out the page does not give (seconds, as text).
inline constexpr std::string_view kDefaultTimeout = "120";

// A: user agent and language; B: form headers with the cookie; C: B and the language.
enum class HeaderSet { a, b, c };

// The request language of a locale name: "en", "de", "it" or "fr", "de" for any other.
[[nodiscard]] std::string requestLanguage(std::string_view localeName);

[[nodiscard]] std::vector<std::pair<std::string, std::string>> headers(HeaderSet set, const std::string& cookie,
                                                                      std::string_view language);

// True when `target` is the bank's own server: the start address's origin (scheme, host and
// port: another port of the same host is another server), over https (plain http only to
// this machine's loopback interface). Only there does a secret (PIN, card number) go, and
// only its answer may end the flow with an activation code.
[[nodiscard]] bool isBankServer(std::string_view target, std::string_view start);

// The claim "activation_code" of the token after "access_token=" in a Location value:
// absent when the part after it does not split into exactly three pieces at "&". A value
// without "access_token=", a token that cannot be decoded or a claim that is not a text
// raises common::FormatException.
[[nodiscard]] std::optional<std::string> activationCodeFromLocation(std::string_view location);

// Overwrites a secret before its memory is released.
void wipe(std::string& secret) noexcept;

} // namespace tarsel_data::login
