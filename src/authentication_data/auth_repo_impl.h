#pragma once

#include <optional>
#include <stop_token>
#include <vector>

#include "authentication_domain/auth_repository.h"
#include "sdk_handler/domain/sdk_handler_repo.h"

namespace authentication_data {

// The server-driven back end's repository over the SDK. Keeps the signed-in user: replaced by
// each successful login, never cleared; a login that fails or whose wait the user left keeps
// nothing, and once the SDK took its code leaves the SDK and the device as it found them. Logins
// take turns at the SDK with each other and with its starts (SdkHandlerRepo::sessionTurns): one
// waits until the one before it has ended, the undoing of a sign-in included, so that
// undoing never ends the session of a sign-in the user started afterwards.
class AuthRepoImpl final : public authentication_domain::AuthRepository
{
public:
    explicit AuthRepoImpl(sdk_handler::SdkHandlerRepo& sdk);

    QCoro::Task<domain_core::Either<authentication_domain::User>> login(std::string authorisationCode,
                                                                        std::string clientId, std::string tenantId,
                                                                        std::stop_token wait,
                                                                        std::vector<authentication_domain::DeviceUser>
                                                                            onDeviceBefore) override;
    QCoro::Task<domain_core::Either<bool>> logout() override;
    QCoro::Task<domain_core::Either<bool>> removeUser(std::string userId, std::string tenantId) override;
    QCoro::Task<domain_core::Either<authentication_domain::ClientData>> ovtClientData(std::string tenantId) override;

    const std::optional<authentication_domain::User>& signedInUser() const noexcept { return m_user; }

private:
    // Undoes a sign-in whose code the SDK took but that does not end with its user (left by the
    // user, failed, or raised on its way): the SDK's tokens are cleared as the logout clears
    // them, for the user they name (by `claims` where those name one, else as read anew; the
    // tenant alone where no token names its user), and then the user the sign-in brought onto
    // the device is removed again. That is the user the tokens name unless listed among
    // `onDeviceBefore` (the users there when the sign-in began); where no token names one, the
    // one user of the tenant that the SDK's user list holds and `onDeviceBefore` does not. A
    // list that cannot be read, or that holds several such users (which of them this sign-in
    // added cannot be told), removes nobody, and says so in the log. Nothing raised leaves it.
    QCoro::Task<void> undo(std::string tenantId, std::optional<sdk_handler::TokenClaims> claims,
                           std::vector<authentication_domain::DeviceUser> onDeviceBefore);
    // The users of `tenantId` in the SDK's list who are not among `onDeviceBefore`, each once.
    static std::vector<authentication_domain::DeviceUser>
    addedBy(const std::vector<sdk_handler::UserIdModel>& listed, const std::string& tenantId,
            const std::vector<authentication_domain::DeviceUser>& onDeviceBefore);
    // The user the claims name by id and tenant ("sub", "tenantId"), or none.
    static std::optional<authentication_domain::DeviceUser> namedBy(const sdk_handler::TokenClaims& claims);
    static bool onDevice(const std::vector<authentication_domain::DeviceUser>& users,
                         const authentication_domain::DeviceUser& user);

    sdk_handler::SdkHandlerRepo& m_sdk;
    std::optional<authentication_domain::User> m_user;
};

} // namespace authentication_data
