#include "app/features/login/login_bloc.h"

#include "app/generated/qt/qs.h"

#include <QPointer>

namespace login {

using authentication::StatusType;

LoginBloc::LoginBloc(LoginServices services, std::vector<UserDetailsPtr> users, QObject* parent)
    : Bloc(LoginState{users, users.empty() ? std::make_shared<const UserDetails>() : users.front(), {}, false, false},
           parent)
    , m_services(std::move(services))
{
}

void LoginBloc::restartSdk()
{
    if (m_services.restartSdk)
        m_services.restartSdk();
}

void LoginBloc::onEvent(LoginEvent event)
{
    LoginState next = state();
    if (auto* e = std::get_if<UpdateUsernameEvent>(&event)) {
        // The entry of that tenant and id keeps its e-mail; an unknown pair stands alone.
        next.selectedUser = std::make_shared<const UserDetails>(UserDetails{e->userId, e->tenantId, {}});
        for (const UserDetailsPtr& user : next.usersList) {
            if (user->userId == e->userId && user->tenantId == e->tenantId)
                next.selectedUser = user;
        }
    } else if (auto* e = std::get_if<UpdatePinEvent>(&event)) {
        next.safePin = e->pin;
    } else if (auto* e = std::get_if<LoginWithPinEvent>(&event)) {
        spawn(login(std::move(*e)));
        return;
    } else if (auto* e = std::get_if<ClearPinEvent>(&event)) {
        next.clearPin = true;
        next.safePin.clear();
        next.updateNecessary = e->updateNecessary;
    } else if (std::holds_alternative<ResetPinStateEvent>(event)) {
        next.clearPin = false;
    } else if (auto* e = std::get_if<UpdateUserListEvent>(&event)) {
        if (e->users.empty()) {
            if (m_services.openWelcome)
                m_services.openWelcome();
            return;
        }
        next.usersList = e->users;
        emit_(std::move(next));
        const UserDetailsPtr first = e->users.front();
        add(UpdateUsernameEvent{first->userId, first->tenantId});
        return;
    }
    emit_(std::move(next));
}

namespace {

void hideOverlay(const LoginServices& services)
{
    if (services.loading)
        services.loading->add(app::HideLoadingIndicatorEvent{});
}

void cancel(const LoginServices& services)
{
    if (services.cancelEvent)
        services.cancelEvent();
}

// The popup's button empties the PIN field (while the page still exists), then runs the
// restart when asked for.
void popup(const LoginServices& services, QPointer<LoginBloc> page, const QString& title, const QString& message,
           bool restart)
{
    if (!services.popups)
        return;
    auto restartSdk = services.restartSdk;
    services.popups->add(app::ShowSingleButtonPopupEvent{title, message, [page, restart, restartSdk] {
                                                             if (page)
                                                                 page->add(ClearPinEvent{false});
                                                             if (restart && restartSdk)
                                                                 restartSdk();
                                                         }});
}

} // namespace

QCoro::Task<void> LoginBloc::login(LoginWithPinEvent event)
{
    const app::QS texts = app::QS::current();
    // A copy: the answer may come after the login page and its holder went.
    const LoginServices services = m_services;
    if (services.loading)
        services.loading->add(
            app::ShowLoadingIndicatorEvent{texts.loginScreen_loaderLabel(), texts.loadingStatus_labelInProgress()});
    const UserDetailsPtr user = event.user ? event.user : state().selectedUser;
    authentication::LoginWithPinParams params;
    params.user = authentication::UserIdentifier{user->tenantId, user->userId};
    for (const QString& c : event.pin)
        params.pin.push_back(c.toStdString());

    QPointer<LoginBloc> self(this);
    std::optional<authentication::LoginResultEntity> result;
    try {
        auto call = services.login(params);
        authentication::LoginResult answer = co_await std::move(call);
        if (answer.isSuccess())
            result = answer.value();
    } catch (...) {
        result.reset(); // a status outside the known names or an error on the way: no usable result
    }
    if (!result) {
        // whatever page shows by now, also when the login page went in the meantime
        cancel(services);
        hideOverlay(services);
        popup(services, self, texts.activationMessages_labelError(), texts.activationMessages_somethingWentWrongRestart(),
              true);
        co_return;
    }
    if (!self)
        co_return; // the page went with a replaced stack, and its overlay with it
    if (services.loginPageOnStack && !services.loginPageOnStack()) {
        hideOverlay(services); // a late result: nothing to show, but the overlay must not stay
        co_return;
    }
    // The server's answer is the latest word on updates: the warning of an earlier necessary
    // update stays only under a necessary one again (whose dialog decides it), not under an
    // available one or any other answer. Unreachable is no word from the server.
    if (state().updateNecessary && result->status != StatusType::updateNecessary &&
        result->status != StatusType::notReachable) {
        LoginState next = state();
        next.updateNecessary = false;
        emit_(std::move(next));
    }
    const sdk_handler::UserIdModel userId{user->userId, user->tenantId};
    switch (result->status) {
    case StatusType::ok:
        hideOverlay(services);
        if (services.openDashboard)
            services.openDashboard(userId);
        co_return;
    case StatusType::updateAvailable:
    case StatusType::updateNecessary:
        if (!services.showUpdate) {
            hideOverlay(services);
            co_return;
        }
        services.showUpdate(result->status == StatusType::updateNecessary, userId, [self](bool necessary) {
            if (self)
                self->add(ClearPinEvent{necessary});
        });
        co_return;
    case StatusType::notReachable:
        // The SDK need not report the lost connection by an event of its own: the
        // connectivity handling is asked to tell the user now (it tells once per outage).
        cancel(services);
        hideOverlay(services);
        if (services.showNoConnection)
            services.showNoConnection();
        co_return;
    default: {
        cancel(services);
        hideOverlay(services);
        const QString version = services.versionText ? services.versionText() : QString();
        const QString appName = services.appName ? services.appName() : QString();
        const bool restart = result->status == StatusType::failed || result->status == StatusType::unknownCertificate;
        popup(services, self, texts.loginError_errorTitleLoginFailed(), loginFailedMessage(*result, version, appName),
              restart);
        co_return;
    }
    }
}

namespace {

QString attempts(int n, const QString& last, const QString& left)
{
    if (n <= 0)
        return app::QS::current().loginError_errorAppDisabledContactSupport();
    if (n == 1)
        return last;
    return app::formatMessage(left, n);
}

} // namespace

QString loginFailedMessage(const authentication::LoginResultEntity& result, const QString& version,
                           const QString& appName)
{
    const app::QS texts = app::QS::current();
    const int n = result.remainingAttempts;
    switch (result.status) {
    case StatusType::temporaryLocked: {
        const int d = result.lockSeconds;
        if (d >= 60)
            return app::formatMessage(texts.loginError_errorLoginLockedMinsSec(), n, d / 60, d % 60);
        return app::formatMessage(texts.loginError_errorLoginLockedSec(), n, d);
    }
    case StatusType::unknownCertificate:
        return texts.loginError_errorLoginUnknownCertificate();
    case StatusType::invalidPin:
        return attempts(n, texts.loginError_errorInvalidPinLastAttempt(), texts.loginError_errorInvalidPinLeftAttempts());
    case StatusType::invalidUserId:
        return attempts(n, texts.loginError_errorInvalidUseridLastAttempt(),
                        texts.loginError_errorInvalidUseridAttemptsLeft());
    case StatusType::wrongCredentials:
    case StatusType::invalidParameter:
        return attempts(n, texts.loginError_errorWrongCredentialsLastAttempt(),
                        texts.loginError_errorWrongCredentialsAttempsLeft());
    case StatusType::uninitialized:
        return texts.loginError_errorAppUninitialized();
    case StatusType::lockedUser:
        return texts.loginError_errorUserLocked();
    case StatusType::lockedCertificate:
        return texts.loginError_errorCertificateLocked();
    case StatusType::unknownClientType:
        return texts.loginError_errorUnknownClientType();
    case StatusType::unknownVersion:
        return app::formatMessage(texts.activationMessages_errorVersionNotApproved(), version, appName);
    default: // a "registered" answer is no failure text either
        return texts.loginError_errorOccurredContactSupport();
    }
}

QStringList userLabels(const std::vector<UserDetailsPtr>& users)
{
    QStringList labels;
    for (const UserDetailsPtr& user : users) {
        int sameId = 0;
        for (const UserDetailsPtr& other : users)
            sameId += other->userId == user->userId ? 1 : 0;
        const QString id = QString::fromStdString(user->userId);
        labels.append(sameId > 1 ? id + QStringLiteral(" · ") + QString::fromStdString(user->tenantId) : id);
    }
    return labels;
}

} // namespace login
