#pragma once

#include "common/config_record.h"
#include "headless_v2/src/domain/model/form_model.h"

#include <string>
#include <string_view>

namespace headless_v2 {

// One client id per flow; none falls back to another.
struct ClientIdConfig : common::config_json::FieldRecord<ClientIdConfig>
{
    static constexpr std::string_view kName = "ClientIdConfig";

    std::string login;
    std::string subsequentLogin;
    std::string removeDevice;
    std::string changePin;
    std::string removeUserAuth;
    std::string forgotPin;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("login", &ClientIdConfig::login);
        visit("subsequentLogin", &ClientIdConfig::subsequentLogin);
        visit("removeDevice", &ClientIdConfig::removeDevice);
        visit("changePin", &ClientIdConfig::changePin);
        visit("removeUserAuth", &ClientIdConfig::removeUserAuth);
        visit("forgotPin", &ClientIdConfig::forgotPin);
    }

    [[nodiscard]] static ClientIdConfig fromMap(const common::config_json::Json& map) { return fromJson(map, "clientIds"); }
    [[nodiscard]] const std::string& forScope(JsonFormScope scope) const;

    bool operator==(const ClientIdConfig&) const = default;
};

// "headless_v2_config.json": where the headless flows start.
struct HeadlessV2ConfigModel : common::config_json::FieldRecord<HeadlessV2ConfigModel>
{
    static constexpr std::string_view kName = "HeadlessV2ConfigModel";
    static constexpr const char* kFileName = "headless_v2_config.json";

    std::string redirectUrl;
    std::string baseAuthUrl;
    std::string scope;
    ClientIdConfig clientIds;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("redirectUrl", &HeadlessV2ConfigModel::redirectUrl);
        visit("baseAuthUrl", &HeadlessV2ConfigModel::baseAuthUrl);
        visit("scope", &HeadlessV2ConfigModel::scope);
        visit("clientIds", &HeadlessV2ConfigModel::clientIds);
    }

    // Decodes the file's text; throws common::ConfigException. "useHeadlessV2" must be a
    // boolean; nothing depends on its value.
    [[nodiscard]] static HeadlessV2ConfigModel fromJsonText(std::string_view text);
    [[nodiscard]] static HeadlessV2ConfigModel fromMap(const common::config_json::Json& map);

    // The authorize URL of a flow: the base address as it stands, then the client id, the
    // redirect address and the scope, each encoded as a URI component, and the flow's nonce.
    [[nodiscard]] std::string getUrl(JsonFormScope scope, std::string_view nonce) const;

    bool operator==(const HeadlessV2ConfigModel&) const = default;
};

// A fresh nonce for one flow's authorize request, so that a token minted for another flow
// (or replayed from an old one) does not match: 128 random bits as 32 lower-case hex digits.
[[nodiscard]] std::string newAuthorizeNonce();

} // namespace headless_v2
