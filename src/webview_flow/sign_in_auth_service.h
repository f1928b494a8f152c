/*
 * Puts an abstract interface between the sign-in flow and the app_auth service, with one adapter
 * that passes the calls on.
 */
#pragma once

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app_auth/app_auth_service.h"

namespace webview_flow {

// The part of the OS authentication and user-preference service the flow uses; tests replace it.
class SignInAuthService
{
public:
    virtual ~SignInAuthService() = default;
    virtual QCoro::Task<bool> authenticateUser() = 0;
    virtual QCoro::Task<bool> isAuthSupported() = 0;
    virtual QCoro::Task<void> saveUserPreference(app_auth::UserPreferences preferences, std::string userId) = 0;
    virtual QCoro::Task<std::optional<app_auth::UserPreferences>> getUserPreference(std::string userId) = 0;
    virtual QCoro::Task<std::optional<std::string>> getRequestToken() = 0;
};

class AppAuthSignInService final : public SignInAuthService
{
public:
    // The pointer is stored unchecked and every method dereferences it, so it must not be null.
    explicit AppAuthSignInService(std::shared_ptr<app_auth::AppAuthService> service) : m_service(std::move(service)) {}
    QCoro::Task<bool> authenticateUser() override;
    QCoro::Task<bool> isAuthSupported() override;
    QCoro::Task<void> saveUserPreference(app_auth::UserPreferences preferences, std::string userId) override;
    QCoro::Task<std::optional<app_auth::UserPreferences>> getUserPreference(std::string userId) override;
    QCoro::Task<std::optional<std::string>> getRequestToken() override;

private:
    // Shared ownership keeps the service alive at least as long as this adapter; the tasks
    // returned by the methods take no share of their own.
    std::shared_ptr<app_auth::AppAuthService> m_service;
};

} // namespace webview_flow
