#pragma once

#include <QUrl>

namespace pym_ui {

// True for the only addresses the application hands to the user's browser: https with a host.
[[nodiscard]] bool isBrowserAddress(const QUrl& url);

// The one way the application opens an address in the user's browser; every "open in
// browser" goes through here. Addresses come from configuration and from servers, so
// anything but https is refused: the desktop would hand file:, smb: or a custom scheme to
// whatever program claims it, and plain http can be rewritten on the way. Returns whether
// the browser was asked to open it.
bool openInBrowser(const QUrl& url);

} // namespace pym_ui
