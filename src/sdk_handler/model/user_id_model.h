#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

// The order every user list is shown in, after a start as after a logout. A user is its
// tenant and its id: one id under two tenants is two users, and a user the SDK lists twice
// is listed once, in its first place. The latest user (the stored user id; under
// `preferredTenant` where that tenant lists it, else the first user with that id) goes
// first; every other user keeps its place. An empty or unlisted id changes no order.
[[nodiscard]] std::vector<UserIdModel> orderedUserList(const std::vector<UserIdModel>& users,
                                                       const std::string& latestUserId,
                                                       const std::string& preferredTenant);

struct UserIdModelHash
{
    std::size_t operator()(const UserIdModel& model) const noexcept;
};

} // namespace sdk_handler
