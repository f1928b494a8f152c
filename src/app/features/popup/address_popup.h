#pragma once

#include <QString>

namespace app {

class PopupBloc;

// Offers an address that no browser could be started for: the popup shows it whole, and its
// first button copies it to the clipboard.
void showAddressToCopy(PopupBloc& popups, const QString& address);

} // namespace app
