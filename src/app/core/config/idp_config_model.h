#pragma once

#include "common/config_record.h"

#include <string>

namespace app {

// "idp_config.json" of the first server (server-driven back end only): the tenant that
// the sign-in uses while no user is selected.
struct IdpConfigModel : common::config_json::FieldRecord<IdpConfigModel>
{
    static constexpr std::string_view kName = "IdpConfigModel";
    static constexpr const char* kFileName = "idp_config.json";

    std::string tenantId;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("tenantId", &IdpConfigModel::tenantId);
    }

    bool operator==(const IdpConfigModel&) const = default;
};

} // namespace app
