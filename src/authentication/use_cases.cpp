/*
 * Hands each sign-in, activation, PIN change, logout and user removal to the authentication
 * repository and returns its answer unchanged. The parameters come by value, so they live in the
 * coroutine's own frame and their fields can be moved out of it. Nothing is caught here: an
 * exception out of the repository reaches whoever awaits the task. The two activations by code
 * alone differ, as they answer a fixed failure without asking the repository.
 */
#include "authentication/use_cases.h"

namespace authentication {

QCoro::Task<LoginResult> LoginWithPin::call(LoginWithPinParams params) const
{
    auto answer = co_await m_repository.loginWithPin(std::move(params.pin), std::move(params.user));
    co_return answer;
}

QCoro::Task<LoginResult> LoginWithToken::call(LoginWithTokenParams params) const
{
    // The code goes before the token, the reverse of their order in LoginWithTokenParams; both are
    // texts, so a swap would still compile.
    auto answer = co_await m_repository.loginWithToken(std::move(params.code), std::move(params.token),
                                                   std::move(params.user));
    co_return answer;
}

QCoro::Task<ActivateWithTokenResult> ActivateWithToken::call(ActivateWithTokenParams params) const
{
    auto answer = co_await m_repository.activateWithToken(std::move(params.accessToken), std::move(params.user));
    co_return answer;
}

QCoro::Task<ActivationResult> ActivateWithPinFlowCode::call(ActivateWithPinFlowCodeParams params) const
{
    auto answer = co_await m_repository.activateWithPinFlow(std::move(params.activationCode), params.flag,
                                                        std::move(params.pin), std::move(params.user));
    co_return answer;
}

QCoro::Task<AddUserResult> ActivateMultiUserWithPinFlowCode::call(ActivateMultiUserWithPinFlowCodeParams params) const
{
    auto answer = co_await m_repository.activateMultiUserWithPinFlow(std::move(params.activationCode), params.flag,
                                                                 std::move(params.pin), std::move(params.user));
    co_return answer;
}

QCoro::Task<ChangePinResult> ChangePin::call(ChangePinParams params) const
{
    auto answer = co_await m_repository.changePin(std::move(params.currentPin), std::move(params.newPin));
    co_return answer;
}

QCoro::Task<LogoutResult> Logout::call(LogoutParams params) const
{
    auto answer = co_await m_repository.logout(std::move(params.config));
    co_return answer;
}

QCoro::Task<RemoveUserResult> RemoveUser::call(RemoveUserParams params) const
{
    // The task is named first and then awaited as an rvalue, so it lives in the frame until the
    // removal has answered.
    auto removal = m_repository.removeUser(std::move(params.user));
    auto answer = co_await std::move(removal);
    co_return answer;
}

QCoro::Task<ActivationResult> ActivateWithActivationCode::call(ActivateWithActivationCodeParams) const
{
    // The co_return alone makes this a coroutine; with nothing awaited, the failure is ready
    // without waiting on anything.
    co_return ActivationResult::fail(ActivationFailure{{StatusType::notSupported}});
}

QCoro::Task<AddUserResult> AddUserAndActivateWithActivationCode::call(ActivateWithActivationCodeParams) const
{
    co_return AddUserResult::fail(AddUserFailure{{StatusType::notSupported}});
}

} // namespace authentication
