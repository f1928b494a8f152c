#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "authentication/use_cases.h"
#include "bloc/bloc.h"
#include "sdk_handler/model/user_id_model.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

namespace set_new_pin {

struct SetNewPinState
{
    QString username;
    QString activationCode;
    QStringList newPin;
    QStringList confirmPin;
    bool clearPin = false;
};

struct UpdateNewPinEvent
{
    QStringList pin;
};
struct UpdateConfirmPinEvent
{
    QStringList pin;
};
struct SetNewPinAndActivateEvent
{
    QString username;
    QString activationCode;
    QStringList newPin;
};
struct ClearPinEvent
{
};
struct ResetPinStateEvent
{
};
using SetNewPinEvent =
    std::variant<UpdateNewPinEvent, UpdateConfirmPinEvent, SetNewPinAndActivateEvent, ClearPinEvent, ResetPinStateEvent>;

// What the holder reaches outside itself. An activation call answers the result's status,
// or nothing when the SDK gave no result; an error it raises counts as no result.
struct SetNewPinServices
{
    using Activate = std::function<QCoro::Task<std::optional<authentication::StatusType>>(
        authentication::ActivateWithPinFlowCodeParams)>;
    Activate activateFirst; // the first user of the device
    Activate activateFurther; // a further user (the add-user flow)
    std::function<void()> cancelEvent;
    std::function<void()> dismissOverlay; // pops the overlay before the success page
    std::function<void()> restartInactivityTimer;
    // The success page over this one; its button opens the dashboard of the user.
    std::function<void(const sdk_handler::UserIdModel&)> showSuccess;
    // The update dialog; the callback gets whether the update was necessary.
    std::function<void(bool updateNecessary, const sdk_handler::UserIdModel&, std::function<void(bool)>)> showUpdate;
    // Back after a failure: to the login page (add-user flow) or a fresh activation page.
    std::function<void(bool updateNecessary)> goBack;
    // Tells the user that the bank's server cannot be reached: the connectivity handling's
    // popup, which its own disconnection event does not show a second time.
    std::function<void()> showNoConnection;
    std::function<QString()> versionText; // "1.2.3" and the application name, for the version message
    std::function<QString()> appName;
    std::string tenant;
    app::PopupBloc* popups = nullptr;
    app::LoadingIndicatorBloc* loading = nullptr;
};

// Checks the two PIN entries and activates the device for the collected user name and
// activation code. Every outcome ends the loading overlay or hands it to the update dialog.
class SetNewPinBloc : public bloc::Bloc<SetNewPinEvent, SetNewPinState>
{
    Q_OBJECT

public:
    SetNewPinBloc(SetNewPinServices services, bool isAddUserFlow, const QString& username,
                  const QString& activationCode, QObject* parent = nullptr);

    [[nodiscard]] bool canActivate() const { return !state().newPin.isEmpty() && !state().confirmPin.isEmpty(); }

protected:
    void onEvent(SetNewPinEvent event) override;

private:
    bloc::Handler<void> activate(SetNewPinAndActivateEvent event);
    void clearPin();
    void popup(const QString& title, const QString& message, app::PopupAction action = {});
    void hideOverlay();
    void cancel();

    SetNewPinServices m_services;
    bool m_isAddUserFlow;
};

// The message of the activation-failed popup for a status. A general failure and a
// "registered" answer get the general error text: neither is a locked user, and a success
// text must not appear in a failure popup.
[[nodiscard]] QString activationFailedMessage(authentication::StatusType status, const QString& version,
                                              const QString& appName);

} // namespace set_new_pin
