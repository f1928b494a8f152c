#pragma once

#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "authentication/entities.h"
#include "common/result.h"

namespace authentication {

template <typename T, typename F>
using Result = common::Result<T, F>;

// The authentication operations of the PIN and token back end. Every outcome is a value:
// no answer, an answer of another kind, a status outside the known set and any error raised
// on the way become the operation's failure (status `failed`; `updateNecessary` when the SDK
// says the application must be updated first).
class AuthRepository
{
public:
    virtual ~AuthRepository() = default;

    virtual QCoro::Task<Result<LoginResultEntity, LoginFailure>> loginWithPin(std::vector<std::string> pin,
                                                                               UserIdentifier user) = 0;
    virtual QCoro::Task<Result<LoginResultEntity, LoginFailure>> loginWithToken(std::string code, std::string token,
                                                                                 UserIdentifier user) = 0;
    virtual QCoro::Task<Result<bool, ActivationFailure>> activateWithToken(std::string accessToken,
                                                                            UserIdentifier user) = 0;
    virtual QCoro::Task<Result<ActivationResultEntity, ActivationFailure>>
    activateWithPinFlow(std::string activationCode, bool flag, std::string pin, UserIdentifier user) = 0;
    virtual QCoro::Task<Result<AddUserResultEntity, AddUserFailure>>
    activateMultiUserWithPinFlow(std::string activationCode, bool flag, std::string pin, UserIdentifier user) = 0;
    virtual QCoro::Task<Result<ChangePinResultEntity, ChangePinFailure>> changePin(std::vector<std::string> currentPin,
                                                                                    std::vector<std::string> newPin) = 0;
    virtual QCoro::Task<Result<LogoutResultEntity, LogoutFailure>> logout(AppVersionConfig config) = 0;
    virtual QCoro::Task<Result<RemoveUserResultEntity, RemoveUserFailure>> removeUser(UserIdentifier user) = 0;
    // True when the SDK stored the nonce.
    virtual QCoro::Task<bool> sendLoginTransaction(std::string nonce) = 0;
};

} // namespace authentication
