#pragma once

#include "authentication/auth_repository.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_handler/domain/sdk_handler_repo.h"

namespace authentication {

// Turns the SDK's answers into entities and failures. One instance serves the whole run.
class AuthRepositoryImpl final : public AuthRepository
{
public:
    // `preferredTenant`: the configured tenant, whose user goes first when the latest user id
    // is listed under more than one tenant (the stored latest user carries no tenant).
    explicit AuthRepositoryImpl(sdk_handler::SdkHandlerRepo& sdk, std::string preferredTenant = {});

    QCoro::Task<Result<LoginResultEntity, LoginFailure>> loginWithPin(std::vector<std::string> pin,
                                                                       UserIdentifier user) override;
    QCoro::Task<Result<LoginResultEntity, LoginFailure>> loginWithToken(std::string code, std::string token,
                                                                         UserIdentifier user) override;
    QCoro::Task<Result<bool, ActivationFailure>> activateWithToken(std::string accessToken,
                                                                    UserIdentifier user) override;
    QCoro::Task<Result<ActivationResultEntity, ActivationFailure>>
    activateWithPinFlow(std::string activationCode, bool flag, std::string pin, UserIdentifier user) override;
    QCoro::Task<Result<AddUserResultEntity, AddUserFailure>>
    activateMultiUserWithPinFlow(std::string activationCode, bool flag, std::string pin, UserIdentifier user) override;
    QCoro::Task<Result<ChangePinResultEntity, ChangePinFailure>> changePin(std::vector<std::string> currentPin,
                                                                            std::vector<std::string> newPin) override;
    QCoro::Task<Result<LogoutResultEntity, LogoutFailure>> logout(AppVersionConfig config) override;
    QCoro::Task<Result<RemoveUserResultEntity, RemoveUserFailure>> removeUser(UserIdentifier user) override;
    QCoro::Task<bool> sendLoginTransaction(std::string nonce) override;

    // The users in the order of every user list (sdk_handler::orderedUserList): each tenant's
    // user once, the latest first.
    static std::vector<UserIdentifier> putLatestUserFirst(const std::vector<UserIdentifier>& users,
                                                          const std::optional<std::string>& latestUserId,
                                                          const std::string& preferredTenant = {});

private:
    QCoro::Task<std::vector<UserIdentifier>> sortUsers(std::vector<UserIdentifier> users);

    sdk_handler::SdkHandlerRepo& m_sdk;
    std::string m_preferredTenant;
};

} // namespace authentication
