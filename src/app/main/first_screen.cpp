#include "app/main/first_screen.h"

#include "app/generated/qt/qs.h"

#include <QLoggingCategory>

namespace app {

namespace {

Q_LOGGING_CATEGORY(lcStart, "corvane.app.start", QtInfoMsg)

} // namespace

FirstScreen chooseFirstScreen(const AppInitState& state, bool serverDriven, bool loginUnderWay)
{
    if (std::holds_alternative<AppSdkInitFailed>(state))
        return FirstScreen::startFailed;
    const bool login = std::holds_alternative<LoginRequired>(state);
    const bool activation = std::holds_alternative<ActivationRequired>(state);
    if (!login && !activation)
        return FirstScreen::unchanged;
    if (serverDriven)
        return FirstScreen::home; // its page shows the right view for either state
    if (login)
        return FirstScreen::login;
    return loginUnderWay ? FirstScreen::activation : FirstScreen::welcome;
}

ShowSingleButtonPopupEvent startFailedPopup(const AppSdkInitFailed& failure, PopupAction retry)
{
    // The error's text names files and keys of the configuration: the log keeps it, the user
    // reads what to do.
    qCWarning(lcStart).noquote() << "The SDK start failed:" << QString::fromStdString(failure.message);
    const QS texts = QS::current();
    return {texts.activationMessages_labelError(), texts.loginError_errorAppUninitialized(), std::move(retry)};
}

AppInitEvent retryOf(const AppSdkInitFailed& failure)
{
    if (failure.restart)
        return RestartAppSdk{};
    return InitAppSdk{};
}

} // namespace app
