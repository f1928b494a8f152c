#pragma once

#include "app/core/config/zr_config.h"
#include "app/main/modes/root_context.h"

namespace app {

// The ways a user signs in; the configuration chooses one for the whole run.
enum class SignInMode
{
    pin,          // back end "zelmor": activation code and PIN, with the branded bank-login flow where configured
    token,        // back end "zelmor" with "useTokenBasedLogin": activation and login in the embedded web view
    serverDriven, // back end "quorrin": the identity server's forms on the home page
};

// The mode of `zr`, by the same rule that chooses the authentication use cases at start-up.
// Throws common::StateError for a back end other than "zelmor" or "quorrin" (the
// configuration's reader refuses those first).
[[nodiscard]] SignInMode signInMode(const ZrConfig& zr);

// Registers the pages of the configured sign-in mode with the router, after checking once
// that every service they look up is in the locator. Throws common::StateError naming the
// mode and each missing service. The shell's own pages (splash, welcome) are registered by
// the root itself.
void registerSignInModes(const RootContext& context);

} // namespace app
