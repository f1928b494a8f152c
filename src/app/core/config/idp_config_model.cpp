/*
 * Reads, writes and prints a record whose one key, "tenantId", is spelled alike in all three
 * methods, so fromJson can read back what toJson wrote. A missing key fails in fromJson.
 */
#include "app/core/config/idp_config_model.h"

namespace app {

IdpConfigModel IdpConfigModel::fromJson(const config_json::Json& object, const std::string& path)
{
    const config_json::ObjectReader read(object, path);
    IdpConfigModel record;
    record.tenantId = read.string("tenantId");
    return record;
}

config_json::OrderedJson IdpConfigModel::toJson() const
{
    config_json::OrderedJson object = config_json::OrderedJson::object();
    config_json::put(object, "tenantId", tenantId);
    return object;
}

std::string IdpConfigModel::toString() const
{
    return config_json::TextForm(kName).field("tenantId", tenantId).str();
}

} // namespace app
