#include "authentication_ui/sign_in_actions.h"

namespace authentication_ui {

QCoro::Task<domain_core::Either<authentication_domain::User>>
completeSignIn(LoginUseCase& login, const headless_v2::HeadlessV2ConfigModel& config, headless_v2::JsonFormScope scope,
               std::optional<std::string> authCode, std::string tenantId, std::stop_token wait,
               std::vector<authentication_domain::DeviceUser> onDevice)
{
    using Result = domain_core::Either<authentication_domain::User>;
    if (!authCode || authCode->empty())
        co_return Result(domain_core::FailurePtr(std::make_shared<domain_core::EventFailure>("No authorisation code")));
    authentication_domain::LoginParams params{*authCode, config.clientIds.forScope(scope), std::move(tenantId),
                                              std::move(wait), std::move(onDevice)};
    try {
        // named tasks throughout: GCC 12 destroys temporaries of an awaited expression twice
        auto signIn = login.call(params);
        auto result = co_await std::move(signIn);
        co_return result;
    } catch (const std::exception&) {
        // the SDK gave up on the request or refused it; its text may carry the code: not kept
        co_return Result(domain_core::FailurePtr(std::make_shared<domain_core::EventFailure>("No answer from the SDK")));
    }
}

QCoro::Task<bool> removeUser(RemoveUserUseCase& remove, std::string userId, std::string tenantId)
{
    authentication_domain::RemoveUserParams params{std::move(userId), std::move(tenantId)};
    try {
        auto removal = remove.call(params);
        const auto result = co_await std::move(removal);
        co_return result.isSuccess() && result.value();
    } catch (const std::exception&) {
        co_return false; // the SDK gave up on the request or refused it: not removed
    }
}

} // namespace authentication_ui
