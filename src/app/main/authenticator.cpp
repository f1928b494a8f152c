#include "app/main/authenticator.h"

#include "app/main/app_root.h"
#include "app/main/application_font.h"
#include "app/main/display_on_request.h"
#include "app/main/router_login_prompt.h"
#include "app/startup/start_up.h"
#include "pym_ui/press_guard.h"

namespace app {

int runAuthenticator(const QString& assetRoot, std::function<void(AppRoot&)> onRootBuilt)
{
    installApplicationFont(assetRoot + QStringLiteral("/assets/fonts"));
    // for the whole run: no control that has just appeared takes a press meant for what was there
    const pym_ui::PressGuard pressGuard;

    // The route stack exists from the locator's set-up on; the root's window adopts it.
    auto* navigator = new Navigator;
    StartUpOptions options;
    options.assetRoot = assetRoot.toStdString();
    options.registerRouter = [navigator](ServiceLocator& locator) {
        auto router = std::make_shared<AppRouter>(*navigator);
        locator.registerSingleton<AppRouter>(router);
        locator.registerSingleton<LoginPromptNavigator>(std::make_shared<RouterLoginPrompt>(*router));
    };
    options.keepDisplayOn = &requestDisplayOn;
    return runApplication(std::move(options), [assetRoot, onRootBuilt](ServiceLocator& locator) {
        auto root = std::make_unique<AppRoot>(locator, assetRoot); // with its shell
        if (onRootBuilt)
            onRootBuilt(*root);
        return root;
    });
}

} // namespace app
