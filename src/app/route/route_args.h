#pragma once

// The arguments records of the routes whose fields are shell types. Pages of other
// features define their own records beside their pages. A record omitted when the route
// is opened means its defaults.

#include "app/init/app_init_states.h"
#include "sdk_handler/model/user_id_model.h"

#include <vector>

namespace app {

struct ActivationRouteArgs
{
    bool isAddUserFlow = false;
    bool showUpdateNecessaryWarning = false;
    std::vector<UserDetailsPtr> usersList;
};

struct LoginRouteArgs
{
    std::vector<UserDetailsPtr> usersList;
};

struct DashboardRouteArgs
{
    sdk_handler::UserIdModel userIdModel;
};

} // namespace app
