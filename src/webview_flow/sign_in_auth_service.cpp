/*
 * Forwards each call of the sign-in flow to the shared app_auth service and co_awaits its answer,
 * so a caller resumes only once the service's own task has finished.
 */
#include "webview_flow/sign_in_auth_service.h"

namespace webview_flow {

QCoro::Task<bool> AppAuthSignInService::authenticateUser()
{
    const bool ok = co_await m_service->authenticateUser();
    co_return ok;
}

QCoro::Task<bool> AppAuthSignInService::isAuthSupported()
{
    const bool ok = co_await m_service->isAuthSupported();
    co_return ok;
}

// The parameters are taken by value, so the coroutine frame owns them while the call is suspended.
QCoro::Task<void> AppAuthSignInService::saveUserPreference(app_auth::UserPreferences preferences, std::string userId)
{
    co_await m_service->saveUserPreference(preferences, std::move(userId));
}

QCoro::Task<std::optional<app_auth::UserPreferences>> AppAuthSignInService::getUserPreference(std::string userId)
{
    auto preferences = co_await m_service->getUserPreference(std::move(userId));
    co_return preferences;
}

QCoro::Task<std::optional<std::string>> AppAuthSignInService::getRequestToken()
{
    auto token = co_await m_service->getRequestToken();
    co_return token;
}

} // namespace webview_flow
