#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "app/init/app_init_states.h"
#include "authentication/use_cases.h"
#include "bloc/bloc.h"
#include "sdk_handler/model/user_id_model.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>
#include <vector>

namespace login {

using app::UserDetails;
using app::UserDetailsPtr;

struct LoginState
{
    std::vector<UserDetailsPtr> usersList;
    UserDetailsPtr selectedUser;
    QStringList safePin;
    bool clearPin = false;
    bool updateNecessary = false;
};

struct UpdateUsernameEvent
{
    std::string userId;
    std::string tenantId;
};
struct UpdatePinEvent
{
    QStringList pin;
};
struct LoginWithPinEvent
{
    QStringList pin;
    UserDetailsPtr user;
};
struct ClearPinEvent
{
    bool updateNecessary = false;
};
struct ResetPinStateEvent
{
};
struct UpdateUserListEvent
{
    std::vector<UserDetailsPtr> users;
};
using LoginEvent = std::variant<UpdateUsernameEvent, UpdatePinEvent, LoginWithPinEvent, ClearPinEvent,
                                ResetPinStateEvent, UpdateUserListEvent>;

struct LoginServices
{
    std::function<QCoro::Task<authentication::LoginResult>(authentication::LoginWithPinParams)> login;
    std::function<void()> cancelEvent;
    std::function<bool()> loginPageOnStack;
    std::function<void(const sdk_handler::UserIdModel&)> openDashboard;
    std::function<void()> openWelcome; // the last user is gone
    std::function<void()> restartSdk;
    // Tells the user that the bank's server cannot be reached: the connectivity handling's
    // popup, which its own disconnection event does not show a second time.
    std::function<void()> showNoConnection;
    std::function<void(bool updateNecessary, const sdk_handler::UserIdModel&, std::function<void(bool)>)> showUpdate;
    std::function<QString()> versionText;
    std::function<QString()> appName;
    app::PopupBloc* popups = nullptr;
    app::LoadingIndicatorBloc* loading = nullptr;
};

// The login page's holder: the activated users, the chosen one and the typed PIN; runs the
// PIN login and turns every outcome into a page change or a popup. Every outcome ends the
// loading overlay (or hands it to the update dialog).
class LoginBloc : public bloc::Bloc<LoginEvent, LoginState>
{
    Q_OBJECT

public:
    // `users` is never empty (the first-screen choice shows the activation page instead).
    LoginBloc(LoginServices services, std::vector<UserDetailsPtr> users, QObject* parent = nullptr);

    void restartSdk();

protected:
    void onEvent(LoginEvent event) override;

private:
    QCoro::Task<void> login(LoginWithPinEvent event);

    LoginServices m_services;
};

// The text of the login-failed popup for a result.
[[nodiscard]] QString loginFailedMessage(const authentication::LoginResultEntity& result, const QString& version,
                                         const QString& appName);
// The list entry labels: the user id, with the tenant added where two tenants share the id.
[[nodiscard]] QStringList userLabels(const std::vector<UserDetailsPtr>& users);

} // namespace login
