/*
 * Turns popup states into dialog routes on the navigator's stack. listenTo() picks the show method
 * by the state's type, that method captures the texts and actions in a builder, and open() wraps
 * the builder in a route and pushes it. The widgets are made when the route's build function runs,
 * so the builders hold copies and do not refer to the service.
 */
#include "app/features/popup/popup_service.h"

#include "app/features/popup/popup_widgets.h"
#include "focus_handler/focus_handler_wrapper.h"

#include <memory>

namespace app {

void PopupService::open(const char* name, Builder build)
{
    // The pointer turns null when the navigator is deleted; the popup is then dropped, and neither
    // its actions nor `gone` will run.
    if (!m_navigator)
        return;
    Route route;
    route.name = QString::fromLatin1(name);
    route.kind = EntryKind::dialog;
    QPointer<Navigator> navigator = m_navigator;
    route.build = [navigator, build = std::move(build)] {
        // the popup closes itself by identity: whatever opened above it stays
        auto self = std::make_shared<QPointer<QWidget>>();
        QWidget* widget = build([navigator, self] {
            if (navigator && *self)
                navigator->remove(*self);
        });
        *self = widget;
        return widget;
    };
    m_navigator->push(std::move(route));
}

void PopupService::showSingleButtonPopup(const QString& title, const QString& description, PopupAction action,
                                         PopupAction gone)
{
    // A local copy, so that the [=] below captures the colour and not `this`.
    const QColor primary = m_primary;
    open(kSingleRoute, [=](std::function<void()> close) -> QWidget* {
        // the wrapper and the button answer once between them
        auto* button = new PopupButton(QStringLiteral("OK"), {}, {}, primary);
        auto* dialog = new AlertDialog(popupTitle(title), popupDescription(description, 0), {button});
        auto* wrapper = new focus_handler::FocusHandlerWrapper(dialog, close, action);
        // The button has no action or close of its own, so a click takes the wrapper's Escape
        // path, which holds both.
        QObject::connect(button, &QAbstractButton::clicked, wrapper, [wrapper] { wrapper->handleEscape(); });
        // Tied to the wrapper alone, so `gone` is still told if the service has ended by then.
        if (gone)
            QObject::connect(wrapper, &QObject::destroyed, [gone] { gone(); });
        return wrapper;
    });
}

void PopupService::showDoubleButtonPopup(const QString& title, const QString& description,
                                         const QString& positiveLabel, PopupAction positiveAction,
                                         const QString& negativeLabel, PopupAction negativeAction)
{
    const QColor primary = m_primary;
    open(kDoubleRoute, [=](std::function<void()> close) -> QWidget* {
        auto* negative = new PopupButton(negativeLabel, negativeAction, close, primary);
        auto* positive = new PopupButton(positiveLabel, positiveAction, close, primary);
        auto* dialog = new AlertDialog(popupTitle(title), popupDescription(description, 8), {negative, positive});
        // The popup gets the negative button because Escape clicks it: Escape closes the popup and
        // runs the negative action.
        return new DoubleButtonPopup(dialog, negative);
    });
}

void PopupService::showTripleButtonPopup(const QString& title, const QString& description,
                                         const QString& positiveLabel, PopupAction positiveAction,
                                         const QString& negativeLabel, PopupAction negativeAction,
                                         const QString& thirdLabel, PopupAction thirdAction)
{
    const QColor primary = m_primary;
    // The close callback is left unnamed and the buttons get an empty one, so a button whose
    // action is empty does nothing when clicked.
    open(kTripleRoute, [=](std::function<void()>) -> QWidget* {
        QList<PopupButton*> buttons{new PopupButton(negativeLabel, negativeAction, {}, primary),
                                    new PopupButton(positiveLabel, positiveAction, {}, primary)};
        // A third button also changes the layout: AlertDialog stacks three buttons one per row,
        // while two share a row if their labels fit.
        if (!thirdLabel.isEmpty())
            buttons.append(new PopupButton(thirdLabel, thirdAction, {}, primary));
        return new TripleButtonPopup(new AlertDialog(popupTitle(title), popupDescription(description, 8), buttons));
    });
}

void PopupService::listenTo(PopupBloc& bloc, const QObject* context)
{
    // The callback keeps a plain `this`, so the service must outlive the subscription.
    bloc::listen(bloc, context, [this](const PopupState& state) {
        std::visit(
            [this](const auto& s) {
                using S = std::decay_t<decltype(s)>;
                // PopupInitial matches no branch, so the starting state opens nothing.
                if constexpr (std::is_same_v<S, ShowSingleButtonPopup>)
                    showSingleButtonPopup(s.title, s.description, s.action, s.gone);
                else if constexpr (std::is_same_v<S, ShowDoubleButtonPopup>)
                    showDoubleButtonPopup(s.title, s.description, s.positiveLabel, s.positiveAction, s.negativeLabel,
                                          s.negativeAction);
                else if constexpr (std::is_same_v<S, ShowTripleButtonPopup>)
                    showTripleButtonPopup(s.title, s.description, s.positiveLabel, s.positiveAction, s.negativeLabel,
                                          s.negativeAction, s.thirdLabel, s.thirdAction);
            },
            state.kind);
    });
}

} // namespace app
