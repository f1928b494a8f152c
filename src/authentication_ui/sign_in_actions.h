#pragma once

#include "authentication_domain/entities.h"
#include "domain_core/failure.h"
#include "headless_v2/src/domain/model/headless_v2_config_model.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace authentication_ui {

using LoginUseCase = domain_core::UseCase<authentication_domain::User, authentication_domain::LoginParams>;
using RemoveUserUseCase = domain_core::UseCase<bool, authentication_domain::RemoveUserParams>;

// Texts of the outcomes shown to the user.

// The end of a sign-in flow: the authorisation code goes to the Login use case with the
// flow's client id and the tenant. Without a code (absent or empty) nothing is sent to
// the SDK and the sign-in fails. A use case that raises (the SDK gave up on its request or
// refused it) is a failed sign-in. The sign-in runs for the flow's `wait` (the holder's
// flow): once the user has left it, the use case keeps nothing and leaves the SDK signed in
// for nobody and as it found the device (`onDevice`: the users there when the sign-in began),
// and the result is a failure for nobody to show.
[[nodiscard]] QCoro::Task<domain_core::Either<authentication_domain::User>>
completeSignIn(LoginUseCase& login, const headless_v2::HeadlessV2ConfigModel& config, headless_v2::JsonFormScope scope,
               std::optional<std::string> authCode, std::string tenantId, std::stop_token wait = {},
               std::vector<authentication_domain::DeviceUser> onDevice = {});

// Removes a user; true only when the SDK confirmed the removal (a use case that raises did not).
[[nodiscard]] QCoro::Task<bool> removeUser(RemoveUserUseCase& remove, std::string userId, std::string tenantId);

} // namespace authentication_ui
