// The web-view flow's readers of outside text: page and redirect addresses, their query and
// fragment parameters, the token payload a redirect carries, and the configured addresses
// that become the origins a document is judged by.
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
    return 0;
}
