#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <variant>

#include "bloc/bloc.h"
#include "webview_flow/sign_in_auth_service.h"
#include "webview_flow/web_controller.h"

namespace webview_flow {

enum class DashboardStateKind
{
    notInitialized, // DashboardNotInitializedState
    initializing,   // DashboardInitializingState: the web dashboard is loading
    initialized,    // DashboardInitializedState
    showSinglePopup, // ShowSinglePopup: initialized, with a popup to show
    // initialized; the page asked to switch biometric sign-in on, which this device cannot
    // do: the page tells the user so in the interface language
    biometricsUnavailable
};

// No equality on purpose: every popup is delivered, also the same one twice.
struct DashboardState
{
    DashboardStateKind kind = DashboardStateKind::notInitialized;
    std::string title;       // ShowSinglePopup only
    std::string description; // ShowSinglePopup only

    [[nodiscard]] bool isInitialized() const
    {
        return kind == DashboardStateKind::initialized || kind == DashboardStateKind::showSinglePopup
               || kind == DashboardStateKind::biometricsUnavailable;
    }
};

struct InitializeDashboardEvent
{
    std::string oneTimePassword;
    std::string userId;
};
struct DashboardPageLoadedEvent
{
    std::string url;
};
struct ShowPopupEvent
{
    std::string title;
    std::string description;
};
// The user left the page on screen: a way back pressed (also where it leads nowhere). What the
// page asked for and the SDK has not answered yet (the change-PIN page, which waits for a
// request token) is not loaded.
struct PageLeftEvent {};
// A main-frame load started: another page may be on its way. Whether it replaces the page on
// screen, its end tells: DashboardPageLoadedEvent where a page came (the engine's error page
// too), PageStayedEvent where none did (stopped, answered without a page).
struct PageComingEvent {};
struct PageStayedEvent {};

using DashboardEvent = std::variant<InitializeDashboardEvent, DashboardPageLoadedEvent, ShowPopupEvent, PageLeftEvent,
                                    PageComingEvent, PageStayedEvent>;

// The signed-in side of the web view: opens the bank's web dashboard with the login's one-time
// password and answers its "biometrics" and "changePin" calls. The change PIN waits for the
// SDK's request token, and no wait is shown meanwhile: a token that comes after the user left
// the page (PageLeftEvent, or a page that came after the press), while a page loaded after the
// press is on its way, or after a further press loads nothing; the latest press loads its page.
// A load that ends without a page of its own leaves the page on screen, and the press stands.
class DashboardBloc final : public bloc::Bloc<DashboardEvent, DashboardState>
{
    Q_OBJECT

public:
    static constexpr const char* kInitializedMarker = "index.html?type=oneshot&loginotp";

    DashboardBloc(std::string dashboardUrl, std::string changePinUrl, std::shared_ptr<SignInAuthService> authService,
                  QObject* parent = nullptr);

    void setController(std::shared_ptr<WebController> controller) { m_controller = std::move(controller); }

protected:
    void onEvent(DashboardEvent event) override;

private:
    void onInitializeDashboard(const InitializeDashboardEvent& event);
    nlohmann::json onBiometrics(const std::string& userId, const nlohmann::json& arguments);
    bloc::Handler<void> triggerChangePin();
    // Stops the change PIN's wait in force (see m_changePin) and starts a new one.
    void endChangePinWait();
    bloc::Handler<void> switchBiometrics(bool enabled, std::string userId);
    QCoro::Task<void> savePreference(bool enabled, std::string userId);

    std::string m_dashboardUrl;
    std::string m_changePinUrl;
    std::shared_ptr<SignInAuthService> m_authService;
    std::shared_ptr<WebController> m_controller;
    // The change PIN's wait for its request token: a press takes its token before it asks the
    // SDK and loads the page only while it is not stopped. A further press and the user leaving
    // the page stop it (a closed holder takes no answer at all).
    std::stop_source m_changePin;
    std::uint64_t m_loadsStarted = 0; // main-frame loads started so far (PageComingEvent)
    std::uint64_t m_loadsAtPress = 0; // m_loadsStarted at the latest change-PIN press
    bool m_pageComing = false;        // a main-frame load is on its way
};

} // namespace webview_flow
