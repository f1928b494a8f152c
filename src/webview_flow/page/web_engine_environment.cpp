#include "webview_flow/page/web_engine_environment.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

namespace webview_flow {

bool prepareWebEngineEnvironment()
{
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        return false;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--no-sandbox --disable-gpu"));
    return true;
}

} // namespace webview_flow
