#pragma once

#include "app/main/app_root.h"

namespace app {

// Registers the home page of the server-driven back end (routes::kHome): the sign-in
// screen, welcome view and dashboard in one page that follows the start state.
void registerHomePages(const RootContext& context);

} // namespace app
