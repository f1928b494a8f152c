/*
 * Holds the two PIN entries and carries an activation from the check of the entries to its
 * outcome. Edits are answered in onEvent with a changed copy of the state, while the activation
 * request starts a coroutine that checks the entries, shows the overlay, awaits one of two
 * activation calls and branches on the status. Clearing is a round trip: the state carries a flag
 * that asks the page to empty its fields, and the page answers with the reset event.
 */
#include "app/features/set_new_pin/set_new_pin_bloc.h"

#include "app/generated/qt/qs.h"
#include "app/utils/validation_service.h"

#include <QPointer>

namespace set_new_pin {

using authentication::StatusType;

SetNewPinBloc::SetNewPinBloc(SetNewPinServices services, bool isAddUserFlow, const QString& username,
                             const QString& activationCode, QObject* parent)
    : Bloc(SetNewPinState{username, activationCode, {}, {}, false}, parent)
    , m_services(std::move(services))
    , m_isAddUserFlow(isAddUserFlow)
{
}

void SetNewPinBloc::onEvent(SetNewPinEvent event)
{
    SetNewPinState next = state();
    if (auto* e = std::get_if<UpdateNewPinEvent>(&event)) {
        next.newPin = e->pin;
    } else if (auto* e = std::get_if<UpdateConfirmPinEvent>(&event)) {
        next.confirmPin = e->pin;
    } else if (auto* e = std::get_if<SetNewPinAndActivateEvent>(&event)) {
        // The request changes no state itself, so nothing is emitted. The event moves into the
        // coroutine's own parameter, since it has to outlive this call while the answer is
        // awaited.
        spawn(activate(std::move(*e)));
        return;
    } else if (std::holds_alternative<ClearPinEvent>(event)) {
        // The entries are emptied together with raising the flag, so canActivate turns false
        // without waiting for the fields to report that they are empty.
        next.newPin.clear();
        next.confirmPin.clear();
        next.clearPin = true;
    } else {
        // Only ResetPinStateEvent is left here. It lowers the flag, so that the next edit does not
        // emit a state that clears the fields again.
        next.clearPin = false;
    }
    emit_(std::move(next));
}

void SetNewPinBloc::clearPin()
{
    add(ClearPinEvent{});
}

void SetNewPinBloc::popup(const QString& title, const QString& message, app::PopupAction action)
{
    if (m_services.popups)
        m_services.popups->add(app::ShowSingleButtonPopupEvent{title, message, std::move(action)});
}

void SetNewPinBloc::hideOverlay()
{
    if (m_services.loading)
        m_services.loading->add(app::HideLoadingIndicatorEvent{});
}

void SetNewPinBloc::cancel()
{
    if (m_services.cancelEvent)
        m_services.cancelEvent();
}

bloc::Handler<void> SetNewPinBloc::activate(SetNewPinAndActivateEvent event)
{
    const app::QS texts = app::QS::current();
    const QStringList newPin = state().newPin;
    const QStringList confirmPin = state().confirmPin;
    // The comparison comes before the strength check, so two entries that differ and are also weak
    // get the mismatch popup alone.
    if (!app::ValidationService::isPinEqual(newPin, confirmPin)) {
        // The clearing request is sent before the popup, so that the page can empty its fields and
        // note where the focus belongs once the popup has closed.
        clearPin();
        popup(texts.createNewPinScreen_createPinErrorPinMatchTitle(),
              texts.createNewPinScreen_createPinErrorPinMatchMessage());
        co_return;
    }
    // The overlay is not up yet and no call has begun, so these two early exits need neither
    // hideOverlay nor cancel.
    if (!app::ValidationService::isValidPin(newPin)) {
        clearPin();
        popup(texts.createNewPinScreen_createPinErrorWeakPinTitle(),
              texts.createNewPinScreen_createPinErrorWeakPinMessage());
        co_return;
    }
    if (m_services.loading)
        m_services.loading->add(app::ShowLoadingIndicatorEvent{texts.activationScreen_labelActivation(),
                                                               texts.loadingStatus_labelInProgress()});

    authentication::ActivateWithPinFlowCodeParams params;
    params.user = authentication::UserIdentifier{m_services.tenant, event.username.toStdString()};
    params.activationCode = event.activationCode.toStdString();
    // The entries are joined without a separator: {"1", "2", "3"} becomes "123".
    params.pin = event.newPin.join(QString()).toStdString();
    params.flag = true;
    // The parts stand in the opposite order to UserIdentifier above: there the tenant comes first,
    // here the user name.
    const sdk_handler::UserIdModel user{event.username.toStdString(), m_services.tenant};

    std::optional<StatusType> result;
    try {
        // One of the two calls is made, never both. If the chosen one is empty, calling it throws
        // std::bad_function_call, which the catch below turns into no answer.
        const auto& activateCall = m_isAddUserFlow ? m_services.activateFurther : m_services.activateFirst;
        std::optional<StatusType> answer = co_await activateCall(params);
        result = answer;
    } catch (...) {
        result.reset(); // an error on the way is a failure like no answer
    }
    // A copy, so that the popup actions and the update callback do not reach through this holder,
    // which may be gone when the user answers them.
    auto goBack = m_services.goBack;
    if (!result) {
        cancel();
        hideOverlay();
        clearPin();
        popup(texts.activationMessages_labelError(), texts.activationMessages_somethingWentWrongRestart(),
              [goBack] { if (goBack) goBack(false); });
        co_return;
    }
    const StatusType status = *result;
    switch (status) {
    case StatusType::ok:
        // The overlay is ended in one of two ways, and before showSuccess, so that the pop meets
        // the overlay and not the success page.
        if (m_services.dismissOverlay)
            m_services.dismissOverlay();
        else
            hideOverlay();
        if (m_services.restartInactivityTimer)
            m_services.restartInactivityTimer();
        if (m_services.showSuccess)
            m_services.showSuccess(user);
        co_return;
    case StatusType::updateAvailable:
    case StatusType::updateNecessary: {
        if (!m_services.showUpdate) {
            hideOverlay(); // nothing would take the overlay over
            co_return;
        }
        // The dialog may be answered after this holder is gone. Clearing the entries needs the
        // holder and is skipped then; cancelEvent and goBack are copies and still run.
        QPointer<SetNewPinBloc> guard(this);
        auto cancelEvent = m_services.cancelEvent;
        // The overlay is left up for the dialog to take over. The first argument is true for
        // updateNecessary and false for updateAvailable.
        m_services.showUpdate(status == StatusType::updateNecessary, user, [guard, cancelEvent, goBack](bool necessary) {
            if (cancelEvent)
                cancelEvent();
            if (guard)
                guard->clearPin();
            if (goBack)
                goBack(necessary);
        });
        co_return;
    }
    case StatusType::notReachable:
        // The SDK need not report the lost connection by an event of its own: the
        // connectivity handling is asked to tell the user now (it tells once per outage).
        // Its popup comes over emptied fields, as this page's own popups do.
        cancel();
        hideOverlay();
        clearPin();
        // goBack is not used here, unlike in the other failures: the page stays open with emptied
        // fields for another try.
        if (m_services.showNoConnection)
            m_services.showNoConnection();
        co_return;
    default: {
        cancel();
        hideOverlay();
        clearPin();
        // Both texts serve the unknownVersion message alone; without a getter the text is empty.
        const QString version = m_services.versionText ? m_services.versionText() : QString();
        const QString appName = m_services.appName ? m_services.appName() : QString();
        popup(texts.activationMessages_titleActivationFailed(), activationFailedMessage(status, version, appName),
              [goBack] { if (goBack) goBack(false); });
        co_return;
    }
    }
}

QString activationFailedMessage(StatusType status, const QString& version, const QString& appName)
{
    const app::QS texts = app::QS::current();
    switch (status) {
    case StatusType::unknownVersion:
        return app::formatMessage(texts.activationMessages_errorVersionNotApproved(), version, appName);
    case StatusType::unknownClientType:
        return texts.loginError_errorUnknownClientType();
    // Worded as an invalid activation code and not as a wrong PIN, because the PIN is only being
    // set in this flow.
    case StatusType::wrongCredentials:
        return texts.activationMessages_errorInvalidActivationCode();
    case StatusType::activationCodeExpired:
        return texts.activationMessages_errorActivationCodeExpired();
    case StatusType::lockedCertificate:
        return texts.loginError_errorCertificateLocked();
    case StatusType::lockedUser:
        return texts.loginError_errorUserLocked();
    case StatusType::invalidParameter:
        return texts.activationMessages_errorIncorrectUseridOrActivationCode();
    case StatusType::invalidUserId:
        return texts.activationMessages_errorIncorrectUserId();
    case StatusType::userIdAlreadyExists:
        return texts.activationMessages_errorUserAlreadyRegistered();
    case StatusType::temporaryLocked:
        return texts.loginError_errorAppDisabledContactSupport();
    case StatusType::uninitialized:
        return texts.loginError_errorAppUninitialized();
    // Also takes any status without a case of its own, notReachable among them. Because of this
    // default the compiler does not warn when a new status is left out above.
    default:
        return texts.loginError_errorOccurredContactSupport();
    }
}

} // namespace set_new_pin
