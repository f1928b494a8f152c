#pragma once

namespace webview_flow {

// Call before the QApplication is made. Chromium logs only fatal errors; its sandbox cannot
// run for the root user, so only then is it switched off (with the GPU, which headless
// machines lack). An explicit QTWEBENGINE_CHROMIUM_FLAGS setting is left as it is. Returns
// whether the flags were set. The web engine's start-up description (qt.webenginecontext)
// is off unless QT_LOGGING_RULES asks for it.
bool prepareWebEngineEnvironment();

} // namespace webview_flow
