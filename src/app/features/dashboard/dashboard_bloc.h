#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "app/init/app_init_states.h"
#include "authentication/use_cases.h"
#include "bloc/bloc.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <variant>

namespace dashboard {

struct DashboardState
{
    QString pin;
    bool clearPin = false;
    QString userId; // shown in the header; set once
};

struct LogoutEvent
{
};
struct SendLoginTransactionEvent
{
    QString code;
};
struct UpdatePinEvent
{
    QString text;
};
struct ClearPinEvent
{
};
struct ResetPinStateEvent
{
};
using DashboardEvent =
    std::variant<LogoutEvent, SendLoginTransactionEvent, UpdatePinEvent, ClearPinEvent, ResetPinStateEvent>;

class DashboardBloc;

struct DashboardServices
{
    std::function<QCoro::Task<bool>(std::string code)> sendLoginTransaction;
    std::function<QCoro::Task<authentication::LogoutResult>(authentication::LogoutParams)> logout;
    // The version record of the logout; raises when the version file lacks a key it needs.
    std::function<authentication::AppVersionConfig()> versionConfig;
    std::function<void()> cancelEvent;
    // The status page with its message; it borrows `holder` (this dashboard's) for its header.
    std::function<void(const QString& message, DashboardBloc* holder)> openStatus;
    std::function<void(std::vector<app::UserDetailsPtr>)> openLogin;
    std::function<void()> openActivation;
    app::PopupBloc* popups = nullptr;
    app::LoadingIndicatorBloc* loading = nullptr;
};

// The signed-in page's holder: the typed code, sending it, and the logout.
class DashboardBloc : public bloc::Bloc<DashboardEvent, DashboardState>
{
    Q_OBJECT

public:
    DashboardBloc(DashboardServices services, const QString& userId, QObject* parent = nullptr);

    static constexpr int kCodeLength = 6;
    [[nodiscard]] bool canSend() const { return state().pin.size() == kCodeLength; }

protected:
    void onEvent(DashboardEvent event) override;

private:
    bloc::Handler<void> send(QString code);
    bloc::Handler<void> logout();
    void failurePopup(const QString& message);

    DashboardServices m_services;
};

// What a pasted text puts into the code field: its first six characters, trimmed, and then
// only the characters typing would accept.
[[nodiscard]] QString pastedCode(const QString& clipboardText);

} // namespace dashboard
