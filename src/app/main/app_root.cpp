/*
 * Puts the application window together and moves it between its first screens. The constructor
 * loads the texts, ties popups, loading overlay and links to the navigator, registers the pages
 * and then shows the splash page. That page asks for the SDK start through m_appInit, whose states
 * come back to handleAppInitState, which leads on to home, login, activation, welcome or a failure
 * popup. The popup's retry goes through the same holder again. The constructor's order matters:
 * texts before whatever reads them, listeners and pages before the first route.
 */
#include "app/main/app_root.h"

#include "app/features/popup/address_popup.h"
#include "app/main/app_shell.h"
#include "app/main/first_screen.h"
#include "app/main/modes/sign_in_modes.h"
#include "app/main/modes/webview_pages.h"

#include "app/core/config/color_config.h"
#include "app/core/config/feature_config.h"
#include "app/core/config/zr_config.h"
#include "app/core/services/storage_service.h"
#include "app/features/loading_indicator/loading_indicator_service.h"
#include "app/features/popup/popup_service.h"
#include "app/features/splash/splash_page.h"
#include "app/features/welcome/welcome_page.h"
#include "app/generated/qt/qs.h"
#include "app/generated/qt/qt_locale.h"
#include "app/generated/qt/qt_translations.h"
#include "app/locator/service_locator.h"
#include "app/route/route_args.h"
#include "app/utils/app_links_services.h"
#include "app/utils/color_extension.h"
#include "app/utils/locale_services.h"
#include "app_size/app_size_wrapper.h"
#include "common/errors.h"
#include "pym_ui/scale.h"
#include "tray_icon/tray_wrapper.h"

#include <QIcon>
#include <QLocale>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

// The page configurations keep the bytes read here, so a picture is loaded once while the pages
// are registered, not again whenever a page is built.
QByteArray picture(const StorageService& storage, const char* name)
{
    try {
        return QByteArray::fromStdString(storage.getAssestFromBundle(name));
    } catch (const std::exception&) {
        return {}; // a missing picture leaves its place empty; the page still works
    }
}

QColor colour(const std::string& text)
{
    return colorFromText(text);
}

} // namespace

// The locator is kept by reference and must outlive the window; the router and the start state
// holder are shared with it.
AppRoot::AppRoot(ServiceLocator& locator, const QString& assetRoot, bloc::Clock* shellClock, QWidget* parent)
    : QWidget(parent)
    , m_locator(locator)
    , m_router(locator.get<AppRouter>())
{
    const FeatureConfig& features = FeatureConfig::instance();
    // the interface language: one locale per configured language, each with only its code
    std::vector<Locale> supported;
    // The configured order is kept in the list handed to the resolution below.
    for (const std::string& code : features.localization.supportedLanguages)
        supported.push_back(Locale{code, std::nullopt, std::nullopt});
    const auto locales = locator.get<LocaleServices>();
    const auto locale = locales->resolutionCallback(localeFromQLocale(QLocale::system()), supported);
    const Locale interfaceLocale = locale.value_or(Locale{"en", std::nullopt, std::nullopt}); // none configured: English
    // Has to come before the shell and the window title: both read QS::current() while they are
    // being made, and the shell keeps those transaction texts from then on.
    loadTexts(interfaceLocale);
    loadQtTranslations(interfaceLocale); // before any of Qt's own texts is made (a menu's, a web view's)

    const ColorConfig& colours = ColorConfig::instance();
    const auto storage = locator.get<StorageService>();
    Navigator& navigator = m_router->navigator();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&navigator);
    setAutoFillBackground(true);

    m_popupService = std::make_unique<PopupService>(navigator, colour(colours.primaryColor));
    m_loadingService = std::make_unique<LoadingIndicatorService>(
        navigator, colour(colours.primaryColor), picture(*storage, "assets/commons/trusted_alert_icon.svg"));
    m_popupService->listenTo(m_popups, this);
    m_loadingService->listenTo(m_loading, this);

    m_urlOpener = std::make_unique<DesktopUrlOpener>();
    // The language tag is passed as a function, not as a fixed string, so it can be read at the
    // time of use. The lambda's shared pointer keeps the locale service alive for as long as the
    // link service holds it.
    m_links = std::make_unique<AppLinksServices>(
        features, [locales] { return QString::fromStdString(locales->languageTag()); }, *m_urlOpener);
    m_links->setNotOpenedHandler([this](const QUrl& url) { showAddressToCopy(m_popups, url.toString()); });

    // A second lookup of a factory would make another holder whose states nobody here hears, so
    // later code is handed *m_appInit instead of asking the locator.
    m_appInit = locator.get<AppInitBloc>(); // the factory's one object for the whole run
    bloc::listen(*m_appInit, this, [this](const AppInitState& state) { handleAppInitState(state); });

    registerShellPages();
    // The time-out, transactions, connectivity and updates between the window and the pages.
    // Made before the sign-in mode registers: its pages look up the shell's holders. Its
    // start-state listener comes after the root's own, which routes to the first screen.
    m_shell = new AppShell({locator, *m_router, *m_appInit, m_popups, m_loading, *this, shellClock});
    registerSignInModes(RootContext{locator, *m_router, *m_appInit, m_popups, m_loading, *storage});
    // Only now is a page shown: the splash route needs its builder registered, and the start it
    // asks for needs the listeners above in place.
    m_router->replaceAll(routes::kSplash);

    // a page that comes on top gets the current scale; a new window height re-scales every
    // control (see event())
    connect(&navigator, &Navigator::changed, this, [this] { pym_ui::rescaleTree(this); });

    const QString title = QS::current().titlebar_displayName() + QLatin1Char(' ');
    m_size = new app_size::AppSizeWrapper(*this, title, this);
    m_size->init();
    m_tray = new tray_icon::TrayWrapper(*this, tray_icon::IconConfig{}, QString::fromStdString(features.appDisplayName),
                                        this);
    m_assetRoot = assetRoot;
    // Covers what was built before the navigator's signal was connected, the splash page included.
    pym_ui::rescaleTree(this);
}

