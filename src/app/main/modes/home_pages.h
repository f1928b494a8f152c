#pragma once

#include "app/main/modes/root_context.h"

namespace app {

// Registers the home page of the server-driven back end (routes::kHome): the sign-in
// screen, welcome view and dashboard in one page that follows the start state. Throws
// common::StateError naming every service the page needs that is not in the locator (the
// shell's holders among them).
void registerHomePages(const RootContext& context);

} // namespace app
