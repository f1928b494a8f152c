/*
 * Gives callers of the authentication repository one object per operation, each with a single
 * `call` that takes a parameter struct and returns an awaitable Result. The classes derived from
 * Usecase share nothing but a reference to the repository, which they do not own. The result
 * aliases pair the value of each operation with the failure type that belongs to it. The parameter
 * structs are plain values, compared field by field.
 */
#pragma once

#include <string>
#include <vector>

#include "authentication/auth_repository.h"

namespace authentication {

// A use case: one operation `call` over the repository.
template <typename R, typename P>
class Usecase
{
public:
    // Binds a reference, so the repository must outlive the use case. The derived classes inherit
    // this constructor and add no state of their own.
    explicit Usecase(AuthRepository& repository) : m_repository(repository) {}
    virtual ~Usecase() = default;

    // The const covers the use case, not the repository behind the reference: an implementation
    // may still call operations that change it. Implementations are member coroutines, so keep the
    // object alive until the task has ended.
    [[nodiscard]] virtual QCoro::Task<R> call(P params) const = 0;

protected:
    AuthRepository& m_repository;
};

struct LoginWithPinParams
{
    UserIdentifier user;
    // Compared element by element: {"1", "2"} and {"12"} are unequal here, though their joined
    // text is the same.
    std::vector<std::string> pin;
    bool operator==(const LoginWithPinParams&) const = default;
};

struct LoginWithTokenParams
{
    UserIdentifier user;
    std::string token;
    std::string code;
    bool operator==(const LoginWithTokenParams&) const = default;
};

struct ActivateWithTokenParams
{
    UserIdentifier user;
    std::string accessToken;
    bool operator==(const ActivateWithTokenParams&) const = default;
};

struct ActivateWithPinFlowCodeParams
{
    UserIdentifier user;
    std::string activationCode;
    std::string pin;
    // Takes part in the comparison: two requests with the same user, code and PIN still differ if
    // one leaves this at true and the other sets false.
    bool flag = true;
    bool operator==(const ActivateWithPinFlowCodeParams&) const = default;
};

using ActivateMultiUserWithPinFlowCodeParams = ActivateWithPinFlowCodeParams;

struct ChangePinParams
{
    // Both PINs travel in one repository call, the current one first; they share a type, so the
    // compiler would not notice a swap.
    std::vector<std::string> currentPin;
    std::vector<std::string> newPin;
    bool operator==(const ChangePinParams&) const = default;
};

struct LogoutParams
{
    AppVersionConfig config;
    bool operator==(const LogoutParams&) const = default;
};

struct RemoveUserParams
{
    UserIdentifier user;
    bool operator==(const RemoveUserParams&) const = default;
};

using LoginResult = Result<LoginResultEntity, LoginFailure>;
using ActivateWithTokenResult = Result<bool, ActivationFailure>;
using ActivationResult = Result<ActivationResultEntity, ActivationFailure>;
using AddUserResult = Result<AddUserResultEntity, AddUserFailure>;
using ChangePinResult = Result<ChangePinResultEntity, ChangePinFailure>;
using LogoutResult = Result<LogoutResultEntity, LogoutFailure>;
using RemoveUserResult = Result<RemoveUserResultEntity, RemoveUserFailure>;

class LoginWithPin final : public Usecase<LoginResult, LoginWithPinParams>
{
public:
    using Usecase::Usecase;
    [[nodiscard]] QCoro::Task<LoginResult> call(LoginWithPinParams params) const override;
};

class LoginWithToken final : public Usecase<LoginResult, LoginWithTokenParams>
{
public:
    using Usecase::Usecase;
    [[nodiscard]] QCoro::Task<LoginResult> call(LoginWithTokenParams params) const override;
};

// Success carries a bare bool instead of an entity, so by its type a successful result can still
// hold false: look at the value as well.
class ActivateWithToken final : public Usecase<ActivateWithTokenResult, ActivateWithTokenParams>
{
public:
    using Usecase::Usecase;
    [[nodiscard]] QCoro::Task<ActivateWithTokenResult> call(ActivateWithTokenParams params) const override;
};

class ActivateWithPinFlowCode final : public Usecase<ActivationResult, ActivateWithPinFlowCodeParams>
{
public:
    using Usecase::Usecase;
    [[nodiscard]] QCoro::Task<ActivationResult> call(ActivateWithPinFlowCodeParams params) const override;
};

// Its parameter type is an alias of the one ActivateWithPinFlowCode takes, so the same struct fits
// both; the class chosen decides which repository operation runs and which result type comes back.
class ActivateMultiUserWithPinFlowCode final : public Usecase<AddUserResult, ActivateMultiUserWithPinFlowCodeParams>
{
public:
    using Usecase::Usecase;
    [[nodiscard]] QCoro::Task<AddUserResult> call(ActivateMultiUserWithPinFlowCodeParams params) const override;
};

class ChangePin final : public Usecase<ChangePinResult, ChangePinParams>
{
public:
    using Usecase::Usecase;
    [[nodiscard]] QCoro::Task<ChangePinResult> call(ChangePinParams params) const override;
};

class Logout final : public Usecase<LogoutResult, LogoutParams>
{
public:
    using Usecase::Usecase;
    [[nodiscard]] QCoro::Task<LogoutResult> call(LogoutParams params) const override;
};

class RemoveUser final : public Usecase<RemoveUserResult, RemoveUserParams>
{
public:
    using Usecase::Usecase;
    [[nodiscard]] QCoro::Task<RemoveUserResult> call(RemoveUserParams params) const override;
};

// Activation with an activation code alone, for the first user and for a further user.
// PIN mode registers both beside the PIN-flow activations, but no screen runs them (the
// activation page always goes through ActivateWithPinFlowCode or
// ActivateMultiUserWithPinFlowCode, which set the PIN in the same dialogue). They hold no
// repository and never reach the SDK: a call answers the failure `notSupported`, so a
// caller that picks one by mistake gets a refusal instead of a half-run dialogue.
struct ActivateWithActivationCodeParams
{
    UserIdentifier user;
    std::string activationCode;
    bool operator==(const ActivateWithActivationCodeParams&) const = default;
};

// Stands outside the Usecase hierarchy, so it cannot be passed where a Usecase reference is
// expected, and is built without arguments.
class ActivateWithActivationCode final
{
public:
    [[nodiscard]] QCoro::Task<ActivationResult> call(ActivateWithActivationCodeParams params) const;
};

class AddUserAndActivateWithActivationCode final
{
public:
    [[nodiscard]] QCoro::Task<AddUserResult> call(ActivateWithActivationCodeParams params) const;
};

} // namespace authentication
