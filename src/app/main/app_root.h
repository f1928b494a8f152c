#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "app/init/app_init_bloc.h"
#include "app/route/app_router.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace app_size {
class AppSizeWrapper;
}
namespace tray_icon {
class TrayWrapper;
}

namespace app {

class AppLinksServices;
class LoadingIndicatorService;
class PopupService;
class ServiceLocator;
class StorageService;
class UrlOpener;

// What the pages of every feature get from the root when they register with the router.
struct RootContext
{
    ServiceLocator& locator;
    AppRouter& router;
    AppInitBloc& appInit;
    PopupBloc& popups;
    LoadingIndicatorBloc& loading;
    const StorageService& storage;
};

// Each feature's pages register with the router here (feature_pages.cpp), one line per
// feature, so that the root needs no edit when a page is added.
void registerFeaturePages(const RootContext& context);

// The application's window and root: it holds the route stack, the cross-cutting popup,
// overlay and start state holders and their listeners, the window size and tray, and
// chooses the first screen from the start state. Built once, after the locator's set-up.
class AppRoot : public QWidget
{
    Q_OBJECT

public:
    // `assetRoot` is the folder of the executable's plain assets (icon, fonts).
    AppRoot(ServiceLocator& locator, const QString& assetRoot, QWidget* parent = nullptr);
    ~AppRoot() override;

    [[nodiscard]] AppRouter& router() const { return *m_router; }
    [[nodiscard]] PopupBloc& popups() { return m_popups; }
    [[nodiscard]] LoadingIndicatorBloc& loading() { return m_loading; }
    [[nodiscard]] AppInitBloc& appInit() const { return *m_appInit; }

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
    app_size::AppSizeWrapper* m_size = nullptr;
    tray_icon::TrayWrapper* m_tray = nullptr;
    QString m_assetRoot;
    bool m_iconsShown = false;
};

} // namespace app
