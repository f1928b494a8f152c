// The web-view flow's readers of outside text: page and redirect addresses, their query and
// fragment parameters, the token payload a redirect carries, and the configured addresses
// that become the origins a document is judged by.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "web_address/encoding.h"
#include "web_address/web_address.h"
#include "webview_flow/core/redirect.h"
#include "webview_flow/core/script_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const web_address::OriginPolicy policy({"https://id.example.com/"});
    (void)policy.allows(text);
    (void)webview_flow::isRedirectAddress(text, "https://id.example.com/OpenIdRedirectUri");
    (void)web_address::addressForLog(text);
    if (const auto parameters = webview_flow::readRedirectParameters(text))
        (void)webview_flow::readTokenIdentity(parameters->accessToken);
    (void)webview_flow::readTokenIdentity(text);
    // the literal handed to the page must always read back as the same text's JSON form
    (void)nlohmann::json::parse(webview_flow::jsonStringLiteral(text));
    (void)web_address::fillUrlTemplate(text, {{"{otp}", std::string(text)}});
    // a configured address becomes the origins a document's own location.origin is compared
    // with: each must be trusted by the policy made of the same configuration
    const std::vector<std::string> configured{std::string(text)};
    const web_address::OriginPolicy own(configured);
    for (const auto& origin : webview_flow::documentOrigins(configured))
        if (!own.allows(origin + "/"))
            __builtin_trap();
    (void)webview_flow::scriptForOrigins(text, webview_flow::documentOrigins(configured));

    // The redirect address is judged by one reading on both sides: the document compares the
    // origin and path the browser wrote with the redirect's documentOrigins() and path, the page
    // calls isRedirectAddress. Whatever the text, both must agree, as a configured redirect
    // address and as an address a page navigates to.
    static const char* const kRedirect = "https://id.example.com/OpenIdRedirectUri";
    static const auto redirect = web_address::resourceAddress(kRedirect);
    const auto given = web_address::resourceAddress(text);
    if (given) {
        const auto origins = redirect->documentOrigins();
        const std::string written = given->documentOrigins()[given->closingDot ? 1 : 0];
        const bool documentSays =
            std::find(origins.begin(), origins.end(), written) != origins.end() && given->path == redirect->path;
        if (documentSays != webview_flow::isRedirectAddress(text, kRedirect))
            __builtin_trap();
        // every origin the document is handed, with the path, is the address itself
        for (const auto& origin : given->documentOrigins())
            if (!webview_flow::isRedirectAddress(origin + given->path + "#code=c", text))
                __builtin_trap();
        if (web_address::canonicalPath(given->path) != given->path)
            __builtin_trap();
    } else if (webview_flow::isRedirectAddress(text, text)) {
        __builtin_trap();
    }
    // what the policy trusts is the same origin here
    if (const auto parsed = web_address::parseWebAddress(text))
        if (!given || given->scheme != parsed->scheme || given->host != parsed->host || given->port != parsed->port)
            __builtin_trap();
    return 0;
}
