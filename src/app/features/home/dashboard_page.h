#pragma once

#include "app/features/home/home_actions.h"
#include "bloc/clock.h"
#include "headless_v2/src/ui/headless_v2_screen.h"
#include "menu/menu_bottom_sheet.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace home {

// The signed-in page of the server-driven back end: logout, the menu with change PIN
// and remove device (each a headless flow in a sheet), and the waiting text.
class DashboardPage : public QWidget
{
public:
    struct Inputs
    {
        QString fullName;
        QString deviceName;
        std::string userId;
        std::string tenantId;
        LogoutUseCase* logout = nullptr;
        RemoveUserUseCase* removeUser = nullptr;
        // read anew for each account flow
        std::function<headless_v2::HeadlessV2ConfigModel()> config;
        std::function<std::shared_ptr<headless_v2::HeadlessV2Service>()> service;
        headless_v2::TextConfigModel textConfig;
        std::vector<std::uint8_t> requestBytes;
        QString helpUrl;
        menu::TextConfigModel menuTexts;
        QString version;   // the menu's version line; empty: the application's version
        QString buildText; // and its build
        std::function<bool(const QUrl&)> openUrl;
        QString content = QStringLiteral("Ready for Confirmation Request");
        // a picture of the asset archive by its path; empty when there is none
        std::function<QByteArray(const char*)> picture;
        std::function<void()> restart;                    // RestartAppSdk
        std::function<void(bool)> openForTransactions;    // the transaction holder's gate
    };

    DashboardPage(Inputs inputs, bloc::Clock& clock, QWidget* parent = nullptr);
    ~DashboardPage() override;

    // Taken off the screen ahead of a deferred deletion: the gate closes now (not later, when
    // a following dashboard may have opened it), and the page's sheet and dialogs close.
    void retire();

    void openMenu();
    void openChangePin();
    void openRemoveDevice();
    [[nodiscard]] QDialog* sheet() const { return m_sheet; }

private:
    QDialog* makeSheet();
    headless_v2::HeadlessV2Screen::Inputs flowInputs(headless_v2::JsonFormScope scope, QDialog* sheet);
    void showFailure(const std::string& message);
    // Logs out through the SDK and restarts; the logout ends even when the page has gone.
    void startLogout();

    Inputs m_inputs;
    bloc::Clock& m_clock;
    QPointer<QDialog> m_sheet;
};

} // namespace home
