#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk_wrapper/fb_generated/helpers_generated.h"

namespace sdk_handler {

// One user as the SDK lists it. On the wire the tenant id is always the first string of a
// UserIdentifier table and the user id the second; this record is the one place that reads
// and writes them, so the order cannot be swapped elsewhere.
struct UserIdModel
{
    std::optional<std::string> userId;
    std::optional<std::string> tenantId;

    static UserIdModel fromIdentifier(const sdk_wrapper::fb_generated::UserIdentifierT& identifier);
    sdk_wrapper::fb_generated::UserIdentifierT toIdentifier() const;

    // {"userId": ..., "tenantId": ...}, absent values as null.
    nlohmann::ordered_json toJson() const;
    // "UserIdModel(userId: U, tenantId: T)"; an absent value reads "null".
    std::string toString() const;

    bool operator==(const UserIdModel&) const = default;
};

struct UserIdModelHash
{
    std::size_t operator()(const UserIdModel& model) const noexcept;
};

} // namespace sdk_handler
