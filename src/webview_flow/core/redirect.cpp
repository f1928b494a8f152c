#include "webview_flow/core/redirect.h"

#include <nlohmann/json.hpp>

#include "web_address/encoding.h"
#include "web_address/web_address.h"

namespace webview_flow {

namespace {

// Strict: padding only at the end, and no lone last character (it cannot end a base64 text).
std::optional<std::string> base64UrlDecode(std::string_view text)
{
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    if (text.find('=') != std::string_view::npos || text.size() % 4 == 1)
        return std::nullopt;
    return web_address::decodeBase64Url(text);
}

} // namespace

bool isRedirectAddress(std::string_view address, std::string_view redirectUri)
{
    // as browsers read both: the document's own check (WebEngineController) compares what the
    // browser wrote with what this reads, so the two agree on every spelling
    const auto page = web_address::resourceAddress(address);
    const auto expected = web_address::resourceAddress(redirectUri);
    return page && expected && page->sameResource(*expected);
}

std::optional<RedirectParameters> readRedirectParameters(std::string_view address)
{
    const auto parsed = web_address::parseWebAddress(address);
    if (!parsed)
        return std::nullopt;
    // The query wins over the fragment when both name a parameter.
    std::map<std::string, std::string> parameters;
    if (parsed->query)
        parameters = web_address::parseQuery(*parsed->query);
    if (parsed->fragment)
        parameters.merge(web_address::parseQuery(*parsed->fragment));
    const auto token = parameters.find("access_token");
    const auto code = parameters.find("code");
    if (token == parameters.end() || code == parameters.end() || token->second.empty() || code->second.empty())
        return std::nullopt;
    return RedirectParameters{token->second, code->second};
}

std::optional<TokenIdentity> readTokenIdentity(std::string_view jwt)
{
    const auto first = jwt.find('.');
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto second = jwt.find('.', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const auto payload = base64UrlDecode(jwt.substr(first + 1, second - first - 1));
    if (!payload)
        return std::nullopt;
    const auto claims = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims.is_object())
        return std::nullopt;
    const auto sub = claims.find("sub");
    const auto tenant = claims.find("tenantId");
    if (sub == claims.end() || tenant == claims.end() || !sub->is_string() || !tenant->is_string())
        return std::nullopt;
    return TokenIdentity{tenant->get<std::string>(), sub->get<std::string>()};
}

std::string jsonStringLiteral(std::string_view text)
{
    // dump() escapes quotes, backslashes and control characters; invalid UTF-8 becomes U+FFFD.
    // "/" is escaped too, so a code can never close a <script> element.
    std::string literal = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(literal.size());
    for (char c : literal) {
        if (c == '/')
            out += "\\/";
        else
            out.push_back(c);
    }
    return out;
}

std::string otpFillScript(std::string_view code)
{
    return "window.dispatchEvent(new CustomEvent(\"AutoFillOTPEvent\", {detail: {otp: " + jsonStringLiteral(code)
        + "}}));";
}

} // namespace webview_flow
