/*
 * Converts a user record to and from the SDK's identifier table, renders it as JSON or text, and
 * puts user lists in display order. Tenant and id together decide equality, and both the ordering
 * and the hash build on that.
 */
#include "sdk_handler/model/user_id_model.h"

#include <algorithm>
#include <functional>

namespace sdk_handler {

namespace {

std::string orNull(const std::optional<std::string>& text)
{
    return text ? *text : "null";
}

nlohmann::ordered_json jsonOf(const std::optional<std::string>& text)
{
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

} // namespace

UserIdModel UserIdModel::fromIdentifier(const sdk_wrapper::fb_generated::UserIdentifierT& identifier)
{
    return UserIdModel{identifier.userId, identifier.tenantId};
}

sdk_wrapper::fb_generated::UserIdentifierT UserIdModel::toIdentifier() const
{
    sdk_wrapper::fb_generated::UserIdentifierT identifier;
    identifier.tenantId = tenantId;
    identifier.userId = userId;
    return identifier;
}

nlohmann::ordered_json UserIdModel::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["userId"] = jsonOf(userId);
    json["tenantId"] = jsonOf(tenantId);
    return json;
}

std::string UserIdModel::toString() const
{
    return "UserIdModel(userId: " + orNull(userId) + ", tenantId: " + orNull(tenantId) + ")";
}

std::vector<UserIdModel> orderedUserList(const std::vector<UserIdModel>& users, const std::string& latestUserId,
                                         const std::string& preferredTenant)
{
    std::vector<UserIdModel> listed;
    for (const auto& user : users) {
        // A linear search keeps the SDK's order without needing a second container.
        if (std::find(listed.begin(), listed.end(), user) == listed.end())
            listed.push_back(user);
    }
    // Without this return, a user whose id is an empty string would match and move to the front.
    if (latestUserId.empty())
        return listed;
    // An absent user id never equals a string, so such users are not picked.
    const auto hasId = [&](const UserIdModel& user) { return user.userId == latestUserId; };
    auto latest = std::find_if(listed.begin(), listed.end(),
                               [&](const UserIdModel& user) { return hasId(user) && user.tenantId == preferredTenant; });
    if (latest == listed.end())
        latest = std::find_if(listed.begin(), listed.end(), hasId);
    // Shifts the users before the latest one back by one place: A, B, C with C latest becomes C,
    // A, B.
    if (latest != listed.end())
        std::rotate(listed.begin(), latest, latest + 1);
    return listed;
}

std::size_t UserIdModelHash::operator()(const UserIdModel& model) const noexcept
{
    // Covers the same two fields as operator==, so equal users hash alike; the factor makes the
    // result depend on which field holds which text.
    const std::hash<std::optional<std::string>> hash;
    return hash(model.userId) * 31u + hash(model.tenantId);
}

} // namespace sdk_handler
