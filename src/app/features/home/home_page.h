#pragma once

#include "app/features/home/dashboard_page.h"
#include "app/features/home/edit_users_list_bottom_sheet.h"
#include "app_update/wrapper/app_update_wrapper.h"
#include "menu/menu_bottom_sheet.h"
#include "pym_ui/escape_handler.h"
#include "pym_ui/palette.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace home {

// What the home page takes from the application: use cases and services (asked for when
// needed), the settings and the fixed texts.
struct HomeEnvironment
{
    bloc::Clock* clock = nullptr;
    // "headless_v2_config.json", read at each call; nothing when it cannot be read.
    std::function<std::optional<headless_v2::HeadlessV2ConfigModel>()> readConfig;
    std::function<std::int64_t()> buildNumber;
    std::function<std::shared_ptr<LoginUseCase>()> login;
    std::function<std::shared_ptr<RemoveUserUseCase>()> removeUser;
    std::function<std::shared_ptr<LogoutUseCase>()> logout;
    // the flow's gateway for a tenant
    std::function<std::shared_ptr<headless_v2::HeadlessV2Service>(const std::string&)> service;
    // the user list's removal through the SDK repository (tenant id, user id)
    std::function<QCoro::Task<bool>(std::string, std::string)> removeListedUser;
    std::string idpTenantId; // the identity server's tenant, for a sign-in without a user
    headless_v2::TextConfigModel textConfig;
    std::vector<std::uint8_t> requestBytes;
    QString helpUrl;
    menu::TextConfigModel menuTexts;
    QString version;
    QString buildText;
    std::function<bool(const QUrl&)> openUrl;
    app_update::UpdateMsgModel updateTexts;
    std::function<std::shared_ptr<app_update::AppUpdateService>()> updateService;
    std::function<void(int)> exitApplication;
    std::function<void()> startTimer;        // the 600 s inactivity time-out
    std::function<void()> stopTimerIfActive;
    std::function<void(bool)> openForTransactions; // the transaction holder's gate
    std::function<QByteArray(const char*)> picture; // the asset archive's pictures
    QColor primary = pym_ui::palette::kPrimary;
    QString welcomeTitle = QStringLiteral("Welcome!");
    QString welcomeContent;
    QString welcomeButton = QStringLiteral("Get Started");
    QString dashboardContent = QStringLiteral("Ready for Confirmation Request");
};

// The server-driven back end's one page: it follows the start state (sign-in screen,
// welcome view, dashboard or a progress indicator), runs the inactivity timer while a user
// is signed in and wraps the sign-in screen in the remote update notice.
class HomePage : public QWidget, public pym_ui::EscapeHandler
{
public:
    HomePage(HomeEnvironment environment, AppInitHolder& appInit, QWidget* parent = nullptr);
    ~HomePage() override;

    // The window's Escape: the sign-in screen's back, where it shows an arrow. The page is the
    // first of the route stack, so nothing else happens: a signed-in user leaves by logging out.
    void handleEscape() override;

    [[nodiscard]] QWidget* body() const { return m_body; }
    [[nodiscard]] QDialog* sheet() const { return m_sheet; }

private:
    void onState(const app::AppInitState& state);
    void render(const app::AppInitState& state);
    void retire(QWidget* body);
    [[nodiscard]] std::function<QWidget*(QWidget*)> signInBuilder(const app::AppInitState& state);
    [[nodiscard]] QDialog* makeSheet();
    [[nodiscard]] static std::function<void()> closer(QDialog* sheet);
    void showSheet(QDialog* sheet, QWidget* content);
    void showSignedOutMenu();

    HomeEnvironment m_env;
    AppInitHolder& m_appInit;
    std::optional<headless_v2::HeadlessV2ConfigModel> m_config;
    std::int64_t m_buildNumber = 0;
    bool m_loggedIn = false;
    // kept for the pages built from them, which hold plain references
    std::shared_ptr<LoginUseCase> m_login;
    std::shared_ptr<RemoveUserUseCase> m_removeUser;
    std::shared_ptr<LogoutUseCase> m_logout;
    QWidget* m_body = nullptr;
    std::vector<QPointer<QWidget>> m_retired; // replaced bodies whose deferred deletion is pending
    QPointer<QDialog> m_sheet;
};

} // namespace home
