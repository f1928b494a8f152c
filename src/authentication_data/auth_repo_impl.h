#pragma once

#include <optional>

#include "authentication_domain/auth_repository.h"
#include "sdk_handler/domain/sdk_handler_repo.h"

namespace authentication_data {

// The server-driven back end's repository over the SDK. Keeps the signed-in user: replaced by
// each successful login, never cleared.
class AuthRepoImpl final : public authentication_domain::AuthRepository
{
public:
    explicit AuthRepoImpl(sdk_handler::SdkHandlerRepo& sdk);

    QCoro::Task<domain_core::Either<authentication_domain::User>> login(std::string authorisationCode,
                                                                        std::string clientId,
                                                                        std::string tenantId) override;
    QCoro::Task<domain_core::Either<bool>> logout() override;
    QCoro::Task<domain_core::Either<bool>> removeUser(std::string userId, std::string tenantId) override;
    QCoro::Task<domain_core::Either<authentication_domain::ClientData>> ovtClientData(std::string tenantId) override;

    const std::optional<authentication_domain::User>& signedInUser() const noexcept { return m_user; }

private:
    sdk_handler::SdkHandlerRepo& m_sdk;
    std::optional<authentication_domain::User> m_user;
};

} // namespace authentication_data
