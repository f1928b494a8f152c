#pragma once

namespace app {

// Asks the desktop to keep the display on while the application runs, through the
// freedesktop screen-saver inhibit call on the session bus; without a session bus or that
// service it does nothing. Asked once, never withdrawn: the inhibition ends with the process.
void requestDisplayOn();

} // namespace app
