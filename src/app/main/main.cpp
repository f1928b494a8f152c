#include "app/main/authenticator.h"

#include "webview_flow/page/web_engine_environment.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // the token mode's web view needs both before the application object exists
    webview_flow::prepareWebEngineEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane Authenticator"));
    return app::runAuthenticator(QCoreApplication::applicationDirPath());
}
