/*
 * Models the PIN change as a state of three entries, the events that alter it and the outside
 * services it calls. The page adds an update event per edited field and a change event to start;
 * the bloc answers with new states, popups and overlay events. Clearing is a request in the state
 * that the page carries out and then acknowledges with a reset event.
 */
#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "authentication/use_cases.h"
#include "bloc/bloc.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <variant>

namespace change_pin {

struct ChangePinState
{
    QStringList currentPin;
    QStringList newPin;
    QStringList confirmPin;
    // Raised by ClearPinEvent and lowered by ResetPinStateEvent; update events carry it along
    // unchanged.
    bool clearPin = false;
};

struct UpdateCurrentPinEvent
{
    QStringList pin;
};
struct UpdateNewPinEvent
{
    QStringList pin;
};
struct UpdateConfirmPinEvent
{
    QStringList pin;
};
// Holds what is sent to the service. The confirmation is absent because the handler compares it
// from the state.
struct ChangeUserPinEvent
{
    QStringList currentPin;
    QStringList newPin;
};
struct ClearPinEvent
{
};
struct ResetPinStateEvent
{
};
using ChangePinEvent = std::variant<UpdateCurrentPinEvent, UpdateNewPinEvent, UpdateConfirmPinEvent, ChangeUserPinEvent,
                                    ClearPinEvent, ResetPinStateEvent>;

// The pointers are not owned and must outlive the bloc; null ones are skipped, as are empty
// cancelEvent and backToSettings. An empty changePin throws when called, which ends as a general
// failure.
struct ChangePinServices
{
    std::function<QCoro::Task<authentication::ChangePinResult>(authentication::ChangePinParams)> changePin;
    std::function<void()> cancelEvent;
    std::function<void()> backToSettings; // the success popup's button
    app::PopupBloc* popups = nullptr;
    app::LoadingIndicatorBloc* loading = nullptr;
};

// Checks the new PIN as the activation does and changes the signed-in user's PIN. Every
// outcome ends the overlay and empties the three fields.
class ChangePinBloc : public bloc::Bloc<ChangePinEvent, ChangePinState>
{
    Q_OBJECT

public:
    explicit ChangePinBloc(ChangePinServices services, QObject* parent = nullptr);

    // Tests only that all three entries are filled; whether they match and are strong enough is
    // decided in change().
    [[nodiscard]] bool canChange() const
    {
        return !state().currentPin.isEmpty() && !state().newPin.isEmpty() && !state().confirmPin.isEmpty();
    }

protected:
    void onEvent(ChangePinEvent event) override;

private:
    bloc::Handler<void> change(ChangeUserPinEvent event);
    void popup(const QString& title, const QString& message, app::PopupAction action = {});

    ChangePinServices m_services;
};

} // namespace change_pin
