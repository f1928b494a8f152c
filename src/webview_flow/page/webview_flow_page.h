#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "webview_flow/authentication_bloc.h"
#include "webview_flow/dashboard_bloc.h"

class QLabel;
class QWebEngineProfile;
class QWebEngineView;

namespace webview_flow {

class FlowWebPage;
class WebEngineController;

// What the shell hands to the page with its route.
struct WebviewFlowRouteArgs
{
    std::string authUrl;      // the first page: token login of the user's tenant or token activation
    std::string dashboardUrl; // template holding "{otp}" and "{userId}"
    std::string certificate;  // PEM text of the identity server's trusted certificates
    std::string changePinUrl; // template holding "{access_token}"
    std::string redirectUri;  // the identity server's redirect address
    std::shared_ptr<AuthenticationBloc> authBloc;
    std::shared_ptr<SignInAuthService> authService;
    QByteArray loaderPicture; // the markup of the loader's picture, read from the asset archive

    std::function<void(QString title, QString message)> showLoadingIndicator;
    std::function<void()> hideLoadingIndicator;
    std::function<void(QString title, QString description)> showSinglePopUp;
    std::function<void(std::function<void(bool)> answer)> registerBiometric;
    // tells the user (in the interface language) that this device has no biometric sign-in
    std::function<void()> showBiometricsUnavailable;
    // the inactivity timer (seconds) and the transaction holder
    std::function<void(int seconds)> startTimer;
    std::function<void()> stopTimer;
    std::function<void(bool open)> setOpenForTransaction;
};

// The only page of the token mode: the identity server's sign-in pages, then the bank's web
// dashboard, in an embedded web view. Its script handlers answer only pages of the origins of
// the configured addresses. It closes the sign-in holder when it goes, so no timer or listener
// outlives it.
class WebviewFlowPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSignedInTimeoutSeconds = 300;

    explicit WebviewFlowPage(WebviewFlowRouteArgs args, QWidget* parent = nullptr);
    ~WebviewFlowPage() override;

    [[nodiscard]] DashboardBloc& dashboardBloc() { return *m_dashboard; }
    [[nodiscard]] FlowWebPage& webPage() { return *m_page; }
    [[nodiscard]] bool isLoaderShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onAuthState(const AuthenticationState& state);
    void onDashboardState(const DashboardState& state);

    WebviewFlowRouteArgs m_args;
    std::unique_ptr<DashboardBloc> m_dashboard;
    QWebEngineProfile* m_profile = nullptr;
    FlowWebPage* m_page = nullptr;
    QWebEngineView* m_view = nullptr;
    QWidget* m_loader = nullptr;
    std::shared_ptr<WebEngineController> m_controller;
};

} // namespace webview_flow
