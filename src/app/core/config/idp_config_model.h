#pragma once

#include "app/core/config/config_json.h"

#include <string>

namespace app {

// "idp_config.json" of the first server (server-driven back end only): the tenant that
// the sign-in uses while no user is selected.
struct IdpConfigModel
{
    static constexpr std::string_view kName = "IdpConfigModel";
    static constexpr const char* kFileName = "idp_config.json";

    std::string tenantId;

    static IdpConfigModel fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const IdpConfigModel&) const = default;
};

} // namespace app
