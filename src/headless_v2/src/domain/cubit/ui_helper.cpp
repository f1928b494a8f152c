/*
 * Turns a button's action into the function that its press runs. The switch picks or builds that
 * function, and the flow itself is not touched until the press. The built functions reach the
 * holder through a guarded pointer, so they may outlive it, while an empty function tells the
 * caller that there is nothing to press.
 */
#include "headless_v2/src/domain/cubit/ui_helper.h"

#include "headless_v2/src/domain/cubit/headless_v2_cubit.h"

#include <QDebug>
#include <QPointer>

#include <QLoggingCategory>

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.headless_v2.debug=true")
Q_LOGGING_CATEGORY(lcForms, "corvane.headless_v2", QtInfoMsg)
} // namespace

namespace headless_v2::UiHelper {

std::function<void()> onTapForAction(const ButtonModel& button, std::function<void()> onPop, HeadlessV2Cubit* cubit,
                                     const FormFieldModel* fieldData)
{
    // QPointer turns null when the holder is destroyed, so a later press does nothing instead of
    // calling a dead object.
    QPointer<HeadlessV2Cubit> holder(cubit);
    const auto withHolder = [holder](auto run) {
        return [holder, run] {
            if (holder)
                run(*holder);
        };
    };
    // The texts are taken out now, because the press may come after the field behind fieldData is
    // gone.
    std::optional<std::string> title;
    std::optional<std::string> message;
    if (fieldData) {
        title = fieldData->name ? fieldData->name->getLocaleName() : std::nullopt;
        message = fieldData->placeholder ? fieldData->placeholder->getLocaleName() : std::nullopt;
    }
    switch (button.action) {
    case ButtonAction::ok:
    case ButtonAction::retry:
        // Handed on as it is, so an empty onPop leaves the button without an action.
        return onPop;
    case ButtonAction::submit:
        return withHolder([](HeadlessV2Cubit& c) { c.start(c.validateAndSubmit(c.state().formFields, c.state().forms)); });
    case ButtonAction::exit:
        // An empty result disables the button, whereas withHolder would give one that can be
        // pressed but does nothing.
        if (!cubit)
            return {};
        return withHolder([](HeadlessV2Cubit& c) { c.exitFlow(); });
    case ButtonAction::openEmail:
        return withHolder([](HeadlessV2Cubit& c) { c.exitFlow(); });
    case ButtonAction::resendEmail:
        return [holder, onPop] {
            // Only the resend depends on the holder; onPop runs after it, and also when the holder
            // is gone.
            if (holder)
                holder->resendEmail();
            if (onPop)
                onPop();
        };
    case ButtonAction::registration:
    case ButtonAction::forgotPassword:
    case ButtonAction::changePassword:
    case ButtonAction::biometricAppLock:
        return [action = button.action] { qCDebug(lcForms).noquote() << "Not implemented:" << toString(action).c_str(); };
    case ButtonAction::login:
        return withHolder([](HeadlessV2Cubit& c) { c.replaceWithFlow(JsonFormScope::login); });
    case ButtonAction::subsequentLogin:
        return withHolder([](HeadlessV2Cubit& c) { c.onSubsequentLogin(); });
    case ButtonAction::reloadFlow:
        return withHolder([](HeadlessV2Cubit& c) { c.replaceWithFlow(c.scope()); });
    case ButtonAction::logout:
        return withHolder([](HeadlessV2Cubit& c) { c.logout(); });
    case ButtonAction::removeAccount:
        if (!cubit)
            return {};
        return withHolder([](HeadlessV2Cubit& c) { c.triggerRemoveAccount(); });
    case ButtonAction::showPopup:
        return withHolder([title, message](HeadlessV2Cubit& c) { c.showPopup(message, title); });
    case ButtonAction::showPopupAndSubmit:
        return withHolder([title, message](HeadlessV2Cubit& c) { c.showPopup(message, title, true); });
    case ButtonAction::forgotPin:
        return withHolder([](HeadlessV2Cubit& c) { c.replaceWithFlow(JsonFormScope::forgotPin); });
    }
    return {};
}

PopupButton toButtonWidget(const ButtonModel& button, std::function<void()> onPop)
{
    // No holder is passed, so ok and retry still run onPop, while exit and removeAccount come out
    // empty.
    return PopupButton{button.text.getLocaleName().value_or(""), onTapForAction(button, std::move(onPop)), true};
}

} // namespace headless_v2::UiHelper
