/*
 * Handles the dashboard's code entry, the sending of a login transaction and the logout. Entry
 * events change a copy of the state and emit it; the other two start coroutines that show the
 * overlay, await a service, hide the overlay and then either open the next screen through a
 * callback or show an error popup. A thrown error is treated like a refusal, so the overlay ends
 * in that case too.
 */
#include "app/features/dashboard/dashboard_bloc.h"

#include "app/generated/qt/qs.h"
#include "pym_ui/pym_pin_code_field.h"

#include <QPointer>

namespace dashboard {

DashboardBloc::DashboardBloc(DashboardServices services, const QString& userId, QObject* parent)
    : Bloc(DashboardState{QString(), false, userId}, parent)
    , m_services(std::move(services))
{
}

void DashboardBloc::onEvent(DashboardEvent event)
{
    DashboardState next = state();
    if (auto* e = std::get_if<UpdatePinEvent>(&event)) {
        next.pin = e->text;
    } else if (std::holds_alternative<ClearPinEvent>(event)) {
        // Empties the stored entry and raises the flag together; the flag stays up until
        // ResetPinStateEvent.
        next.pin.clear();
        next.clearPin = true;
    } else if (std::holds_alternative<ResetPinStateEvent>(event)) {
        next.clearPin = false;
    } else if (auto* e = std::get_if<SendLoginTransactionEvent>(&event)) {
        // send() takes the code by value, so the coroutine keeps its own copy after this event is
        // gone.
        spawn(send(e->code));
        return;
    } else {
        // The one event left is the logout; like the sending, it emits no state of its own here.
        spawn(logout());
        return;
    }
    emit_(std::move(next));
}

void DashboardBloc::failurePopup(const QString& message)
{
    if (m_services.popups)
        m_services.popups->add(
            app::ShowSingleButtonPopupEvent{app::QS::current().activationMessages_labelError(), message, {}});
}

bloc::Handler<void> DashboardBloc::send(QString code)
{
    const app::QS texts = app::QS::current();
    if (m_services.loading)
        m_services.loading->add(app::ShowLoadingIndicatorEvent{texts.transactionSupportScreen_dialogProgessTextTransactionId(),
                                                               texts.loadingStatus_labelInProgress()});
    // Becomes true only through an answer from the service.
    bool accepted = false;
    try {
        const bool answer = co_await m_services.sendLoginTransaction(code.toStdString());
        accepted = answer;
    } catch (...) {
        accepted = false; // no answer is no acceptance
    }
    // The entry is emptied whatever the answer, so a refused code has to be entered anew.
    add(ClearPinEvent{});
    if (m_services.loading)
        m_services.loading->add(app::HideLoadingIndicatorEvent{});
    if (accepted) {
        // The callback also receives this bloc, next to the success message.
        if (m_services.openStatus)
            m_services.openStatus(texts.transactionSupportScreen_msgTransactionIdSentSuccess(), this);
        co_return;
    }
    failurePopup(texts.transactionSupportScreen_msgWrongTransactionId());
}

// Has three endings: a failure shows a popup and opens no screen, a success without remaining
// users opens the activation, and a success with remaining users opens the login with them.
bloc::Handler<void> DashboardBloc::logout()
{
    const app::QS texts = app::QS::current();
    if (m_services.loading)
        m_services.loading->add(
            app::ShowLoadingIndicatorEvent{texts.settingsScreen_settingsLogout(), texts.loadingStatus_labelInProgress()});
    // Filled only by a successful answer; a thrown error and an unsuccessful answer both leave it
    // empty.
    std::optional<authentication::LogoutResultEntity> result;
    try {
        // a version file without the keys the logout needs raises here: a failed logout,
        // not an overlay that never ends
        authentication::LogoutParams params{m_services.versionConfig ? m_services.versionConfig()
                                                                     : authentication::AppVersionConfig{}};
        authentication::LogoutResult answer = co_await m_services.logout(params);
        if (answer.isSuccess())
            result = answer.value();
    } catch (...) {
        result.reset();
    }
    // Hidden before the outcome is looked at, so each ending below starts without the overlay.
    if (m_services.loading)
        m_services.loading->add(app::HideLoadingIndicatorEvent{});
    // The empty result is tested first, as reading the status of an empty optional is undefined.
    if (!result || result->status != authentication::StatusType::ok) {
        if (m_services.cancelEvent)
            m_services.cancelEvent();
        failurePopup(texts.activationMessages_somethingWentWrongRestart());
        co_return;
    }
    // With nobody left to log in, the app has to begin again with the activation.
    if (result->users.empty()) {
        if (m_services.openActivation)
            m_services.openActivation();
        co_return;
    }
    // Two remaining users give a list of two in the same order, each a shared read-only object
    // with user and tenant id and an empty third member.
    std::vector<app::UserDetailsPtr> users;
    for (const authentication::UserIdentifier& user : result->users)
        users.push_back(std::make_shared<const app::UserDetails>(app::UserDetails{user.userId, user.tenantId, {}}));
    // The list is moved out, so it must not be used after this call.
    if (m_services.openLogin)
        m_services.openLogin(std::move(users));
}

QString pastedCode(const QString& clipboardText)
{
    // Looks at no more than the first kCodeLength characters of the clipboard, however long it is,
    // and passes them through the code field's own accepted().
    return pym_ui::PymPinCodeField::accepted(clipboardText.left(DashboardBloc::kCodeLength).trimmed());
}

} // namespace dashboard
