#pragma once

#include "app/features/update/update_bloc.h"
#include "app/init/app_init_states.h"
#include "app/route/navigator.h"
#include "sdk_handler/event_stream.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <string_view>

class QNetworkAccessManager;
class QWidget;

namespace jov {
class SdkHandlerJovSdk;
class TransactionListener;
}
namespace network_connectivity_handler {
class NetworkConnectivityBloc;
class NetworkConnectivityHandler;
class NetworkDisconnectedView;
}
namespace bloc {
class Clock;
}
namespace sdk_handler {
class JovEventListener;
}
namespace time_out {
class TimeOutBloc;
class TimeOutListener;
}

namespace app {

class AppInitBloc;
class AppRouter;
class ServiceLocator;

// The cross-cutting parts of the root that sit between the window and the pages: the
// inactivity time-out and its listener, the transaction listener (which pauses the time-out
// while a transaction waits), the connectivity handling and the update holder. Made by the
// root once the locator is set up; lives as long as the root.
class AppShell final : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        ServiceLocator& locator;
        AppRouter& router;
        AppInitBloc& appInit;
        PopupBloc& popups;
        LoadingIndicatorBloc& loading;
        QWidget& root;
        bloc::Clock* clock = nullptr; // none: the locator's clock (tests give a manual one)
    };

    explicit AppShell(Parts parts);
    ~AppShell() override;

    // A login dialogue is under way: the login or set-new-PIN page is on the stack.
    [[nodiscard]] bool isUserLoggedIn() const;
    [[nodiscard]] bool isDashboardOpen() const;
    // Closes pages from the top down to the signed-in page of whichever mode runs.
    void navigateToDashboard();
    [[nodiscard]] static QString noNetworkErrorTitle(const QString& routeName);
    // How a transaction panel is shown for the configured "jovType" (its widget is set by
    // the caller): a bottom sheet for exactly "bottomsheet", a dialog for any other value.
    [[nodiscard]] static Route transactionPanelRoute(const QString& jovType);

    [[nodiscard]] time_out::TimeOutBloc& timeOut() { return *m_timeOut; }
    // Made with the shell; the locator hands out the same object.
    [[nodiscard]] UpdateBloc& updateBloc();

private:
    void onTimeout();
    void onAppInitState(const AppInitState& state);
    void showNoNetworkPopup(std::function<void()> closed);
    void showDisconnectedView(bool visible);
    void buildTransactionListener();
    std::shared_ptr<UpdateBloc> makeUpdateBloc();

    Parts m_parts;
    std::unique_ptr<time_out::TimeOutBloc> m_timeOut;
    std::unique_ptr<time_out::TimeOutListener> m_timeOutListener;
    std::unique_ptr<sdk_handler::JovEventListener> m_transactionEvents;
    std::unique_ptr<jov::SdkHandlerJovSdk> m_jovSdk;
    std::unique_ptr<jov::TransactionListener> m_transactions;
    std::unique_ptr<network_connectivity_handler::NetworkConnectivityBloc> m_connectivity;
    std::unique_ptr<network_connectivity_handler::NetworkConnectivityHandler> m_connectivityHandler;
    QPointer<network_connectivity_handler::NetworkDisconnectedView> m_disconnectedView;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<app_update::UpdateDownloader> m_downloader;
    app_update::QProcessStarter m_starter;
    std::weak_ptr<UpdateBloc> m_update;
    // The time-out signed the user out: the page the restart leads to says why.
    bool m_signedOutByTimeOut = false;
};

} // namespace app
