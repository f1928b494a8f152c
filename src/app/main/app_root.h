#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "app/init/app_init_bloc.h"
#include "app/main/modes/root_context.h"
#include "app/route/app_router.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace app_size {
class AppSizeWrapper;
}
namespace bloc {
class Clock;
}
namespace tray_icon {
class TrayWrapper;
}

namespace app {

class AppLinksServices;
class AppShell;
class LoadingIndicatorService;
class PopupService;
class ServiceLocator;
class StorageService;
class UrlOpener;

// The application's window and root: it holds the route stack, the cross-cutting popup,
// overlay and start state holders and their listeners, the shell, the window size and tray,
// and chooses the first screen from the start state. Built once, after the locator's set-up.
// The pages of the configured sign-in mode register with the router here (modes/).
class AppRoot : public QWidget
{
    Q_OBJECT

public:
    // `assetRoot` is the folder of the executable's plain assets (icon, fonts). `shellClock`
    // is the shell's clock (none: the locator's; tests give a manual one). Throws
    // common::StateError when the sign-in mode lacks a service it needs.
    AppRoot(ServiceLocator& locator, const QString& assetRoot, bloc::Clock* shellClock = nullptr,
            QWidget* parent = nullptr);
    ~AppRoot() override;

    [[nodiscard]] AppRouter& router() const { return *m_router; }
    [[nodiscard]] PopupBloc& popups() { return m_popups; }
    [[nodiscard]] LoadingIndicatorBloc& loading() { return m_loading; }
    [[nodiscard]] AppInitBloc& appInit() const { return *m_appInit; }
    [[nodiscard]] AppShell& shell() const { return *m_shell; }

    // The first-screen rules, run for every new start state.
    void handleAppInitState(const AppInitState& state);

protected:
    bool event(QEvent* event) override;

private:
    void registerShellPages();
    void onGetStarted();

    ServiceLocator& m_locator;
    std::shared_ptr<AppRouter> m_router;
    std::shared_ptr<AppInitBloc> m_appInit;
    PopupBloc m_popups;
    LoadingIndicatorBloc m_loading;
    std::unique_ptr<PopupService> m_popupService;
    std::unique_ptr<LoadingIndicatorService> m_loadingService;
    std::unique_ptr<UrlOpener> m_urlOpener;
    std::unique_ptr<AppLinksServices> m_links;
    AppShell* m_shell = nullptr; // a child of the root
    app_size::AppSizeWrapper* m_size = nullptr;
    tray_icon::TrayWrapper* m_tray = nullptr;
    QString m_assetRoot;
    bool m_iconsShown = false;
};

} // namespace app
