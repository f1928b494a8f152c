#include "app/core/config/zr_config.h"

namespace app {

using config_json::Json;
using config_json::ObjectReader;
using config_json::OrderedJson;
using config_json::put;
using config_json::TextForm;

IamConfig IamConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    IamConfig record;
    record.clientId = read.string("clientId");
    record.serverUrl = read.string("serverUrl");
    record.redirectUri = read.string("redirectUri");
    record.trustedSslServerCerts = read.stringList("trustedSslServerCerts");
    return record;
}

OrderedJson IamConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "clientId", clientId);
    put(object, "serverUrl", serverUrl);
    put(object, "redirectUri", redirectUri);
    put(object, "trustedSslServerCerts", trustedSslServerCerts);
    return object;
}

std::string IamConfig::toString() const
{
    return TextForm(kName)
        .field("clientId", clientId)
        .field("serverUrl", serverUrl)
        .field("redirectUri", redirectUri)
        .field("trustedSslServerCerts", trustedSslServerCerts)
        .str();
}

std::optional<ServerBackend> ZrConfig::backend() const
{
    if (ovtServerBackend == "zelmor")
        return ServerBackend::zelmor;
    if (ovtServerBackend == "quorrin")
        return ServerBackend::quorrin;
    return std::nullopt;
}

ZrConfig ZrConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    ZrConfig record;
    record.useRux = read.boolean("useRux");
    record.useTokenBasedLogin = read.boolean("useTokenBasedLogin");
    record.useVistral = read.boolean("useVistral");
    record.ovtServerBackend = read.string("ovtServerBackend");
    record.iam = read.optionalRecord<IamConfig>("iam");
    return record;
}

OrderedJson ZrConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "useRux", useRux);
    put(object, "useTokenBasedLogin", useTokenBasedLogin);
    put(object, "useVistral", useVistral);
    put(object, "ovtServerBackend", ovtServerBackend);
    put(object, "iam", iam);
    return object;
}

std::string ZrConfig::toString() const
{
    return TextForm(kName)
        .field("useRux", useRux)
        .field("useTokenBasedLogin", useTokenBasedLogin)
        .field("useVistral", useVistral)
        .field("ovtServerBackend", ovtServerBackend)
        .field("iam", iam)
        .str();
}

} // namespace app
