#pragma once

#include "authentication_ui/sign_in_actions.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace home {

// The sign-in actions live with the sign-in screen; the home page hands their use cases in.
// After their wait these touch only what they were given (the use case, the callbacks), so a
// page may start them and go: its callbacks reach it through a QPointer.
using authentication_ui::LoginUseCase;
using authentication_ui::RemoveUserUseCase;
using LogoutUseCase = domain_core::UseCase<bool, domain_core::NoParams>;

// The dashboard's logout: awaits the SDK and restarts in every case, also when the use case
// raises (the SDK gave up on the request). A logout the SDK did not confirm is not shown: the
// restart takes the dashboard away at once, and the user could do nothing about it (the
// restart is the remedy).
[[nodiscard]] QCoro::Task<void> logoutAndRestart(LogoutUseCase& logout, std::function<void()> restart);

// The end of the dashboard's remove-device flow ("delete-account-success"): the
// signed-in user is removed from this device and the app restarts (back to the welcome
// view); a removal the SDK does not confirm is shown and leaves the dashboard as it is.
[[nodiscard]] QCoro::Task<void> finishRemoveDevice(RemoveUserUseCase& remove, std::string userId,
                                                   std::string tenantId,
                                                   std::function<void()> showFailure,
                                                   std::function<void()> restart);

} // namespace home
