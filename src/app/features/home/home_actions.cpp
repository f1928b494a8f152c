#include "app/features/home/home_actions.h"

namespace home {

QCoro::Task<domain_core::Either<authentication_domain::User>>
completeSignIn(LoginUseCase& login, const headless_v2::HeadlessV2ConfigModel& config, headless_v2::JsonFormScope scope,
               std::optional<std::string> authCode, std::string tenantId)
{
    using Result = domain_core::Either<authentication_domain::User>;
    if (!authCode || authCode->empty())
        co_return Result(domain_core::FailurePtr(std::make_shared<domain_core::EventFailure>("No authorisation code")));
    authentication_domain::LoginParams params{*authCode, config.clientIds.forScope(scope), std::move(tenantId)};
    // named tasks throughout: GCC 12 destroys temporaries of an awaited expression twice
    auto signIn = login.call(params);
    auto result = co_await std::move(signIn);
    co_return result;
}

QCoro::Task<bool> removeUser(RemoveUserUseCase& remove, std::string userId, std::string tenantId)
{
    authentication_domain::RemoveUserParams params{std::move(userId), std::move(tenantId)};
    auto removal = remove.call(params);
    const auto result = co_await std::move(removal);
    co_return result.isSuccess() && result.value();
}

QCoro::Task<void> logoutAndRestart(LogoutUseCase& logout, std::function<void()> restart)
{
    const domain_core::NoParams none;
    auto request = logout.call(none);
    co_await std::move(request); // the answer changes nothing: the SDK restarts either way
    if (restart)
        restart();
}

QCoro::Task<void> finishRemoveDevice(RemoveUserUseCase& remove, std::string userId, std::string tenantId,
                                     std::function<void(std::string)> showFailure, std::function<void()> restart)
{
    auto removal = removeUser(remove, std::move(userId), std::move(tenantId));
    const bool removed = co_await std::move(removal);
    if (removed) {
        if (restart)
            restart();
    } else if (showFailure) {
        showFailure(kRemoveFailedMessage);
    }
}

} // namespace home
