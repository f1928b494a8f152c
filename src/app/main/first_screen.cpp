#include "app/main/first_screen.h"

#include "app/generated/qt/qs.h"

namespace app {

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
    return {QS::current().activationMessages_labelError(), QString::fromStdString(failure.message), std::move(retry)};
}

} // namespace app
