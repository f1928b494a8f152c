#include "app/main/app_shell.h"

#include "pym_ui/popup_list.h"

#include "pym_ui/browser_opener.h"

#include "app/core/config/color_config.h"
#include "app/core/config/feature_config.h"
#include "app/core/services/storage_service.h"
#include "app/features/popup/address_popup.h"
#include "app/features/set_new_pin/activation_success_page.h"
#include "app/generated/qt/qs.h"
#include "app/init/app_init_bloc.h"
#include "app/init/sdk_init_service.h"
#include "app/locator/service_locator.h"
#include "app/route/app_router.h"
#include "app/route/route_args.h"
#include "app/utils/color_extension.h"
#include "app/utils/app_links_services.h"
#include "bloc/clock.h"
#include "jov/sdk/sdk_handler_jov_sdk.h"
#include "jov/ui/transaction_listener.h"
#include "jov/utils/transaction_json_parser.h"
#include "network_connectivity_handler/network_connectivity_bloc.h"
#include "network_connectivity_handler/network_connectivity_handler.h"
#include "network_connectivity_handler/network_disconnected_view.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/domain/sdk_handler_repo.h"
#include "sdk_handler/listeners/jov_event_listener.h"
#include "time_out/time_out_bloc.h"
#include "time_out/time_out_listener.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace app {

