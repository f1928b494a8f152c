#pragma once

#include "authentication_domain/entities.h"

#include <string>
#include <variant>

namespace app {

struct InitAppSdk
{
};
struct RestartAppSdk
{
};
// A user has been activated and signed in: names the device, then signs the user in.
struct NewUserLoggedIn
{
    authentication_domain::User user;
};
struct UserLoggedIn
{
    authentication_domain::User user;
};
struct ActivateNewUser
{
};
// Selects the first listed user with this e-mail address, else the first listed user.
struct SwitchUserForLogin
{
    std::string email;
};

using AppInitEvent =
    std::variant<InitAppSdk, RestartAppSdk, NewUserLoggedIn, UserLoggedIn, ActivateNewUser, SwitchUserForLogin>;

} // namespace app
