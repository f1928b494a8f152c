#pragma once

#include "authentication_ui/sign_in_actions.h"
#include "bloc/clock.h"
#include "bloc/handler.h"
#include "headless_v2/src/ui/headless_v2_screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <stop_token>
#include <string>

namespace authentication_ui {

// Hosts the headless sign-in flow (`login` or `subsequentLogin`) and turns its end into
// a signed-in user through the Login use case. The sign-in is the flow's last wait: a way back
// that leaves it (Escape, the back arrow, the host's back) stops the sign-in's work, and its
// late answer signs nobody in.
class AuthScreen : public QWidget
{
public:
    struct Inputs
    {
        headless_v2::HeadlessV2ConfigModel config;
        LoginUseCase* loginUseCase = nullptr;
        RemoveUserUseCase* removeUserUseCase = nullptr; // only while users exist
        headless_v2::JsonFormScope scope = headless_v2::JsonFormScope::login;
        std::function<void(authentication_domain::User)> onLoggedIn;
        std::string userId;
        std::string tenantId;
        std::string email;
        // the users on the device, as its last start listed them: a sign-in the user leaves
        // while the SDK takes its code removes again a user it brought onto the device
        std::vector<authentication_domain::DeviceUser> onDevice;
        std::function<void()> onUserRemoved;
        // A removal the SDK did not confirm: the owner shows `message` over `screen` in its
        // own alert; the screen stays as it is.
        std::function<void(QWidget& screen, const std::string& message)> onRemoveFailed;
        std::function<void()> onRestart;
        std::shared_ptr<headless_v2::HeadlessV2Service> service;
        headless_v2::TextConfigModel textConfig;
        std::vector<std::uint8_t> requestBytes;
        std::function<void()> showMenu;
        std::vector<std::string> users;
        std::function<void(std::string)> onSwitchUser;
        std::function<void()> onAddUser;
        std::function<void()> onEditUsers;
        std::function<void()> onBack;
    };

    AuthScreen(Inputs inputs, bloc::Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] headless_v2::HeadlessV2Screen& headlessScreen() { return *m_screen; }

private:
    bloc::Handler<void> onSuccess(headless_v2::JsonFormScope scope, std::optional<std::string> authCode,
                                  std::stop_token wait);
    bloc::Handler<void> onRemoveUser();
    void loginFailed();

    Inputs m_inputs;
    QPointer<headless_v2::HeadlessV2Screen> m_screen;
    bool m_removing = false; // a removal is on its way: a further press asks nothing more
};

} // namespace authentication_ui
