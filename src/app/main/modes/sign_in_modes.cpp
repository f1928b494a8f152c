/*
 * Turns the configured back end into one sign-in mode and registers the pages of that mode alone.
 * signInMode holds the rule and registerSignInModes acts on its answer, so a further mode needs a
 * branch in both.
 */
#include "app/main/modes/sign_in_modes.h"

#include "app/main/modes/home_pages.h"
#include "app/main/modes/pin_pages.h"
#include "app/main/modes/tarsel_pages.h"
#include "app/main/modes/webview_pages.h"
#include "common/errors.h"

namespace app {

SignInMode signInMode(const ZrConfig& zr)
{
    const auto backend = zr.backend();
    // The token flag is read for this back end only; with "quorrin" it changes nothing.
    if (backend == ServerBackend::zelmor)
        return zr.useTokenBasedLogin ? SignInMode::token : SignInMode::pin;
    if (backend == ServerBackend::quorrin)
        return SignInMode::serverDriven;
    throw common::StateError("No sign-in mode for the back end \"" + zr.ovtServerBackend + "\"");
}

void registerSignInModes(const RootContext& context)
{
    switch (signInMode(ZrConfig::instance())) {
    case SignInMode::pin:
        registerPinPages(context);
        registerTarselPages(context);
        break;
    case SignInMode::token:
        registerWebviewPages(context);
        break;
    case SignInMode::serverDriven:
        registerHomePages(context);
        break;
    }
}

} // namespace app
