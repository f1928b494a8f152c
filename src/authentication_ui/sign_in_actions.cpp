#include "authentication_ui/sign_in_actions.h"

namespace authentication_ui {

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

} // namespace authentication_ui
