#include "webview_flow/authentication_bloc.h"

#include "common/overloaded.h"

#include <utility>

#include <QDebug>
#include <QPointer>

#include "webview_flow/core/redirect.h"

#include <QLoggingCategory>

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.webview_flow.debug=true")
Q_LOGGING_CATEGORY(lcFlow, "corvane.webview_flow", QtInfoMsg)
} // namespace

namespace webview_flow {

AuthenticationBloc::AuthenticationBloc(AuthenticationBlocServices services,
                                       std::optional<authentication::UserIdentifier> userIdentifier, QObject* parent)
    : Bloc(LoggedOut{}, parent)
    , m_services(std::move(services))
    , m_userIdentifier(std::move(userIdentifier))
{
}

AuthenticationBloc::~AuthenticationBloc()
{
    stopOtpListeners();
}

void AuthenticationBloc::close()
{
    stopOtpListeners();
    Bloc::close();
}

void AuthenticationBloc::onEvent(AuthenticationEvent event)
{
    std::visit(common::Overloaded{
                   [this](StartAuthentication& e) { spawn(onStartAuthentication(std::move(e))); },
                   [this](ProcessUrlRedirection& e) { spawn(onProcessUrlRedirection(std::move(e))); },
                   [this](SaveBiometricResponse& e) { spawn(onSaveBiometricResponse(std::move(e))); },
                   [this](SpDataMigrationEvent& e) { spawn(onSpDataMigrationEvent(std::move(e))); },
               },
               event);
}

void AuthenticationBloc::setupListeners()
{
    listenForOtp();
    if (m_services.clock && !m_renewalTimer) {
        m_renewalTimer = m_services.clock->createTimer();
        connect(m_renewalTimer.get(), &bloc::Timer::timeout, this, [this] { listenForOtp(); });
    }
    if (m_renewalTimer)
        m_renewalTimer->start(std::chrono::milliseconds(kOtpRenewalMs), true);
    if (m_controller) {
        QPointer<AuthenticationBloc> self(this);
        m_controller->addJavaScriptHandler("listenForCode", [self](const nlohmann::json& arguments) {
            return self ? self->onListenForCode(arguments) : nlohmann::json(nullptr);
        });
        m_controller->addJavaScriptHandler("logout", [self](const nlohmann::json&) {
            if (self)
                self->logout();
            return nlohmann::json(nullptr);
        });
    }
}

void AuthenticationBloc::logout()
{
    if (!isClosed() && m_services.logout)
        m_services.logout();
}

void AuthenticationBloc::listenForOtp()
{
    if (!m_services.otpSource || !m_alive || isClosed())
        return;
    std::weak_ptr<bool> alive = m_alive;
    QPointer<AuthenticationBloc> self(this);
    m_services.otpSource->listen([alive, self](const std::string& code) {
        if (!alive.expired() && self)
            self->onCodeReceived(code);
    });
}

void AuthenticationBloc::onCodeReceived(const std::string& code)
{
    if (isClosed())
        return;
    m_pendingCode = code;
    ++m_codesReceived;
    submitOtp();
    listenForOtp();
}

nlohmann::json AuthenticationBloc::onListenForCode(const nlohmann::json& arguments)
{
    if (isClosed() || !isLoggedOut(state()))
        return nullptr;
    if (!arguments.is_array() || arguments.empty() || !arguments[0].is_object())
        return nullptr;
    const auto status = arguments[0].find("status");
    if (status == arguments[0].end() || !status->is_boolean())
        return nullptr;
    m_listening = status->get<bool>();
    if (m_listening)
        submitOtp();
    return nullptr;
}

void AuthenticationBloc::submitOtp()
{
    if (!m_pendingCode || !m_listening)
        return;
    const std::string code = *std::exchange(m_pendingCode, std::nullopt);
    if (!m_controller)
        return;
    QPointer<AuthenticationBloc> self(this);
    const int number = m_codesReceived;
    m_controller->evaluateJavascript(otpFillScript(code), [self, code, number](bool ran) {
        // Another site's page had taken the trusted page's place: it got no code, which waits
        // until a trusted page asks again, unless a newer one came in the meantime.
        if (!ran && self && number == self->m_codesReceived)
            self->m_pendingCode = code;
    });
}

void AuthenticationBloc::stopOtpListeners()
{
    bloc::retire(std::move(m_renewalTimer), *this);
    if (m_alive) {
        m_alive.reset();
        if (m_services.otpSource)
            m_services.otpSource->stop();
    }
}

bloc::Handler<void> AuthenticationBloc::onStartAuthentication(StartAuthentication event)
{
    m_controller = std::move(event.controller);
    setupListeners();
    if (!m_userIdentifier)
        co_return; // activation: the sign-in goes on in the web page
    const authentication::UserIdentifier user = *m_userIdentifier;
    auto preferences = co_await m_services.authService->getUserPreference(user.userId);
    if (!preferences) {
        // The question is about biometric sign-in: where the platform reports none it would
        // offer what no later start can do. Nothing is stored, so the question still comes
        // once the platform has biometrics.
        const bool supported = co_await m_services.authService->isAuthSupported();
        if (supported)
            emit_(SpDataMigration{user});
        co_return;
    }
    if (!preferences->isBiometricEnabled)
        co_return;
    const bool authenticated = co_await m_services.authService->authenticateUser();
    if (!authenticated)
        co_return;
    stopOtpListeners();
    auto result = co_await doLogin(user, {}, {});
    if (!result)
        co_return;
    if (!result->user || !result->text) {
        emit_(LoginFailed{});
        co_return;
    }
    emit_(LoggedIn{result->user->userId, *result->text});
}

bloc::Handler<void> AuthenticationBloc::onProcessUrlRedirection(ProcessUrlRedirection event)
{
    if (!isRedirectAddress(event.url, m_services.redirectUri))
        co_return;
    const auto parameters = readRedirectParameters(event.url);
    if (!parameters)
        co_return;
    const auto identity = readTokenIdentity(parameters->accessToken);
    if (!identity)
        co_return;
    const authentication::UserIdentifier user{identity->tenantId, identity->userId};
    // Another try after a failed one: the user is signing in again, so that a second failure
    // is a new state the page hears of.
    if (std::holds_alternative<LoginFailed>(state()))
        emit_(LoggedOut{});
    const bool activation = !m_userIdentifier.has_value();
    std::optional<authentication::LoginResultEntity> result;
    if (activation) {
        auto activated = co_await doActivation(parameters->accessToken, parameters->code, user);
        result = std::move(activated);
    } else {
        auto loggedIn = co_await doLogin(user, {}, parameters->code);
        result = std::move(loggedIn);
    }
    if (!result || !result->user || !result->text) {
        emit_(LoginFailed{});
        co_return;
    }
    if (activation) {
        auto supportedTask = supportsBiometrics();
        const bool supported = co_await std::move(supportedTask);
        if (supported) {
            emit_(RegisterBiometric{*result->user, *result->text});
            co_return;
        }
    }
    emit_(LoggedIn{result->user->userId, *result->text});
}

bloc::Handler<void> AuthenticationBloc::onSaveBiometricResponse(SaveBiometricResponse event)
{
    // The user is signed in whatever becomes of the answer: a failure to store it only leaves
    // the question to come again, never the sign-in waiting behind its overlay.
    auto saved = savePreference(event.answer, event.user.userId);
    co_await std::move(saved);
    emit_(LoggedIn{event.user.userId, event.oneTimePassword});
}

// Touches nothing of the holder after its wait: the handler that awaits it goes on only while
// the holder is open.
QCoro::Task<void> AuthenticationBloc::savePreference(bool enabled, std::string userId)
{
    try {
        co_await m_services.authService->saveUserPreference(app_auth::UserPreferences{enabled}, std::move(userId));
    } catch (const std::exception& e) {
        qCDebug(lcFlow) << "The biometric preference was not stored: " << e.what();
    }
}

// Touches nothing of the holder after its wait, as savePreference.
QCoro::Task<bool> AuthenticationBloc::supportsBiometrics()
{
    try {
        const bool supported = co_await m_services.authService->isAuthSupported();
        co_return supported;
    } catch (const std::exception& e) {
        // a platform that cannot say has none to offer now
        qCDebug(lcFlow) << "The platform did not say whether it has biometrics: " << e.what();
        co_return false;
    }
}

bloc::Handler<void> AuthenticationBloc::onSpDataMigrationEvent(SpDataMigrationEvent event)
{
    auto saved = savePreference(event.answer, event.user.userId);
    co_await std::move(saved);
}

bloc::Handler<std::optional<authentication::LoginResultEntity>>
AuthenticationBloc::doActivation(std::string accessToken, std::string code, authentication::UserIdentifier user)
{
    std::string error;
    bool activated = false;
    try {
        // GCC 12: build the parameters in a local, never as a temporary inside co_await
        authentication::ActivateWithTokenParams params{user, accessToken};
        auto task = m_services.activateWithToken->call(std::move(params));
        auto result = co_await std::move(task);
        if (result.isSuccess())
            activated = true;
        else
            error = authentication::toString(result.failure().status);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!activated) {
        qCDebug(lcFlow).noquote() << "Activation failed with error: " << QString::fromStdString(error);
        co_return std::nullopt;
    }
    qCDebug(lcFlow) << "Activation successful!";
    auto loggedIn = co_await doLogin(std::move(user), std::move(accessToken), std::move(code));
    co_return loggedIn;
}

bloc::Handler<std::optional<authentication::LoginResultEntity>>
AuthenticationBloc::doLogin(authentication::UserIdentifier user, std::string token, std::string code)
{
    std::string error;
    std::optional<authentication::LoginResultEntity> entity;
    try {
        authentication::LoginWithTokenParams params{std::move(user), std::move(token), std::move(code)};
        auto task = m_services.loginWithToken->call(std::move(params));
        auto result = co_await std::move(task);
        if (result.isSuccess())
            entity = result.value();
        else
            error = authentication::toString(result.failure().status);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!entity) {
        qCDebug(lcFlow).noquote() << "Login failed with error: " << QString::fromStdString(error);
        co_return std::nullopt;
    }
    qCDebug(lcFlow) << "Login successful!";
    co_return entity;
}

} // namespace webview_flow