namespace {

QByteArray picture(ServiceLocator& locator, const char* name)
{
    try {
        return QByteArray::fromStdString(locator.get<StorageService>()->getAssestFromBundle(name));
    } catch (const std::exception&) {
        return {}; // a missing picture leaves its place empty
    }
}

// Keeps the disconnected view over the whole root while it is shown.
class CoverRoot final : public QObject
{
public:
    CoverRoot(QWidget& root, QWidget& cover) : QObject(&cover), m_cover(cover) { root.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_cover.setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QWidget& m_cover;
};

} // namespace

AppShell::AppShell(Parts parts)
    : QObject(&parts.root)
    , m_parts(parts)
{
    ServiceLocator& locator = m_parts.locator;
    if (!m_parts.clock)
        m_parts.clock = locator.get<bloc::Clock>().get(); // the locator keeps it for the whole run
    bloc::Clock& clock = *m_parts.clock;
    auto api = locator.get<sdk_handler::CorvaneApi>();

    m_timeOut = std::make_unique<time_out::TimeOutBloc>(clock);
    m_timeOutListener = std::make_unique<time_out::TimeOutListener>(*m_timeOut, m_parts.root, [this] { onTimeout(); });

    // A transaction waiting for the user pauses the time-out; its end starts it again.
    m_transactionEvents = std::make_unique<sdk_handler::JovEventListener>();
    api->addListener(*m_transactionEvents);
    QPointer<time_out::TimeOutBloc> timeOut(m_timeOut.get());
    m_transactionEvents->jovStream().subscribe(m_timeOut.get(), [timeOut](const sdk_handler::TransactionModel& model) {
        if (timeOut)
            timeOut->onDisplayConfirmationRequest(!model.text.empty(), std::chrono::seconds(model.timeout));
    });
    m_transactionEvents->resultStream().subscribe(m_timeOut.get(), [timeOut](const sdk_handler::TransactionResult&) {
        if (timeOut)
            timeOut->onTransactionEnded();
    });
    buildTransactionListener();
    // The signed-in pages run the time-out and open the transaction holder while they are
    // shown; they find both here. The shell keeps them and outlives the pages (both belong
    // to the root), so the locator's entries own nothing.
    if (!locator.isRegistered<time_out::TimeOutBloc>())
        locator.registerSingleton(std::shared_ptr<time_out::TimeOutBloc>(m_timeOut.get(), [](time_out::TimeOutBloc*) {}));
    if (!locator.isRegistered<jov::JovBloc>())
        locator.registerSingleton(std::shared_ptr<jov::JovBloc>(&m_transactions->holder(), [](jov::JovBloc*) {}));

    // after the root's own listener, which routes to the first screen: the notice comes on top
    bloc::listen(m_parts.appInit, this, [this](const AppInitState& state) { onAppInitState(state); });

    m_connectivity = std::make_unique<network_connectivity_handler::NetworkConnectivityBloc>(api.get());
    network_connectivity_handler::NetworkConnectivityHandler::Hooks hooks;
    hooks.isUserLoggedIn = [this] { return isUserLoggedIn(); };
    hooks.isDashboardOpen = [this] { return isDashboardOpen(); };
    hooks.showPopup = [this](std::function<void()> closed) { showNoNetworkPopup(std::move(closed)); };
    hooks.showDisconnectedView = [this](bool visible) { showDisconnectedView(visible); };
    m_connectivityHandler = std::make_unique<network_connectivity_handler::NetworkConnectivityHandler>(
        *m_connectivity, std::move(hooks));
    // the no-connection view follows the dashboard: a sign-out (by the time-out, or by the
    // view's own way on) takes it away with the dashboard
    connect(&m_parts.router.navigator(), &Navigator::changed, m_connectivityHandler.get(),
            [handler = m_connectivityHandler.get()] { handler->pagesChanged(); });
    // The login and activation pages hand an unreachable server over to it (see above why the
    // entry owns nothing).
    if (!locator.isRegistered<network_connectivity_handler::NetworkConnectivityHandler>())
        locator.registerSingleton(std::shared_ptr<network_connectivity_handler::NetworkConnectivityHandler>(
            m_connectivityHandler.get(), [](network_connectivity_handler::NetworkConnectivityHandler*) {}));

    const auto temporary = QDir::tempPath().toStdString();
    m_network = std::make_unique<QNetworkAccessManager>();
    m_downloader = std::make_unique<app_update::UpdateDownloader>(*m_network, temporary, clock);
    // Made now rather than at the login page's first use, so that runtime errors reported
    // on any page reach the user.
    locator.registerSingleton<UpdateBloc>(makeUpdateBloc());
}

AppShell::~AppShell()
{
    // The update holder refers to the parts made here; it ends with them.
    if (auto update = m_update.lock())
        update->close();
}

bool AppShell::isUserLoggedIn() const
{
    return m_parts.router.isOnStack(routes::kLogin) || m_parts.router.isOnStack(routes::kSetNewPin);
}

bool AppShell::isDashboardOpen() const
{
    return m_parts.router.isOnStack(routes::kDashboard);
}

void AppShell::navigateToDashboard()
{
    m_parts.router.navigator().popUntilNamed(
        {routes::name(routes::kDashboard), routes::name(routes::kHome), routes::name(routes::kWebviewFlow)});
}

Route AppShell::transactionPanelRoute(const QString& jovType)
{
    // the transaction screens' own rule, so that the panel and its entry always agree
    const bool sheet = jov::isBottomSheetMode(jovType);
    Route route;
    route.name = sheet ? QStringLiteral("TransactionSheet") : QStringLiteral("TransactionDialog");
    route.kind = sheet ? EntryKind::bottomSheet : EntryKind::dialog;
    // the sheet lies over black at 60 %; the dialog over the toolkit's usual 54 %
    route.barrierOpacity = sheet ? 0.6 : 0.54;
    return route;
}

QString AppShell::noNetworkErrorTitle(const QString& routeName)
{
    const QS texts = QS::current();
    return routeName == routes::name(routes::kSetNewPin) ? texts.activationMessages_titleActivationFailed()
                                                         : texts.activationMessages_labelError();
}

UpdateBloc& AppShell::updateBloc()
{
    return *m_parts.locator.get<UpdateBloc>();
}

void AppShell::onTimeout()
{
    const QS texts = QS::current();
    m_signedOutByTimeOut = true;
    m_parts.loading.add(ShowLoadingIndicatorEvent{texts.settingsScreen_settingsLogout(), texts.loadingStatus_labelInProgress()});
    m_parts.appInit.add(RestartAppSdk{});
}

void AppShell::onAppInitState(const AppInitState& state)
{
    if (!m_signedOutByTimeOut)
        return;
    if (std::holds_alternative<AppSdkInitFailed>(state)) {
        m_signedOutByTimeOut = false; // the failure's own popup says what happened
        return;
    }
    if (!std::holds_alternative<LoginRequired>(state) && !std::holds_alternative<ActivationRequired>(state))
        return; // still restarting
    m_signedOutByTimeOut = false;
    const QS texts = QS::current();
    m_parts.popups.add(ShowSingleButtonPopupEvent{texts.timeOut_signedOutTitle(), texts.timeOut_signedOutMessage(), {}});
}

void AppShell::showNoNetworkPopup(std::function<void()> closed)
{
    m_parts.loading.add(HideLoadingIndicatorEvent{});
    const QString title = noNetworkErrorTitle(m_parts.router.currentRouteName());
    auto repo = m_parts.locator.get<sdk_handler::SdkHandlerRepo>();
    QPointer<AppInitBloc> appInit(&m_parts.appInit);
    // `closed` follows the popup's lifetime, not its button: a popup that a stack replacement
    // takes away must not keep the next lost connection from showing one.
    m_parts.popups.add(ShowSingleButtonPopupEvent{title, QS::current().no_internet_message(),
                                                  [repo, appInit] {
                                                      repo->cancelEvent();
                                                      if (appInit)
                                                          appInit->add(RestartAppSdk{});
                                                  },
                                                  std::move(closed)});
}

void AppShell::showDisconnectedView(bool visible)
{
    Navigator& pages = m_parts.router.navigator();
    if (!visible) {
        if (m_disconnectedView) {
            m_disconnectedView->hide();
            m_disconnectedView->deleteLater();
            m_disconnectedView = nullptr; // a view asked for again before it is deleted is a new one
            pages.setEnabled(true);
        }
        return;
    }
    if (m_disconnectedView)
        return;
    const QS texts = QS::current();
    m_disconnectedView = new network_connectivity_handler::NetworkDisconnectedView(
        texts.no_internet_message(), colorFromText(ColorConfig::instance().primaryColor), &m_parts.root);
    // The connection may not come back while the user waits: the way on is the sign-out, as
    // the time-out signs out (the restart leads to the login page, and the view goes with the
    // dashboard).
    auto repo = m_parts.locator.get<sdk_handler::SdkHandlerRepo>();
    QPointer<AppInitBloc> appInit(&m_parts.appInit);
    m_disconnectedView->setAction(texts.settingsScreen_settingsLogout(), [repo, appInit] {
        repo->cancelEvent();
        if (appInit)
            appInit->add(RestartAppSdk{});
    });
    m_disconnectedView->setAutoFillBackground(true); // in place of the pages, not over them
    new CoverRoot(m_parts.root, *m_disconnectedView);
    m_disconnectedView->setGeometry(m_parts.root.rect());
    // the pages below take neither the keyboard nor Tab while the view stands in for them;
    // its way on has the keyboard, and no list of theirs stays open above it
    pym_ui::closePopupLists(pages);
    pages.setEnabled(false);
    m_disconnectedView->show();
    m_disconnectedView->raise();
    m_disconnectedView->setFocus(Qt::OtherFocusReason);
}

void AppShell::buildTransactionListener()
{
    ServiceLocator& locator = m_parts.locator;
    const QS texts = QS::current();
    const auto done = [this] { navigateToDashboard(); };
    jov::TransactionListener::Contents contents;
    contents.success = {std::nullopt, texts.transactionScreen_paymentSuccess(),
                        picture(locator, "assets/commons/success_icon.svg"), texts.confirmStatusView_doneButtonText(), done};
    contents.failure = {std::nullopt, texts.transactionScreen_paymentAborted(),
                        picture(locator, "assets/commons/decline_icon.svg"), texts.confirmStatusView_doneButtonText(), done};
    contents.timeout = {texts.sessionTimeoutBottomSheet_title(), texts.sessionTimeoutBottomSheet_timeoutMessage(),
                        picture(locator, "assets/transaction_screen/timeout_icon.svg"),
                        texts.sessionTimeoutBottomSheet_buttonText(), done};
    // A lost connection and an unknown outcome are results the user closes, not failures.
    contents.connectionLost = {texts.transaction_screen_jov_connection_lost_title(),
                               texts.transaction_screen_jov_connection_lost_content(),
                               picture(locator, "assets/transaction_screen/timeout_icon.svg"),
                               texts.confirmStatusView_doneButtonText(), done};
    contents.unknown = {texts.transactionScreen_outcomeUnknownTitle(),
                        texts.transactionScreen_outcomeUnknownMessage(),
                        picture(locator, "assets/transaction_screen/timeout_icon.svg"),
                        texts.confirmStatusView_doneButtonText(), done};
    contents.screen = {texts.transactionScreen_confirmPaymentLabel(), texts.provideTransactionPin_accept(),
                       texts.provideTransactionPin_decline(), texts.transactionScreen_secondsRemainingLabel(),
                       picture(locator, "assets/main_screen/clock_icon.svg"), texts.nonce_screen_close_button(),
                       texts.transactionScreen_waitingForBankLabel()};
    auto& panel = contents.tokenPanel;
    panel.successTitle = texts.transaction_screen_jov_success_title();
    panel.declinedTitle = texts.transaction_screen_jov_declined_title();
    panel.timeoutTitle = texts.transaction_screen_jov_timeout_title();
    panel.connectionLostTitle = texts.transaction_screen_jov_connection_lost_title();
    panel.declineText = texts.transaction_screen_jov_decline();
    panel.acceptText = texts.transaction_screen_jov_accept();
    panel.successMessage = texts.transaction_screen_jov_accept_content();
    panel.declinedMessage = texts.transaction_screen_jov_declined_content();
    panel.timeoutMessage = texts.transaction_screen_jov_timeout_content();
    panel.connectionLostMessage = texts.transaction_screen_jov_connection_lost_content();
    panel.popupButtonText = texts.transaction_screen_jov_popup_ok();
    panel.timerSuffix = texts.transaction_screen_timer_seconds();
    panel.timerPrefix = texts.transaction_screen_timer_expiring_in();
    panel.unknownTitle = texts.transactionScreen_outcomeUnknownTitle();
    panel.unknownMessage = texts.transactionScreen_outcomeUnknownMessage();
    panel.waitingText = texts.transactionScreen_waitingForBankLabel();

    const QString mode = QString::fromStdString(FeatureConfig::instance().jovType);
    jov::TransactionListener::Shell shell;
    shell.navigateToDashboard = done;
    shell.showPanel = [this, mode](QWidget* widget) {
        Route route = transactionPanelRoute(mode);
        QPointer<QWidget> panelWidget(widget);
        route.build = [panelWidget]() -> QWidget* { return panelWidget.data(); };
        m_parts.router.navigator().push(std::move(route));
    };
    shell.popTop = [this] { (void)m_parts.router.navigator().pop(); };
    shell.bringToFront = [this] {
        QWidget* window = m_parts.root.window();
        window->showNormal();
        window->raise();
        window->activateWindow();
    };
    m_jovSdk = std::make_unique<jov::SdkHandlerJovSdk>(*locator.get<sdk_handler::CorvaneApi>(),
                                                      *locator.get<sdk_handler::SdkHandlerRepo>());
    m_transactions = std::make_unique<jov::TransactionListener>(*m_jovSdk, jov::TransactionJsonParser::instance(),
                                                                *m_parts.clock, mode, std::move(contents),
                                                                std::move(shell));
}

std::shared_ptr<UpdateBloc> AppShell::makeUpdateBloc()
{
    ServiceLocator& locator = m_parts.locator;
    auto repo = locator.get<sdk_handler::SdkHandlerRepo>();
    QPointer<AppInitBloc> appInit(&m_parts.appInit);
    UpdateServices services{
        .updateInformation = [repo] { return repo->getUpdateInformation(); },
        .sdk = *locator.get<SdkInitService>(),
        .popups = m_parts.popups,
        .loading = m_parts.loading,
        .timeOut = *m_timeOut,
        .downloader = *m_downloader,
        .starter = m_starter,
        .clock = *m_parts.clock,
        .restartAppSdk =
            [appInit] {
                if (appInit)
                    appInit->add(RestartAppSdk{});
            },
        .closePopup = [this] { (void)m_parts.router.navigator().pop(); },
        .navigateToDashboard =
            [this](const sdk_handler::UserIdModel& user, bool fromActivation) {
                // after an activation the success panel comes first; its button opens the dashboard
                if (fromActivation && m_parts.locator.isRegistered<set_new_pin::ActivationSuccessPresenter>()) {
                    m_parts.locator.get<set_new_pin::ActivationSuccessPresenter>()->show(user);
                    return;
                }
                // the dashboard page belongs to the PIN screens; without it the first-screen
                // rules decide after the SDK's next answer
                if (m_parts.router.hasPage(routes::kDashboard))
                    m_parts.router.replaceAll(routes::kDashboard, DashboardRouteArgs{user});
            },
        .openInformation =
            [&popups = m_parts.popups](const QString& address) {
                // a refused address (not https) is not offered either
                pym_ui::openInBrowser(QUrl(address), [&popups, address] { showAddressToCopy(popups, address); });
            },
        .exitApplication = [](int code) { QCoreApplication::exit(code); },
        // a download whose installer name contains the marker is a ZIP archive holding the installer
        .archiveMarker = FeatureConfig::instance().archiveMarker(),
    };
    auto update = std::make_shared<UpdateBloc>(std::move(services), locator.get<sdk_handler::CorvaneApi>().get());
    m_update = update;
    return update;
}

} // namespace app
