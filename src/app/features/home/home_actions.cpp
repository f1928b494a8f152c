#include "app/features/home/home_actions.h"

namespace home {

QCoro::Task<void> logoutAndRestart(LogoutUseCase& logout, std::function<void()> restart)
{
    const domain_core::NoParams none;
    try {
        auto request = logout.call(none);
        // the answer changes nothing: the SDK restarts either way
        [[maybe_unused]] const auto answer = co_await std::move(request);
    } catch (const std::exception&) {
        // no answer (the SDK gave up on the request, or refused it): the restart is the remedy
    }
    if (restart)
        restart();
}

QCoro::Task<void> finishRemoveDevice(RemoveUserUseCase& remove, std::string userId, std::string tenantId,
                                     std::function<void()> showFailure, std::function<void()> restart)
{
    auto removal = authentication_ui::removeUser(remove, std::move(userId), std::move(tenantId));
    const bool removed = co_await std::move(removal);
    if (removed) {
        if (restart)
            restart();
    } else if (showFailure) {
        showFailure();
    }
}

} // namespace home
