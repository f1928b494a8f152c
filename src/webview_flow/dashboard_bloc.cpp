#include "webview_flow/dashboard_bloc.h"

#include <QDebug>
#include <QPointer>

#include "web_address/encoding.h"

#include <QLoggingCategory>

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.webview_flow.debug=true")
Q_LOGGING_CATEGORY(lcFlow, "corvane.webview_flow", QtInfoMsg)
} // namespace

namespace webview_flow {

DashboardBloc::DashboardBloc(std::string dashboardUrl, std::string changePinUrl,
                             std::shared_ptr<SignInAuthService> authService, QObject* parent)
    : Bloc(DashboardState{}, parent)
    , m_dashboardUrl(std::move(dashboardUrl))
    , m_changePinUrl(std::move(changePinUrl))
    , m_authService(std::move(authService))
{
}

void DashboardBloc::onEvent(DashboardEvent event)
{
    if (auto* init = std::get_if<InitializeDashboardEvent>(&event)) {
        onInitializeDashboard(*init);
    } else if (auto* loaded = std::get_if<DashboardPageLoadedEvent>(&event)) {
        m_pageComing = false;
        if (m_loadsStarted != m_loadsAtPress)
            endChangePinWait(); // a page loaded after the press has replaced the one it was pressed on
        if (state().kind == DashboardStateKind::initializing
            && loaded->url.find(kInitializedMarker) != std::string::npos)
            emit_(DashboardState{DashboardStateKind::initialized, {}, {}});
    } else if (auto* popup = std::get_if<ShowPopupEvent>(&event)) {
        emit_(DashboardState{DashboardStateKind::showSinglePopup, popup->title, popup->description});
    } else if (std::holds_alternative<PageLeftEvent>(event)) {
        endChangePinWait();
    } else if (std::holds_alternative<PageComingEvent>(event)) {
        ++m_loadsStarted;
        m_pageComing = true;
    } else if (std::holds_alternative<PageStayedEvent>(event)) {
        m_pageComing = false;
    }
}

void DashboardBloc::endChangePinWait()
{
    m_changePin.request_stop();
    m_changePin = std::stop_source();
}

void DashboardBloc::onInitializeDashboard(const InitializeDashboardEvent& event)
{
    emit_(DashboardState{DashboardStateKind::initializing, {}, {}});
    if (!m_controller)
        return;
    m_controller->loadUrl(
        web_address::fillUrlTemplate(m_dashboardUrl, {{"{otp}", event.oneTimePassword}, {"{userId}", event.userId}}));
    QPointer<DashboardBloc> self(this);
    const std::string userId = event.userId;
    m_controller->addJavaScriptHandler("biometrics", [self, userId](const nlohmann::json& arguments) {
        return self ? self->onBiometrics(userId, arguments) : nlohmann::json(nullptr);
    });
    m_controller->addJavaScriptHandler("changePin", [self](const nlohmann::json&) {
        if (self && !self->isClosed())
            self->spawn(self->triggerChangePin());
        return nlohmann::json(nullptr);
    });
}

nlohmann::json DashboardBloc::onBiometrics(const std::string& userId, const nlohmann::json& arguments)
{
    if (isClosed())
        return nullptr;
    if (!arguments.is_array() || arguments.empty() || !arguments[0].is_object() || !arguments[0].contains("enabled")
        || !arguments[0]["enabled"].is_boolean()) {
        qCDebug(lcFlow) << "Error while handling biometrics JS handler: " << "the argument holds no boolean \"enabled\"";
        return nullptr;
    }
    spawn(switchBiometrics(arguments[0]["enabled"].get<bool>(), userId));
    return nullptr;
}

// Switching biometric sign-in on where the device has none would claim what no later
// sign-in can keep: nothing is stored and the user is told it is not available here.
bloc::Handler<void> DashboardBloc::switchBiometrics(bool enabled, std::string userId)
{
    if (enabled) {
        bool supported = false;
        try {
            supported = co_await m_authService->isAuthSupported();
        } catch (const std::exception& e) {
            qCDebug(lcFlow) << "Error while handling biometrics JS handler: " << e.what();
        }
        if (!supported) {
            emit_(DashboardState{DashboardStateKind::biometricsUnavailable, {}, {}});
            co_return;
        }
    }
    spawn(savePreference(enabled, std::move(userId))); // not awaited: the popup shows at once
    add(ShowPopupEvent{"Biometric Status", enabled ? "Biometric has been enabled" : "Biometric has been disabled"});
}

QCoro::Task<void> DashboardBloc::savePreference(bool enabled, std::string userId)
{
    try {
        co_await m_authService->saveUserPreference(app_auth::UserPreferences{enabled}, std::move(userId));
    } catch (const std::exception& e) {
        qCDebug(lcFlow) << "Error while handling biometrics JS handler: " << e.what();
    }
}

bloc::Handler<void> DashboardBloc::triggerChangePin()
{
    endChangePinWait(); // a press supersedes the one before: only the latest loads its page
    const std::stop_token wait = m_changePin.get_token();
    const std::uint64_t loads = m_loadsAtPress = m_loadsStarted;
    // The SDK that raises gives no token: the page opens without it and says itself what it
    // can do then, as where the SDK has none, so that the press is never lost without a word.
    std::optional<std::string> token;
    try {
        token = co_await m_authService->getRequestToken();
    } catch (const std::exception& e) {
        qCDebug(lcFlow) << "Error while handling changePin JS handler: " << e.what();
    }
    if (wait.stop_requested())
        co_return; // the user left the page it was asked from, or pressed again
    if (m_pageComing && m_loadsStarted != loads)
        co_return; // the user moved on: another page is on its way
    if (!m_controller)
        co_return;
    m_controller->loadUrl(
        web_address::fillUrlTemplate(m_changePinUrl, {{"{access_token}", token.value_or(std::string())}}));
}

} // namespace webview_flow
