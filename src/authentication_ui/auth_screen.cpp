#include "authentication_ui/auth_screen.h"

#include "pym_ui/pym_message_popup.h"

#include <QVBoxLayout>

namespace authentication_ui {

AuthScreen::AuthScreen(Inputs inputs, bloc::Clock& clock, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    headless_v2::HeadlessV2Screen::Inputs screen;
    screen.config = m_inputs.config;
    screen.scope = m_inputs.scope;
    screen.onSuccess = [this](headless_v2::JsonFormScope scope, std::optional<std::string>,
                              std::optional<std::string> code) {
        // the access token is not used; the sign-in runs for the flow that ended, whose wait the
        // user leaves with every way back
        bloc::spawn(*this, onSuccess(scope, std::move(code), m_screen->cubit().flowWait()));
    };
    if (m_inputs.removeUserUseCase)
        screen.onRemoveUser = [this] {
            if (!m_removing) // one press, one removal
                bloc::spawn(*this, onRemoveUser());
        };
    screen.onRestart = m_inputs.onRestart;
    screen.service = m_inputs.service;
    screen.textConfig = m_inputs.textConfig;
    screen.requestBytes = m_inputs.requestBytes;
    screen.showMenu = m_inputs.showMenu;
    screen.users = m_inputs.users;
    screen.onSwitchUser = m_inputs.onSwitchUser;
    screen.onAddUser = m_inputs.onAddUser;
    screen.onEditUsers = m_inputs.onEditUsers;
    screen.onBack = m_inputs.onBack;
    if (m_inputs.scope == headless_v2::JsonFormScope::subsequentLogin)
        screen.userIdHeader = m_inputs.email;
    m_screen = new headless_v2::HeadlessV2Screen(std::move(screen), clock, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screen);
}

bloc::Handler<void> AuthScreen::onSuccess(headless_v2::JsonFormScope scope, std::optional<std::string> authCode,
                                          std::stop_token wait)
{
    if (!m_inputs.loginUseCase) {
        loginFailed();
        co_return;
    }
    // a named task: GCC 12 destroys temporaries of an awaited expression twice
    auto signIn = completeSignIn(*m_inputs.loginUseCase, m_inputs.config, scope, std::move(authCode),
                                 m_inputs.tenantId, wait, m_inputs.onDevice);
    const auto result = co_await std::move(signIn);
    if (wait.stop_requested())
        co_return; // the user left the wait: a fresh flow, or another screen, is theirs now
    if (result.isSuccess() && m_screen)
        m_screen->handOver(); // signed in: the host finishes it, and the wait is no longer left
    if (result.isSuccess() && m_inputs.onLoggedIn)
        m_inputs.onLoggedIn(result.value());
    else if (result.isFailure())
        loginFailed();
}

bloc::Handler<void> AuthScreen::onRemoveUser()
{
    m_removing = true;
    auto removal = removeUser(*m_inputs.removeUserUseCase, m_inputs.userId, m_inputs.tenantId);
    const bool removed = co_await std::move(removal);
    m_removing = false; // a refused removal may be asked for again
    if (removed) {
        if (m_inputs.onUserRemoved)
            m_inputs.onUserRemoved();
    } else if (m_inputs.onRemoveFailed) {
        m_inputs.onRemoveFailed(*this, m_inputs.textConfig.removeFailedMessage);
    }
}

void AuthScreen::loginFailed()
{
    // titled, without message or buttons: the keys and clicks that close a message close it
    auto* message = new pym_ui::PymMessagePopup(QString::fromStdString(m_inputs.textConfig.loginFailedTitle), *this);
    message->setObjectName(QStringLiteral("loginFailed"));
    // The identity server's flow has ended: left on screen it would wait for ever, with nothing
    // to send. A fresh flow lets the user sign in again, once the message is closed and not
    // before: a server that ends a fresh flow at once (its session signs the user in again)
    // would otherwise have the SDK asked again and again without a press, a message over each.
    connect(message, &QDialog::finished, this, [this] {
        if (m_screen)
            m_screen->startAfresh();
    });
    message->showCentred();
}

} // namespace authentication_ui
