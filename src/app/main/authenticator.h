#pragma once

#include <QString>

#include <functional>

namespace app {

class AppRoot;

// The whole application after the QApplication exists: the font, the locator's set-up,
// the root window, the event loop. `assetRoot` is the executable's folder. `onRootBuilt`
// (optional) sees the root once it exists, before the event loop runs.
int runAuthenticator(const QString& assetRoot, std::function<void(AppRoot&)> onRootBuilt = {});

} // namespace app
