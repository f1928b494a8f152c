#pragma once

#include "app/main/app_root.h"

namespace app {

// Registers the pages of the PIN sign-in mode (activation, new PIN, login, dashboard and
// the pages around them) with the router.
void registerPinPages(const RootContext& context);

} // namespace app
