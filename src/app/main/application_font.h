#pragma once

#include <QString>

namespace app {

// The interface font family: Poppins from the TTF files in `fontFolder` (beside the
// executable), or, when they are missing or unreadable, the desktop's default sans-serif.
// Returns the family that the application uses from now on.
QString installApplicationFont(const QString& fontFolder);

} // namespace app
