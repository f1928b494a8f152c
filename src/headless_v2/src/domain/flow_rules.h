#pragma once

#include "headless_v2/src/domain/model/form_model.h"
#include "web_address/web_address.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace headless_v2 {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The code or token that ends a flow. An empty value counts as absent: an empty
// authorisation code is never handed on to be exchanged.
struct FlowEnd
{
    std::optional<std::string> accessToken;
    std::optional<std::string> authCode;

    bool operator==(const FlowEnd&) const = default;
};

// True when `address` is the redirect URI itself: the same text up to its query or
// fragment (so "https://app/cb.evil.example" or "https://evil/?x=https://app/cb" never
// pass for "https://app/cb"), and, when the redirect URI carries a query of its own,
// beginning with all of it.
[[nodiscard]] bool isRedirectAddress(std::string_view address, std::string_view redirectUrl);

// A 302's "location": the end of the flow when it is the redirect URI; the token and the
// code come from its query or, the response mode being a fragment one, its fragment.
[[nodiscard]] std::optional<FlowEnd> parseRedirect(std::string_view location, std::string_view redirectUrl);

// A page whose form is posted to the redirect URI (response mode form post) ends the
// flow with the page's inputs.
[[nodiscard]] FlowEnd flowEndFromInputs(std::optional<std::string> accessToken, std::optional<std::string> authCode);

// Where a page's form may be posted: its action resolved against the page's own address,
// only to the identity server's scheme, host and port (those of `baseAuthUrl`), whatever
// page a redirect led to, and only over https (http on loopback). Nothing when the action
// points anywhere else.
[[nodiscard]] std::optional<std::string> postTarget(std::string_view action, std::string_view pageUrl,
                                                    std::string_view baseAuthUrl);

// True when `address` is the identity server's own: the scheme, host and port of the
// authorize endpoint (`baseAuthUrl`), over https (http on loopback). Only requests there
// carry the client-data, user and token headers, and only its answers may end a flow.
[[nodiscard]] bool isIdentityServerAddress(std::string_view address, std::string_view baseAuthUrl);

// The identity headers of a page fetch, in order.
struct ClientData
{
    std::optional<std::string> clientData;
    std::optional<std::string> clientId;
};
[[nodiscard]] HeaderList identityHeaders(JsonFormScope scope, const ClientData& clientData,
                                         const std::optional<std::string>& userIdHeader,
                                         const std::optional<std::string>& accessToken);
// Scopes whose fetches carry the "token" header.
[[nodiscard]] bool needsAccessToken(JsonFormScope scope);

// "jsonInput=" and the form's JSON percent-encoded as a URI component.
[[nodiscard]] std::string formPostBody(std::string_view formJson);

} // namespace headless_v2
