/*
 * Builds the login state from the SDK's users. Order matters: create selects whoever comes first,
 * so the start path runs latestUserFirst before it.
 */
#include "app/init/app_init_states.h"

#include <algorithm>

namespace app {

LoginRequired LoginRequired::create(const std::vector<sdk_handler::UserIdModel>& users,
                                    const nlohmann::ordered_json& emails)
{
    LoginRequired state;
    for (const auto& user : users) {
        std::string email;
        const auto found = emails.is_object() ? emails.find(*user.userId) : emails.end();
        // Reading a non-text value as a string would throw; with {"u1": 5}, user u1 is listed with
        // an empty address.
        if (found != emails.end() && found->is_string())
            email = found->get<std::string>();
        state.users.push_back(std::make_shared<const UserDetails>(UserDetails{*user.userId, *user.tenantId, email}));
    }
    // Shares the listed object instead of copying it, since states compare the selected user by
    // pointer.
    state.selectedUser = state.users.front();
    return state;
}

std::vector<sdk_handler::UserIdModel> latestUserFirst(std::vector<sdk_handler::UserIdModel> users,
                                                      const std::string& latestUserId, const std::string& tenantId)
{
    return sdk_handler::orderedUserList(users, latestUserId, tenantId);
}

} // namespace app
