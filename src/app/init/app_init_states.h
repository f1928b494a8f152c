#pragma once

#include "sdk_handler/model/user_id_model.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace app {

// One activated user as the login page lists it. Two are the same user only when they are
// the same object: states hold them by shared pointer and compare the pointers.
struct UserDetails
{
    std::string userId;
    std::string tenantId;
    std::string email;
};
using UserDetailsPtr = std::shared_ptr<const UserDetails>;

// Nothing started yet.
struct AppSdkNotInitialized
{
    bool operator==(const AppSdkNotInitialized&) const = default;
};

// A start or restart is running.
struct AppSdkInitializing
{
    // It waits first for a sign-in that holds the SDK's session to end: one the user left, or
    // that failed after the SDK took its code, is being undone (its session cleared, a user it
    // activated removed again), which may take as long as the SDK takes over the code.
    bool behindSignIn = false;
    bool operator==(const AppSdkInitializing&) const = default;
};

// The start could not even be tried, gave no result (the SDK failed it, or did not answer it
// within the repository's time-out), or its answer was unusable (a start file missing, the
// version record incomplete, a listed user without ids). `message` is the error's text form,
// for the log and the details of the error screen; `restart` tells that it was a restart, so
// that the way back asks for the same again.
struct AppSdkInitFailed
{
    std::string message;
    bool restart = false;
    bool operator==(const AppSdkInitFailed&) const = default;
};

struct ActivationRequired
{
    bool isNewUser = false; // a further user is being activated
    // The users on the device, as the SDK's last start listed them: a sign-in the user leaves
    // is to leave them as they are, and only them.
    std::vector<sdk_handler::UserIdModel> onDevice;
    bool operator==(const ActivationRequired&) const = default;
};

// The SDK asks for a login. Never empty: a start without users asks for an activation.
struct LoginRequired
{
    std::vector<UserDetailsPtr> users;
    UserDetailsPtr selectedUser;

    // One user per model, in order, with the e-mail address the map holds for the user id
    // (empty when it has none, or a value that is no text); the first user is selected.
    // The models must be non-empty and have both ids.
    [[nodiscard]] static LoginRequired create(const std::vector<sdk_handler::UserIdModel>& users,
                                              const nlohmann::ordered_json& emails);

    // Equal when the number of users and the selected user (by identity) are: choosing the
    // user already selected changes nothing.
    bool operator==(const LoginRequired& other) const
    {
        return users.size() == other.users.size() && selectedUser == other.selectedUser;
    }
};

// A user of the server-driven back end is signed in.
struct LoggedIn
{
    std::string sub;
    std::string tenantId;
    std::string email;
    std::string fullName;
    std::string deviceName;
    bool operator==(const LoggedIn&) const = default;
};

using AppInitState =
    std::variant<AppSdkNotInitialized, AppSdkInitializing, AppSdkInitFailed, ActivationRequired, LoginRequired, LoggedIn>;

// The start path's user list, in the one order every user list is shown in
// (sdk_handler::orderedUserList): the configured tenant's user is preferred as the latest.
[[nodiscard]] std::vector<sdk_handler::UserIdModel> latestUserFirst(std::vector<sdk_handler::UserIdModel> users,
                                                                    const std::string& latestUserId,
                                                                    const std::string& tenantId);

} // namespace app
