#pragma once

#include "app/features/screen_frame/screen_frame.h"

#include <QPointer>

namespace dashboard {
class DashboardBloc;
}
namespace login {
class LoginBloc;
}

namespace settings {

// Where the settings page was opened from decides its items; it borrows the holders.
struct SettingsRouteArgs
{
    bool isLoginFlow = false;
    bool isUserLoggedIn = false;
    QPointer<login::LoginBloc> loginBloc;
    QPointer<dashboard::DashboardBloc> dashboardBloc;
};

// The settings list: change PIN (signed in), help, factory reset (login flow), the version
// line and, when signed in, the logout footer.
class SettingsPage : public screen_frame::ScreenFrame
{
    Q_OBJECT

public:
    SettingsPage(const screen_frame::ScreenLook& look, const SettingsRouteArgs& args, QWidget* versionLine,
                 QWidget* parent = nullptr);

    // The titles of the items, top to bottom, and whether the logout footer is there.
    [[nodiscard]] QStringList itemTitles() const { return m_titles; }
    [[nodiscard]] pym_ui::PymPrimaryButton* logoutButton() const { return m_logout; }

signals:
    void closeRequested();
    void changePinRequested();
    void helpRequested();
    void factoryResetRequested();
    void logoutRequested();

private:
    QStringList m_titles;
    pym_ui::PymPrimaryButton* m_logout = nullptr;
};

enum class MenuLink { support, terms, licences, legal };

// The support and legal links.
class MenuPage : public screen_frame::ScreenFrame
{
    Q_OBJECT

public:
    MenuPage(const screen_frame::ScreenLook& look, QWidget* versionLine, QWidget* parent = nullptr);

signals:
    void backRequested();
    void closeRequested();
    void linkRequested(settings::MenuLink link);
};

} // namespace settings
