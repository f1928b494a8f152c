#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace pym_ui {

// Asks the desktop to open an address. Returns false when the request could not be made at
// all; otherwise `failed` runs later, at most once, if the desktop reports that nothing could
// open the address.
using DesktopOpener = std::function<bool(const QUrl& url, std::function<void()> failed)>;

// Runs `program` with the address as its one argument and reads its exit status: a program
// that cannot be started, ends with another status than 0 or crashes did not open it; one
// that is still running has handed the address to a browser that runs in its place (the
// generic desktop's `xdg-open` waits for the browser it starts). The program's own output
// is dropped; the outcome is logged under "corvane.ui.browser".
[[nodiscard]] DesktopOpener programOpener(const QString& program);

// The desktop's opener on this system: the freedesktop `xdg-open` when it is on the path,
// run through programOpener, because Qt's own opener starts it detached and reports success
// even when it finds no browser; without it and without a BROWSER setting, none (the
// address is not opened); elsewhere QDesktopServices, whose answer covers only its own start.
[[nodiscard]] DesktopOpener systemOpener();

// The opener openInBrowser uses (tests put their own); an empty one restores the system's.
void setDesktopOpener(DesktopOpener opener);

// True for the only addresses the application hands to the user's browser: https with a host.
[[nodiscard]] bool isBrowserAddress(const QUrl& url);

// The one way the application opens an address in the user's browser; every "open in
// browser" goes through here. Addresses come from configuration and from servers, so
// anything but https is refused: the desktop would hand file:, smb: or a custom scheme to
// whatever program claims it, and plain http can be rewritten on the way. Returns whether
// the browser was asked to open it. For an address that was not refused, `notOpened` runs
// (at once or later, from the event loop) when no browser could be started for it, so that
// the user can be offered the address; it must stay callable until then.
bool openInBrowser(const QUrl& url, std::function<void()> notOpened = {});

} // namespace pym_ui
