#include "headless_v2/src/domain/model/headless_v2_config_model.h"

#include "web_address/encoding.h"

#include <sodium.h>

#include <array>
#include <cstdlib>

namespace headless_v2 {

const std::string& ClientIdConfig::forScope(JsonFormScope scope) const
{
    switch (scope) {
    case JsonFormScope::login: return login;
    case JsonFormScope::subsequentLogin: return subsequentLogin;
    case JsonFormScope::removeDevice: return removeDevice;
    case JsonFormScope::changePin: return changePin;
    case JsonFormScope::removeUserAuth: return removeUserAuth;
    case JsonFormScope::forgotPin: return forgotPin;
    }
    return login;
}

HeadlessV2ConfigModel HeadlessV2ConfigModel::fromJsonText(std::string_view text)
{
    return fromMap(common::config_json::parseObject(text));
}

HeadlessV2ConfigModel HeadlessV2ConfigModel::fromMap(const common::config_json::Json& map)
{
    const common::config_json::ObjectReader read(map, "");
    (void)read.boolean("useHeadlessV2");
    return fromJson(map);
}

std::string newAuthorizeNonce()
{
    if (sodium_init() < 0)
        std::abort(); // no random source: no flow can be started safely
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, 2 * 16 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return std::string(hex.data(), 2 * 16);
}

std::string HeadlessV2ConfigModel::getUrl(JsonFormScope flow, std::string_view nonce) const
{
    std::string url = baseAuthUrl;
    // Each value is encoded as a URI component: a scope list holds blanks ("openid profile"),
    // which no request line may carry, and a "&" must not start another parameter.
    // A configured address may carry a query of its own: the parameters then follow it.
    url += url.find('?') == std::string::npos ? "?client_id=" : "&client_id=";
    url += web_address::encodeUriComponent(clientIds.forScope(flow));
    url += "&redirect_uri=" + web_address::encodeUriComponent(redirectUrl);
    url += "&scope=" + web_address::encodeUriComponent(scope);
    url += "&response_type=code&response_mode=form_post&nonce=";
    url += web_address::encodeUriComponent(nonce);
    return url;
}

} // namespace headless_v2