// Only observes: the event goes on to QWidget in every case, so layout and painting are
// unaffected.
bool AppRoot::event(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // The scale follows the height alone. Going from 800x600 to 1000x600 skips the walk
        // through the widget tree; going on to 1000x700 runs it.
        if (resize->oldSize().height() != resize->size().height())
            pym_ui::rescaleTree(this);
    }
    if (event->type() == QEvent::Paint && !m_iconsShown) {
        // the icons come after the first frame, which need not wait for them
        m_iconsShown = true;
        // The flag is set before the timer is queued, so further paints cannot queue a second one.
        // With `this` as context, the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] {
            setWindowIcon(tray_icon::TrayWrapper::loadIcon(m_assetRoot + QStringLiteral("/assets/app_icon/app_icon.ico")));
            m_tray->setupTraybar(m_assetRoot);
        });
    }
    return QWidget::event(event);
}

// Closes the start state holder while the popup and loading holders still exist. The members are
// destroyed after this body, and the remaining child objects, the shell among them, later still in
// QWidget's destructor.
AppRoot::~AppRoot()
{
    if (m_appInit)
        m_appInit->close();
}

// Registers builders, not pages: a builder runs when its route is opened. Colours and pictures are
// fixed here and captured by value, while the texts are read at each build.
void AppRoot::registerShellPages()
{
    const FeatureConfig& features = FeatureConfig::instance();
    const ColorConfig& colours = ColorConfig::instance();
    const auto storage = m_locator.get<StorageService>();

    SplashPageConfig splash;
    // Without a splash section in the configuration, SplashPageConfig's own defaults stay in
    // force.
    if (features.splashScreenConfig) {
        splash.showAppLogo = features.splashScreenConfig->showAppLogo == true;
        splash.showFooterText = features.splashScreenConfig->showFooterText == true;
        splash.showLoader = features.splashScreenConfig->showLoader == true;
    }
    splash.background = colour(colours.backgroundColor);
    splash.primary = colour(colours.primaryColor);
    splash.splashImage = picture(*storage, "assets/commons/splash_image.svg");
    splash.ornament = picture(*storage, "assets/commons/vorlex_lines.svg");
    m_router->registerPage(routes::kSplash, [this, splash](const std::any&) -> QWidget* {
        // The capture is const inside the builder, so the texts go into a copy.
        auto texts = splash;
        texts.footerText = QS::current().splashScreen_allRightsReservedToVorlex();
        auto* page = new SplashPage(texts);
        // Guards against a page that asks for the start after the holder is gone: the pointer is
        // then null and the request is dropped.
        QPointer<AppInitBloc> appInit(m_appInit.get());
        connect(page, &SplashPage::initRequested, this, [appInit] {
            if (appInit)
                appInit->add(InitAppSdk{});
        });
        return page;
    });

    welcome::WelcomePageConfig welcome;
    welcome.primary = colour(colours.primaryColor);
    welcome.primaryLight = colour(colours.primaryLight);
    welcome.deviceScreenBlack = colour(colours.deviceScreenBlackColor);
    welcome.activeButton = colour(colours.activeBtnColor);
    welcome.activeButtonText = colour(colours.activeBtnTextColor);
    // Reuses the bytes already read for the splash page.
    welcome.splashImage = splash.splashImage;
    m_router->registerPage(routes::kWelcome, [this, welcome](const std::any&) -> QWidget* {
        auto config = welcome;
        const QS texts = QS::current();
        config.welcome = texts.welcomeScreen_welcome();
        config.terms[0] = texts.splashScreen_terms1();
        config.terms[1] = texts.splashScreen_terms2();
        config.terms[2] = texts.splashScreen_terms3();
        config.terms[3] = texts.splashScreen_terms4();
        config.terms[4] = texts.splashScreen_terms5();
        config.getStarted = texts.welcomeScreen_getStarted();
        auto* page = new welcome::WelcomePage(config);
        connect(page, &welcome::WelcomePage::getStartedTapped, this, &AppRoot::onGetStarted);
        connect(page, &welcome::WelcomePage::privacyTapped, this,
                [this] { m_links->handleLinks(std::nullopt, AppLinkType::privacy); });
        connect(page, &welcome::WelcomePage::termsTapped, this,
                [this] { m_links->handleLinks(std::nullopt, AppLinkType::terms); });
        return page;
    });
}

