#include "app/main/authenticator.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane Authenticator"));
    return app::runAuthenticator(QCoreApplication::applicationDirPath());
}
