#pragma once

#include "bloc/bloc.h"

#include <QString>

#include <functional>
#include <variant>

namespace app {

using PopupAction = std::function<void()>; // empty: the button only closes the popup

struct ShowSingleButtonPopupEvent
{
    QString title;
    QString description;
    PopupAction action;
    // Runs once the popup has left the screen, whichever way: its button, or a replacement
    // of the stack it was on. Empty: nothing to tell.
    PopupAction gone;
};

struct ShowDoubleButtonPopupEvent
{
    QString title;
    QString description;
    PopupAction positiveAction;
    QString positiveLabel;
    PopupAction negativeAction;
    QString negativeLabel;
};

struct ShowTripleButtonPopupEvent
{
    QString title;
    QString description;
    PopupAction positiveAction;
    QString positiveLabel;
    PopupAction negativeAction;
    QString negativeLabel;
    PopupAction thirdAction;
    QString thirdLabel; // empty: no third button
};

using PopupEvent = std::variant<ShowSingleButtonPopupEvent, ShowDoubleButtonPopupEvent, ShowTripleButtonPopupEvent>;

// The states carry the event's fields. They have no equality on purpose: every event
// opens a new popup, even with the same texts as the one before.
struct PopupInitial
{
};
struct ShowSingleButtonPopup : ShowSingleButtonPopupEvent
{
};
struct ShowDoubleButtonPopup : ShowDoubleButtonPopupEvent
{
};
struct ShowTripleButtonPopup : ShowTripleButtonPopupEvent
{
};

// One of the four states. A struct rather than the bare variant: std::variant declares
// an equality it cannot instantiate for these members, which would make the holder
// believe the states can be compared.
struct PopupState
{
    std::variant<PopupInitial, ShowSingleButtonPopup, ShowDoubleButtonPopup, ShowTripleButtonPopup> kind;
};

// The cross-cutting holder of popups, made by the root and kept for the whole run. A
// screen never opens a dialog itself: it adds an event here and the root's listener
// shows the popup over every page.
class PopupBloc : public bloc::Bloc<PopupEvent, PopupState>
{
    Q_OBJECT

public:
    explicit PopupBloc(QObject* parent = nullptr) : Bloc(PopupState{PopupInitial{}}, parent) {}

protected:
    void onEvent(PopupEvent event) override;
};

} // namespace app
