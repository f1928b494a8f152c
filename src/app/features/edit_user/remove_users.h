#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/login/login_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "bloc/bloc.h"
#include "sdk_handler/model/user_id_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <variant>

namespace edit_user {

// What removing users needs: the removal (true when the SDK answered ok; false or an error
// otherwise), the dialogue cancel, and the shell's popup and overlay holders.
struct RemoveServices
{
    std::function<QCoro::Task<bool>(authentication::UserIdentifier)> removeUser;
    std::function<void()> cancelEvent;
    app::PopupBloc* popups = nullptr;
    app::LoadingIndicatorBloc* loading = nullptr;
};

// The login list without the entry of that tenant and id; users of the same id in another
// tenant stay.
[[nodiscard]] std::vector<app::UserDetailsPtr> without(const std::vector<app::UserDetailsPtr>& users,
                                                       const sdk_handler::UserIdModel& removed);
[[nodiscard]] std::vector<sdk_handler::UserIdModel> userIds(const std::vector<app::UserDetailsPtr>& users);

struct EditUserState
{
    std::vector<sdk_handler::UserIdModel> users;
};
struct ShowRemoveUserPopupEvent
{
    sdk_handler::UserIdModel user;
};
struct RemoveUserEvent
{
    sdk_handler::UserIdModel user;
};
using EditUserEvent = std::variant<ShowRemoveUserPopupEvent, RemoveUserEvent>;

// Removes single users of the borrowed login holder's list after a confirmation.
class EditUserBloc : public bloc::Bloc<EditUserEvent, EditUserState>
{
    Q_OBJECT

public:
    EditUserBloc(RemoveServices services, login::LoginBloc& loginBloc, QObject* parent = nullptr);

protected:
    void onEvent(EditUserEvent event) override;

private:
    QCoro::Task<void> remove(sdk_handler::UserIdModel user);

    RemoveServices m_services;
    QPointer<login::LoginBloc> m_login;
};

struct StartFactoryResetEvent
{
};
using FactoryResetEvent = std::variant<StartFactoryResetEvent>;

// Removes every user of the borrowed login holder's list, one after another in list order;
// a refused removal is reported and the others still run.
class FactoryResetBloc : public bloc::Bloc<FactoryResetEvent, EditUserState>
{
    Q_OBJECT

public:
    FactoryResetBloc(RemoveServices services, login::LoginBloc& loginBloc, QObject* parent = nullptr);

protected:
    void onEvent(FactoryResetEvent event) override;

private:
    QCoro::Task<void> reset();

    RemoveServices m_services;
    QPointer<login::LoginBloc> m_login;
};

} // namespace edit_user
