#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webview_flow {

// What the identity server's redirect carries. Both values are secrets: never log them.
struct RedirectParameters
{
    std::string accessToken;
    std::string code;
    bool operator==(const RedirectParameters&) const = default;
};

// True when the address is the configured redirect address: same scheme, host, port and path,
// each read as browsers read them (web_address::resourceAddress: with or without the host's
// closing dot, in any letter case, with the default port written or not, an IPv4 address in any
// of its forms, the path's dot segments and escapes of plain characters resolved, user
// information left aside). A redirect address inside another address's query or path does not
// count.
[[nodiscard]] bool isRedirectAddress(std::string_view address, std::string_view redirectUri);

// The "access_token" and "code" of a redirect, read from its query and from its fragment
// (servers put them in either). None unless both are present and not empty.
[[nodiscard]] std::optional<RedirectParameters> readRedirectParameters(std::string_view address);

// Whom a token names: its payload's "sub" and "tenantId" texts.
struct TokenIdentity
{
    std::string tenantId;
    std::string userId;
    bool operator==(const TokenIdentity&) const = default;
};

// Reads the payload of a JSON Web Token (header.payload.signature, base64url) without checking
// its signature: the SDK's server does that when the token is used. None unless the payload is
// a JSON object with the texts "sub" and "tenantId".
[[nodiscard]] std::optional<TokenIdentity> readTokenIdentity(std::string_view jwt);

// A JSON string literal (with its quotes) of the text: quotes, backslashes and control
// characters escaped; invalid UTF-8 bytes are replaced, so the literal always parses.
[[nodiscard]] std::string jsonStringLiteral(std::string_view text);

// The script that hands a one-time code to the page: a DOM event "AutoFillOTPEvent" with
// detail {otp: code}, dispatched on the page's window.
[[nodiscard]] std::string otpFillScript(std::string_view code);

} // namespace webview_flow