// Leads on from the welcome page. With token login enabled the web view flow opens, with no user
// chosen yet (nullptr); otherwise the activation page takes over, provided the sign-in mode
// registered one.
void AppRoot::onGetStarted()
{
    const FeatureConfig& features = FeatureConfig::instance();
    if (features.tokenLoginConfig && features.tokenLoginConfig->isTokenLoginEnabled()) {
        // the welcome page stays when the flow cannot start
        openWebviewFlow(RootContext{m_locator, *m_router, *m_appInit, m_popups, m_loading, *m_locator.get<StorageService>()},
                        nullptr);
        return;
    }
    if (!m_router->hasPage(routes::kActivation)) {
        qWarning("[WelcomePage] no page is registered for %s", std::string(routes::kActivation).c_str());
        return; // the welcome page stays
    }
    m_router->replace(routes::kActivation, ActivationRouteArgs{});
}

// Gathers what the decision needs, lets chooseFirstScreen decide, and carries the answer out. It
// runs for each new start state, restarts included, so it must cope with pages already being open.
void AppRoot::handleAppInitState(const AppInitState& state)
{
    const bool serverDriven = ZrConfig::instance().backend() == ServerBackend::quorrin;
    // Looks through the whole stack, not just the top, so a login page covered by another page
    // still counts as under way.
    const bool loginUnderWay = m_router->isOnStack(routes::kLogin) || m_router->isOnStack(routes::kSetNewPin);
    // Opens a route only if a page is registered for it; otherwise it logs a warning and the
    // current page stays. `push` selects between the router's two ways of replacing the stack.
    const auto open = [this](std::string_view route, std::any args, bool push) {
        if (!m_router->hasPage(route)) {
            qWarning("[AppRoot] no page is registered for %s", std::string(route).c_str());
            return;
        }
        if (push)
            m_router->pushAndRemoveAll(route, std::move(args));
        else
            m_router->replaceAll(route, std::move(args));
    };
    switch (chooseFirstScreen(state, serverDriven, loginUnderWay)) {
    case FirstScreen::unchanged:
        break;
    case FirstScreen::startFailed: {
        // the start failed: say so, and offer the way back, which asks for the same again
        QPointer<AppInitBloc> appInit(m_appInit.get());
        // std::get throws if the state is of another type, so chooseFirstScreen may answer
        // startFailed only for AppSdkInitFailed. The login case relies on LoginRequired in the
        // same way.
        const auto& failure = std::get<AppSdkInitFailed>(state);
        // An overlay may still be up, for example the one the shell shows before a time-out
        // restart; it has to go before the popup asks for an answer.
        m_loading.add(HideLoadingIndicatorEvent{});
        // The retry event is worked out now and stored in the button's callback, since `state` is
        // only a reference and may be gone by the time the user taps.
        m_popups.add(startFailedPopup(failure, [appInit, retry = retryOf(failure)] {
            if (appInit)
                appInit->add(retry);
        }));
        break;
    }
    case FirstScreen::home:
        // a home page on top follows the start state itself: a second one would start the
        // sign-in flow twice
        if (m_router->currentRouteName() != routes::name(routes::kHome))
            open(routes::kHome, {}, true);
        break;
    case FirstScreen::login:
        // Token mode passes on the one selected user and skips the login page; the other modes
        // give that page the whole user list.
        if (isTokenMode(m_locator)) {
            openWebviewFlow(RootContext{m_locator, *m_router, *m_appInit, m_popups, m_loading, *m_locator.get<StorageService>()},
                            std::get<LoginRequired>(state).selectedUser);
            break;
        }
        open(routes::kLogin, LoginRouteArgs{std::get<LoginRequired>(state).users}, true);
        break;
    case FirstScreen::activation:
        open(routes::kActivation, ActivationRouteArgs{}, false);
        break;
    case FirstScreen::welcome:
        open(routes::kWelcome, {}, false);
        break;
    }
}

} // namespace app
