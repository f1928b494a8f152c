#pragma once

#include "app/features/screen_frame/screen_frame.h"
#include "app/features/login/login_bloc.h"

class QVBoxLayout;

namespace pym_ui {
class PymSecureTextFieldWrapper;
class PymPrimaryTextLink;
class PymUsernameDropdown;
} // namespace pym_ui

namespace login {

struct LoginPageOptions
{
    QString osLocaleName; // the operating system's locale name ("fr_CH"): picks the trust icon
    std::function<QWidget*()> updateWarning;
};

// The trust icon of the header for an operating-system locale name.
[[nodiscard]] const char* trustIconFor(const QString& osLocaleName);

// Where every PIN sign-in starts: the user choice, the PIN and the login button over a
// LoginBloc that the page owns. Its other actions are told through the signals.
class LoginPage : public screen_frame::ScreenFrame
{
    Q_OBJECT

public:
    LoginPage(const screen_frame::ScreenLook& look, const LoginPageOptions& options, std::unique_ptr<LoginBloc> bloc,
              QWidget* parent = nullptr);
    ~LoginPage() override;

    [[nodiscard]] LoginBloc& bloc() { return *m_bloc; }
    [[nodiscard]] pym_ui::PymUsernameDropdown* dropdown() const { return m_dropdown; }
    [[nodiscard]] pym_ui::PymSecureTextFieldWrapper* pinField() const { return m_pin; }
    [[nodiscard]] pym_ui::PymPrimaryButton* loginButton() const { return m_login; }
    [[nodiscard]] QWidget* updateWarning() const { return m_warning; }

signals:
    void settingsRequested();
    void addUserRequested();
    void editUsersRequested();
    void forgotPinRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void render(const LoginState& state);
    void buildDropdown();
    void login();
    void dismissChoice();

    std::unique_ptr<LoginBloc> m_bloc;
    screen_frame::ScreenLook m_look;
    QVBoxLayout* m_dropdownSlot;
    pym_ui::PymUsernameDropdown* m_dropdown = nullptr;
    std::vector<UserDetailsPtr> m_shownUsers;
    pym_ui::PymSecureTextFieldWrapper* m_pin;
    QWidget* m_warning = nullptr;
    pym_ui::PymPrimaryButton* m_login;
};

} // namespace login
