#include "webview_flow/page/web_engine_environment.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

#include <unistd.h>

namespace webview_flow {

bool prepareWebEngineEnvironment()
{
    // the web engine's description of its graphics set-up at every start is for who asks
    // for it (QT_LOGGING_RULES="qt.webenginecontext.info=true" wins over this rule)
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        return false;
    // Chromium's own log lines (such as the dump of a certificate chain it cannot verify by
    // itself, which the page's certificate check then decides on) stay off the terminal:
    // what the flow needs to say goes through the logging categories.
    QByteArray flags = QByteArrayLiteral("--log-level=3");
    if (geteuid() == 0)
        flags.prepend(QByteArrayLiteral("--no-sandbox --disable-gpu "));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    return true;
}

} // namespace webview_flow
