/*
 * Keeps the three PIN entries and runs the change as a coroutine. Entry events replace one list in
 * a copy of the state, while the change event emits nothing itself and starts change(). That
 * checks the new PIN locally, shows the overlay, awaits the service and translates the answer into
 * one popup. The fields are emptied through a ClearPinEvent on every path, failed checks included.
 */
#include "app/features/change_pin/change_pin_bloc.h"

#include "app/generated/qt/qs.h"
#include "app/utils/validation_service.h"

#include <QPointer>

namespace change_pin {

using authentication::StatusType;

ChangePinBloc::ChangePinBloc(ChangePinServices services, QObject* parent)
    : Bloc(ChangePinState{}, parent)
    , m_services(std::move(services))
{
}

void ChangePinBloc::onEvent(ChangePinEvent event)
{
    ChangePinState next = state();
    if (auto* e = std::get_if<UpdateCurrentPinEvent>(&event)) {
        next.currentPin = e->pin;
    } else if (auto* e = std::get_if<UpdateNewPinEvent>(&event)) {
        next.newPin = e->pin;
    } else if (auto* e = std::get_if<UpdateConfirmPinEvent>(&event)) {
        next.confirmPin = e->pin;
    } else if (auto* e = std::get_if<ChangeUserPinEvent>(&event)) {
        spawn(change(std::move(*e)));
        return;
    } else if (std::holds_alternative<ClearPinEvent>(event)) {
        // Replaces the whole state: three empty entries and the flag that asks the page to empty
        // its fields.
        next = ChangePinState{{}, {}, {}, true};
    } else {
        next.clearPin = false;
    }
    emit_(std::move(next));
}

void ChangePinBloc::popup(const QString& title, const QString& message, app::PopupAction action)
{
    if (m_services.popups)
        m_services.popups->add(app::ShowSingleButtonPopupEvent{title, message, std::move(action)});
}

bloc::Handler<void> ChangePinBloc::change(ChangeUserPinEvent event)
{
    const app::QS texts = app::QS::current();
    // Both checks read the state, whereas the PINs sent below come from the event. The sender must
    // therefore fill the event from the current state, as ChangePinPage::change() does.
    if (!app::ValidationService::isPinEqual(state().newPin, state().confirmPin)) {
        add(ClearPinEvent{});
        popup(texts.changePinScreen_changePinErrorPinMatchTitle(), texts.changePinScreen_changePinerrorPinMatchMessage());
        co_return;
    }
    if (!app::ValidationService::isValidPin(state().newPin)) {
        add(ClearPinEvent{});
        popup(texts.changePinScreen_changePinErrorWeakPinTitle(), texts.changePinScreen_changePinErrorWeakPinMessage());
        co_return;
    }
    if (m_services.loading)
        m_services.loading->add(app::ShowLoadingIndicatorEvent{texts.changePinScreen_dialogProgessTextChanging(),
                                                               texts.loadingStatus_labelInProgress()});
    authentication::ChangePinParams params;
    // The PIN stays a list: each element becomes one UTF-8 string, in the same order.
    for (const QString& c : event.currentPin)
        params.currentPin.push_back(c.toStdString());
    for (const QString& c : event.newPin)
        params.newPin.push_back(c.toStdString());
    // Stays empty when the call throws or the answer is no success; both cases then count as a
    // general failure.
    std::optional<authentication::ChangePinResultEntity> result;
    try {
        authentication::ChangePinResult answer = co_await m_services.changePin(params);
        if (answer.isSuccess())
            result = answer.value();
    } catch (...) {
        result.reset();
    }
    // Runs for every outcome but ok, a wrong current PIN included, and before the overlay is
    // hidden.
    if (!result || result->status != StatusType::ok) {
        if (m_services.cancelEvent)
            m_services.cancelEvent();
    }
    // every outcome, a general failure among them, ends the overlay and empties the fields
    if (m_services.loading)
        m_services.loading->add(app::HideLoadingIndicatorEvent{});
    add(ClearPinEvent{});
    if (!result || result->status == StatusType::failed) {
        popup(texts.activationMessages_labelError(), texts.activationMessages_somethingWentWrongRestart());
        co_return;
    }
    if (result->status == StatusType::ok) {
        // The callback is copied into the popup's action, so pressing the button later doesn't
        // reach back into this bloc, which may be gone by then.
        auto back = m_services.backToSettings;
        popup(texts.changePinScreen_changePinSuccessTitle(), texts.changePinScreen_changePinSuccessMessage(), [back] {
            if (back)
                back();
        });
        co_return;
    }
    if (result->status == StatusType::invalidPin) {
        // With 0 attempts left or fewer the message says the app is disabled, with 1 it warns of
        // the last attempt, and with 3 the number 3 is put into the text.
        const int n = result->remainingAttempts;
        const QString message = n <= 0  ? texts.loginError_errorAppDisabledContactSupport()
                                : n == 1 ? texts.loginError_errorInvalidPinLastAttempt()
                                         : app::formatMessage(texts.loginError_errorInvalidPinLeftAttempts(), n);
        popup(texts.changePinScreen_changePinErrorIncorrectPinTitle(), message);
        co_return;
    }
    // Reached by a status other than ok, failed and invalidPin; it gets the same message as a
    // general failure.
    popup(texts.activationMessages_labelError(), texts.activationMessages_somethingWentWrongRestart());
}

} // namespace change_pin
