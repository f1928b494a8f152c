#pragma once

#include "app/features/popup/popup_bloc.h"
#include "app/init/app_init_events.h"
#include "app/init/app_init_states.h"

namespace app {

// Where a new start state leads (the first-screen rules).
enum class FirstScreen
{
    unchanged,   // still starting, never started, or signed in: the current page stays
    startFailed, // the start failed or could not be tried: a popup with the way back
    home,        // the server-driven home page, alone on the stack
    login,       // the login page with the state's users, alone on the stack
    activation,  // the activation page (a login dialogue was under way), alone on the stack
    welcome,     // the welcome page, alone on the stack
};

// `serverDriven`: the back end is "quorrin"; `loginUnderWay`: the login or the set-new-PIN
// page is on the stack.
[[nodiscard]] FirstScreen chooseFirstScreen(const AppInitState& state, bool serverDriven, bool loginUnderWay);

// The popup of a start that failed; its button runs `retry`.
[[nodiscard]] ShowSingleButtonPopupEvent startFailedPopup(const AppSdkInitFailed& failure, PopupAction retry);

// What the failed start's way back asks for: the same again (a start, or a restart).
[[nodiscard]] AppInitEvent retryOf(const AppSdkInitFailed& failure);

} // namespace app
