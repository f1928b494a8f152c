#pragma once

#include "app/main/modes/root_context.h"

namespace app {

// Registers the pages of the PIN sign-in mode (activation, new PIN, login, dashboard and
// the pages around them) with the router. Throws common::StateError naming every service
// the pages need that is not in the locator (the shell's holders among them).
void registerPinPages(const RootContext& context);

} // namespace app
