/*
 * Resolves per-tenant addresses and the default server and tenant. A missing address comes back as
 * an empty optional, while a missing server or tenant throws, since those methods return
 * references into the record, valid only while it lives and its lists stay unchanged.
 */
#include "app/core/config/feature_config.h"

namespace app {

using common::config_json::Json;
using common::config_json::keyPath;

std::optional<std::string> TokenLoginConfig::addressFor(const std::optional<Json>& table,
                                                        const std::string& tenantId, std::string_view tableKey)
{
    if (!table)
        return std::nullopt;
    const auto found = table->find(tenantId);
    // An explicit null counts as not given; a number such as 5 reaches the throw below.
    if (found == table->end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw common::ConfigException(keyPath(keyPath("tokenLoginConfig", tableKey), tenantId), "expected an address text");
    return found->get<std::string>();
}

const Server& FeatureConfig::firstServer() const
{
    if (servers.empty())
        throw common::StateError("No server is configured");
    return servers.front();
}

const std::string& FeatureConfig::firstTenant() const
{
    const Server& server = firstServer();
    if (server.tenants.empty())
        throw common::StateError("The server \"" + server.name + "\" has no tenant");
    return server.tenants.front();
}

} // namespace app
