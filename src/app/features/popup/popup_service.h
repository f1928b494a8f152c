#pragma once

#include "app/features/popup/popup_bloc.h"
#include "app/route/navigator.h"

#include <QColor>
#include <QPointer>

namespace app {

// Opens popups as dialog entries of the route stack, over every page: modal, not
// dismissed by a tap outside, behind a dark layer at 24 %. Each call returns at once.
// Only the root's listener (listenTo) calls it; screens add events to PopupBloc.
class PopupService
{
public:
    static constexpr const char* kSingleRoute = "SingleButtonPopup";
    static constexpr const char* kDoubleRoute = "DoubleButtonPopup";
    static constexpr const char* kTripleRoute = "TripleButtonPopup";

    // `primary` is the configuration's primary colour, the colour of the buttons' labels.
    PopupService(Navigator& navigator, QColor primary) : m_navigator(&navigator), m_primary(primary) {}

    // One button, labelled "OK": it, the Enter key and Escape close the popup, then run `action`.
    // `gone` runs when the popup's widget ends, however it left the stack.
    void showSingleButtonPopup(const QString& title, const QString& description, PopupAction action,
                               PopupAction gone = {});
    // Buttons left to right: negative, positive; each closes the popup, then runs its action.
    void showDoubleButtonPopup(const QString& title, const QString& description, const QString& positiveLabel,
                               PopupAction positiveAction, const QString& negativeLabel, PopupAction negativeAction);
    // Buttons left to right: negative, positive, third (only with a label). None closes the
    // popup by itself: each action does, through the router.
    void showTripleButtonPopup(const QString& title, const QString& description, const QString& positiveLabel,
                               PopupAction positiveAction, const QString& negativeLabel, PopupAction negativeAction,
                               const QString& thirdLabel, PopupAction thirdAction);

    // Shows every new state of `bloc` while `context` lives.
    void listenTo(PopupBloc& bloc, const QObject* context);

private:
    using Builder = std::function<QWidget*(std::function<void()> close)>;
    void open(const char* name, Builder build);

    QPointer<Navigator> m_navigator;
    QColor m_primary;
};

} // namespace app
