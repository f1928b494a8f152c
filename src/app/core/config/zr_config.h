#pragma once

#include "common/config_record.h"

#include <optional>
#include <string>
#include <vector>

namespace app {

// The server back ends the application knows; "ovtServerBackend" names one of them.
enum class ServerBackend
{
    zelmor, // PIN mode, or token mode with "useTokenBasedLogin"
    quorrin, // server-driven sign-in
};

// "iam" of "zr_config.json"; once the object is given every key is required. Only the
// SDK reads it, from the file's text.
struct IamConfig : common::config_json::FieldRecord<IamConfig>
{
    static constexpr std::string_view kName = "IamConfig";
    std::string clientId;
    std::string serverUrl;
    std::string redirectUri;
    std::vector<std::string> trustedSslServerCerts;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("clientId", &IamConfig::clientId);
        visit("serverUrl", &IamConfig::serverUrl);
        visit("redirectUri", &IamConfig::redirectUri);
        visit("trustedSslServerCerts", &IamConfig::trustedSslServerCerts);
    }

    bool operator==(const IamConfig&) const = default;
};

// "zr_config.json" of the first server: the back end and the SDK options. The SDK gets
// the file's whole text as well, so keys only it reads may stand there too.
struct ZrConfig : common::config_json::FieldRecord<ZrConfig>
{
    static constexpr std::string_view kName = "ZrConfig";
    static constexpr const char* kFileName = "zr_config.json";

    bool useRux = false; // hand "rux_trusted_certs.pem" to the SDK when it exists
    bool useTokenBasedLogin = false; // with zelmor: token mode; "iam_trusted_certs.pem" is then required
    bool useVistral = false; // hand "vistral_service_certs.pem" to the SDK when it exists
    std::string ovtServerBackend; // compared exactly, case-sensitive
    std::optional<IamConfig> iam;

    // The back end "ovtServerBackend" names, or none for any other text.
    [[nodiscard]] std::optional<ServerBackend> backend() const;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("useRux", &ZrConfig::useRux);
        visit("useTokenBasedLogin", &ZrConfig::useTokenBasedLogin);
        visit("useVistral", &ZrConfig::useVistral);
        visit("ovtServerBackend", &ZrConfig::ovtServerBackend);
        visit("iam", &ZrConfig::iam);
    }

    bool operator==(const ZrConfig&) const = default;

    static const ZrConfig& instance() { return common::config_json::ProcessWide<ZrConfig>::get(); }
};

} // namespace app
