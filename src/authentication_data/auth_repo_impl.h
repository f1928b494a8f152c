#pragma once

#include <optional>
#include <stop_token>
#include <vector>

#include "authentication_domain/auth_repository.h"
#include "sdk_handler/domain/sdk_handler_repo.h"

namespace authentication_data {

// The server-driven back end's repository over the SDK. Keeps the signed-in user: replaced by
// each successful login, never cleared; a login whose wait the user left keeps nothing. Logins
// take turns at the SDK with each other and with its starts (SdkHandlerRepo::sessionTurns): one
// waits until the one before it has ended, the undoing of a left sign-in included, so that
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
    // The SDK signed in a user for a sign-in that the user left: its tokens are cleared as the
    // logout clears them, for the user they name (`user`, else read from them; the tenant alone
    // where they cannot be read). Nothing is kept, and nothing raised leaves it.
    // Gives the user it signed out, where it could name one.
    QCoro::Task<std::optional<authentication_domain::User>> signOutLeft(std::string tenantId,
                                                                         std::optional<authentication_domain::User> user);
    // Removes from the device a user whom the SDK activated for a sign-in that the user left;
    // nothing raised leaves it.
    QCoro::Task<void> removeLeft(authentication_domain::User user);
    static bool onDevice(const std::vector<authentication_domain::DeviceUser>& users,
                         const authentication_domain::User& user);

    sdk_handler::SdkHandlerRepo& m_sdk;
    std::optional<authentication_domain::User> m_user;
};

} // namespace authentication_data
