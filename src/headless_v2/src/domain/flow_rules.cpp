#include "headless_v2/src/domain/flow_rules.h"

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
    if (redirectUrl.empty() || beforeQuery(address) != beforeQuery(redirectUrl))
        return false;
    if (redirectUrl.find_first_of("?#") != std::string_view::npos)
        return address.substr(0, redirectUrl.size()) == redirectUrl;
    return true;
}

std::optional<FlowEnd> parseRedirect(std::string_view location, std::string_view redirectUrl)
{
    if (!isRedirectAddress(location, redirectUrl))
        return std::nullopt;
    std::string text(location);
    if (const std::size_t hash = text.find('#'); hash != std::string::npos)
        text[hash] = '?';
    WebAddress query;
    const std::size_t question = text.find('?');
    if (question != std::string::npos)
        query.query = text.substr(question + 1);
    return FlowEnd{nonEmpty(query.queryValue("access_token")), nonEmpty(query.queryValue("code"))};
}

FlowEnd flowEndFromInputs(std::optional<std::string> accessToken, std::optional<std::string> authCode)
{
    return FlowEnd{nonEmpty(std::move(accessToken)), nonEmpty(std::move(authCode))};
}

std::optional<std::string> postTarget(std::string_view action, std::string_view pageUrl)
{
    const auto page = WebAddress::parse(pageUrl);
    if (!page)
        return std::nullopt;
    const auto target = resolveAgainst(action, *page);
    if (!target || !target->sameOrigin(*page) || !isAllowedTransport(*target))
        return std::nullopt;
    if (action.find("://") != std::string_view::npos)
        return std::string(action);
    WebAddress withoutFragment = *target;
    withoutFragment.fragment.clear();
    return withoutFragment.toString();
}

bool mayCarryIdentity(std::string_view target, std::string_view baseAuthUrl)
{
    const auto to = WebAddress::parse(target);
    const auto server = WebAddress::parse(baseAuthUrl);
    return to && server && to->sameOrigin(*server) && isAllowedTransport(*to);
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
    if (needsAccessToken(scope))
        headers.emplace_back("token", accessToken.value_or(""));
    return headers;
}

std::string formPostBody(std::string_view formJson)
{
    return "jsonInput=" + encodeUriComponent(formJson);
}

} // namespace headless_v2
