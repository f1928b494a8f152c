#include "app/main/app_root.h"
#include "app/main/application_font.h"
#include "app/main/display_on_request.h"
#include "app/main/router_login_prompt.h"
#include "app/startup/start_up.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane Authenticator"));
    const QString assetRoot = QCoreApplication::applicationDirPath();
    app::installApplicationFont(assetRoot + QStringLiteral("/assets/fonts"));

    // The route stack exists from the locator's set-up on; the root's window adopts it.
    auto* navigator = new app::Navigator;
    app::StartUpOptions options;
    options.assetRoot = assetRoot.toStdString();
    options.registerRouter = [navigator](app::ServiceLocator& locator) {
        auto router = std::make_shared<app::AppRouter>(*navigator);
        locator.registerSingleton<app::AppRouter>(router);
        locator.registerSingleton<app::LoginPromptNavigator>(std::make_shared<app::RouterLoginPrompt>(*router));
    };
    options.keepDisplayOn = &app::requestDisplayOn;
    return app::runApplication(std::move(options), [assetRoot](app::ServiceLocator& locator) {
        return std::make_unique<app::AppRoot>(locator, assetRoot);
    });
}
