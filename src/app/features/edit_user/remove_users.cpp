/*
 * Removes users through the supplied service and then takes them out of the borrowed login bloc's
 * list. Both blocs go through removeOne, which reduces every outcome to true or false; a success
 * posts the shortened list to the login bloc, a failure goes to reportFailure. EditUserBloc asks
 * in a popup before it removes one user, while FactoryResetBloc works through a snapshot of the
 * whole list. The coroutines keep their own copies of the services and a QPointer to the login
 * bloc, so they need no bloc members after a wait.
 */
#include "app/features/edit_user/remove_users.h"

#include "app/generated/qt/qs.h"

namespace edit_user {

namespace {

// Tenant and id must both match. A missing value compares as an empty string, so a user without a
// tenant matches an entry whose tenantId is "".
bool sameUser(const app::UserDetails& entry, const sdk_handler::UserIdModel& user)
{
    return entry.userId == user.userId.value_or(std::string()) && entry.tenantId == user.tenantId.value_or(std::string());
}

// The order turns round here: UserIdentifier takes the tenant first, UserIdModel the user id
// first.
authentication::UserIdentifier identifier(const sdk_handler::UserIdModel& user)
{
    return authentication::UserIdentifier{user.tenantId.value_or(std::string()), user.userId.value_or(std::string())};
}

// Runs one removal; an error on the way counts as a refusal.
QCoro::Task<bool> removeOne(RemoveServices services, sdk_handler::UserIdModel user)
{
    // Named locals only: GCC 12 destroys temporaries of an awaited expression twice.
    const authentication::UserIdentifier id = identifier(user);
    bool removed = false;
    // The try covers the call as well as the wait, so an unset removeUser, which throws
    // std::bad_function_call, also ends as false.
    try {
        auto removal = services.removeUser(id);
        const bool answer = co_await std::move(removal);
        removed = answer;
    } catch (...) {
        removed = false;
    }
    co_return removed;
}

// Ends the dialogue and hides the overlay before it asks for the error popup. Each service is
// optional and is skipped when not set.
void reportFailure(const RemoveServices& services)
{
    if (services.cancelEvent)
        services.cancelEvent();
    if (services.loading)
        services.loading->add(app::HideLoadingIndicatorEvent{});
    if (services.popups) {
        const app::QS texts = app::QS::current();
        services.popups->add(app::ShowSingleButtonPopupEvent{texts.activationMessages_labelError(),
                                                             texts.activationMessages_somethingWentWrongRestart(), {}});
    }
}

void showDeleting(const RemoveServices& services)
{
    if (services.loading) {
        const app::QS texts = app::QS::current();
        services.loading->add(
            app::ShowLoadingIndicatorEvent{texts.deleteUser_labelDeletion(), texts.loadingStatus_labelInProgress()});
    }
}

} // namespace

// Keeps the order of the list and leaves the input untouched; if nobody matches, the result is a
// full copy. The entries are dereferenced, so none may be null.
std::vector<app::UserDetailsPtr> without(const std::vector<app::UserDetailsPtr>& users,
                                         const sdk_handler::UserIdModel& removed)
{
    std::vector<app::UserDetailsPtr> kept;
    for (const app::UserDetailsPtr& user : users) {
        if (!sameUser(*user, removed))
            kept.push_back(user);
    }
    return kept;
}

std::vector<sdk_handler::UserIdModel> userIds(const std::vector<app::UserDetailsPtr>& users)
{
    std::vector<sdk_handler::UserIdModel> ids;
    for (const app::UserDetailsPtr& user : users)
        ids.push_back(sdk_handler::UserIdModel{user->userId, user->tenantId});
    return ids;
}

// The state is the list as it was at construction. Later removals change the login bloc's list,
// not this state.
EditUserBloc::EditUserBloc(RemoveServices services, login::LoginBloc& loginBloc, QObject* parent)
    : Bloc(EditUserState{userIds(loginBloc.state().usersList)}, parent)
    , m_services(std::move(services))
    , m_login(&loginBloc)
{
}

void EditUserBloc::onEvent(EditUserEvent event)
{
    if (auto* e = std::get_if<RemoveUserEvent>(&event)) {
        spawn(remove(e->user));
        return;
    }
    const sdk_handler::UserIdModel user = std::get<ShowRemoveUserPopupEvent>(event).user;
    if (!m_services.popups)
        return;
    const app::QS texts = app::QS::current();
    // The popup can outlive this bloc; the guarded pointer then turns its confirm action into a
    // no-op.
    QPointer<EditUserBloc> self(this);
    m_services.popups->add(app::ShowDoubleButtonPopupEvent{
        texts.deleteUser_titleRemoveAccount(), texts.deleteUser_userDeletionConformationMsg(),
        [self, user] {
            if (self)
                self->add(RemoveUserEvent{user});
        },
        texts.deleteUser_labelRemove(), {}, texts.loginScreen_cancelLabel()});
}

QCoro::Task<void> EditUserBloc::remove(sdk_handler::UserIdModel user)
{
    const RemoveServices services = m_services;
    QPointer<login::LoginBloc> loginBloc = m_login;
    showDeleting(services);
    auto removal = removeOne(services, user);
    const bool removed = co_await std::move(removal);
    if (!removed) {
        reportFailure(services);
        co_return;
    }
    if (services.loading)
        services.loading->add(app::HideLoadingIndicatorEvent{});
    // The list is read after the wait, not before, so changes made to it during the removal are
    // kept. If the login bloc is gone by now, there is no list left to update.
    if (loginBloc)
        loginBloc->add(login::UpdateUserListEvent{without(loginBloc->state().usersList, user)});
}

FactoryResetBloc::FactoryResetBloc(RemoveServices services, login::LoginBloc& loginBloc, QObject* parent)
    : Bloc(EditUserState{userIds(loginBloc.state().usersList)}, parent)
    , m_services(std::move(services))
    , m_login(&loginBloc)
{
}

void FactoryResetBloc::onEvent(FactoryResetEvent)
{
    spawn(reset());
}

namespace {

// Removes the users one SDK dialogue at a time.
QCoro::Task<void> removeAll(RemoveServices services, QPointer<login::LoginBloc> loginBloc,
                            std::vector<sdk_handler::UserIdModel> users)
{
    // Walks its own copy, because the login list shrinks along the way. With A, B, C and B
    // refused, A is taken out, B is reported and stays, then C is taken out.
    for (const sdk_handler::UserIdModel& user : users) {
        if (services.cancelEvent)
            services.cancelEvent(); // no dialogue may be in progress
        auto removal = removeOne(services, user);
        const bool removed = co_await std::move(removal);
        if (!removed) {
            reportFailure(services);
            continue;
        }
        if (!loginBloc || loginBloc->state().usersList.empty())
            co_return;
        // the last removal empties the list: the login holder then replaces the stack with
        // the welcome page, and the overlay goes with it
        std::vector<app::UserDetailsPtr> kept = without(loginBloc->state().usersList, user);
        loginBloc->add(login::UpdateUserListEvent{std::move(kept)});
    }
}

} // namespace

QCoro::Task<void> FactoryResetBloc::reset()
{
    const RemoveServices services = m_services;
    QPointer<login::LoginBloc> loginBloc = m_login;
    // Tested before the overlay is shown, so leaving here cannot strand it on the screen.
    if (!loginBloc)
        co_return;
    showDeleting(services);
    std::vector<sdk_handler::UserIdModel> users = userIds(loginBloc->state().usersList);
    auto removal = removeAll(services, loginBloc, std::move(users));
    co_await std::move(removal);
}

} // namespace edit_user
