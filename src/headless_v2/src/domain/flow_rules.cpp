/*
 * Decides where the flow may send its forms, when an address ends the flow, and what goes along
 * with a request. The functions keep no state and work only on their arguments. Addresses are
 * parsed and compared by origin before a form target is accepted, and a redirect is recognised
 * first and only then read for its token or code.
 */
#include "headless_v2/src/domain/flow_rules.h"

#include "web_address/encoding.h"

namespace headless_v2 {
namespace {

std::string_view beforeQuery(std::string_view address)
{
    return address.substr(0, address.find_first_of("?#"));
}

std::optional<std::string> nonEmpty(std::optional<std::string> value)
{
    if (value && value->empty())
        return std::nullopt;
    return value;
}

} // namespace

bool isRedirectAddress(std::string_view address, std::string_view redirectUrl)
{
    // An empty redirect address matches nothing; otherwise the parts before any query or fragment
    // must be equal.
    if (redirectUrl.empty() || beforeQuery(address) != beforeQuery(redirectUrl))
        return false;
    // A redirect address with its own query or fragment must also stand in full at the start of
    // the address.
    if (redirectUrl.find_first_of("?#") != std::string_view::npos)
        return address.substr(0, redirectUrl.size()) == redirectUrl;
    return true;
}

std::optional<FlowEnd> parseRedirect(std::string_view location, std::string_view redirectUrl)
{
    if (!isRedirectAddress(location, redirectUrl))
        return std::nullopt;
    std::string text(location);
    // The values may come in the fragment, so "#code=7" becomes "?code=7" and one query reader
    // serves both forms.
    if (const std::size_t hash = text.find('#'); hash != std::string::npos)
        text[hash] = '?';
    const std::size_t question = text.find('?');
    const std::string_view query =
        question == std::string::npos ? std::string_view() : std::string_view(text).substr(question + 1);
    return FlowEnd{nonEmpty(web_address::queryValue(query, "access_token")),
                   nonEmpty(web_address::queryValue(query, "code"))};
}

FlowEnd flowEndFromInputs(std::optional<std::string> accessToken, std::optional<std::string> authCode)
{
    // An empty input counts as absent, just as an empty value in a redirect does.
    return FlowEnd{nonEmpty(std::move(accessToken)), nonEmpty(std::move(authCode))};
}

std::optional<std::string> postTarget(std::string_view action, std::string_view pageUrl,
                                      std::string_view baseAuthUrl)
{
    const auto page = web_address::parseWebAddress(pageUrl);
    const auto server = web_address::parseWebAddress(baseAuthUrl);
    if (!page || !server)
        return std::nullopt;
    // A relative action is resolved against the page that holds the form, but the result must
    // share its origin with the server, not merely with that page.
    const auto target = web_address::resolveAgainst(action, *page);
    if (!target || !target->sameOrigin(*server) || !web_address::isAllowedTransport(*target))
        return std::nullopt;
    // A full address goes back exactly as the form wrote it; only a relative one is rebuilt from
    // its parsed parts, without the fragment.
    if (action.find("://") != std::string_view::npos)
        return std::string(action);
    web_address::WebAddress withoutFragment = *target;
    withoutFragment.fragment.reset();
    return withoutFragment.toString();
}

bool isIdentityServerAddress(std::string_view address, std::string_view baseAuthUrl)
{
    const auto to = web_address::parseWebAddress(address);
    const auto server = web_address::parseWebAddress(baseAuthUrl);
    return to && server && to->sameOrigin(*server) && web_address::isAllowedTransport(*to);
}

bool needsAccessToken(JsonFormScope scope)
{
    return scope == JsonFormScope::removeDevice || scope == JsonFormScope::changePin;
}

HeaderList identityHeaders(JsonFormScope scope, const ClientData& clientData,
                           const std::optional<std::string>& userIdHeader,
                           const std::optional<std::string>& accessToken)
{
    HeaderList headers;
    headers.emplace_back("X-VORLEX-OVTCLIENTDATA", clientData.clientData.value_or(""));
    headers.emplace_back("X-VORLEX-OVTCLIENTID", clientData.clientId.value_or(""));
    if (userIdHeader)
        headers.emplace_back("X-VORLEX-OVTUSERID", *userIdHeader);
    // These scopes send the header even without a token, then with an empty value, as the two
    // client headers do.
    if (needsAccessToken(scope))
        headers.emplace_back("token", accessToken.value_or(""));
    return headers;
}

std::string formPostBody(std::string_view formJson)
{
    // Encoding keeps an "&" or "=" inside the JSON from being read as the start of another form
    // field.
    return "jsonInput=" + web_address::encodeUriComponent(formJson);
}

} // namespace headless_v2
