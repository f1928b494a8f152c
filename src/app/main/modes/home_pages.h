#pragma once

#include "app/generated/qt/qs.h"
#include "app/main/modes/root_context.h"
#include "headless_v2/src/domain/cubit/headless_v2_state.h"
#include "menu/menu_bottom_sheet.h"

namespace app {

// Registers the home page of the server-driven back end (routes::kHome): the sign-in
// screen, welcome view and dashboard in one page that follows the start state. Throws
// common::StateError naming every service the page needs that is not in the locator (the
// shell's holders among them).
void registerHomePages(const RootContext& context);

// The server-driven flow's texts on its pages and popups, in the language of `texts`.
[[nodiscard]] headless_v2::TextConfigModel headlessTexts(const QS& texts);
// The menu sheet's texts, in the language of `texts`.
[[nodiscard]] menu::TextConfigModel menuTexts(const QS& texts);

} // namespace app
