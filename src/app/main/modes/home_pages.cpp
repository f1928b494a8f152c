/*
 * Connects the server-driven home page to the rest of the application. Registration checks the
 * needed services and stores a page factory with the router; when the factory runs, it gathers
 * texts, settings and callbacks into one environment and hands that to the new page. Texts and
 * settings are mostly read at that moment, while use cases and services are looked up when the
 * page calls for them. The page thus depends on the environment's functions instead of the
 * locator, and the objects those functions point to have to outlive it.
 */
#include "app/main/modes/home_pages.h"

#include "app/main/modes/mode_wiring.h"

#include "app/core/config/app_version_config.h"
#include "pym_ui/browser_opener.h"
#include "app/core/config/color_config.h"
#include "app/core/config/feature_config.h"
#include "app/core/config/idp_config_model.h"
#include "app/core/services/configs_service.h"
#include "app/features/home/home_page.h"
#include "app/features/popup/address_popup.h"
#include "app/locator/service_locator.h"
#include "app/utils/locale_services.h"
#include "app/utils/app_links_services.h"
#include "app/utils/color_extension.h"
#include "app/generated/qt/qs.h"
#include "authentication_domain/use_cases.h"
#include "headless_v2/src/domain/cubit/headless_v2_service.h"
#include "jov/bloc/jov_bloc.h"
#include "sdk_handler/domain/sdk_handler_repo.h"
#include "time_out/time_out_bloc.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace app {

// Copies the texts of the given language into standard strings, so the result is a snapshot: a
// later language change does not reach a config already built. Several entries borrow texts from
// other screens, for example the failed page takes its title and message from the update error,
// and the user list takes its close name from the link popup. Rewording one of those changes this
// page too.
headless_v2::TextConfigModel headlessTexts(const QS& texts)
{
    headless_v2::TextConfigModel config;
    // no answer: the server could not be reached, or the request failed without an HTTP status
    config.networkPopup.title = texts.serverForm_connectionLostTitle().toStdString();
    config.networkPopup.message = texts.serverForm_connectionLostContent().toStdString();
    config.networkPopup.buttonText = texts.webPageNotLoaded_retry().toStdString();
    // a page the server answered with an error status or with something unreadable: the
    // connection worked, so the page says what happened instead of "Connection Lost"
    config.failedPage.title = texts.update_error_title().toStdString();
    config.failedPage.statusMessage = texts.webPageNotLoaded_httpError().toStdString();
    config.failedPage.message = texts.update_error_content().toStdString();
    config.severeErrorMessage = texts.serverForm_somethingWentWrong().toStdString();
    config.codeExpired.title = texts.serverForm_otpExpiredTitle().toStdString();
    config.codeExpired.message = texts.serverForm_otpExpiredContent().toStdString();
    config.menuText = texts.menu_button_open().toStdString();
    config.backName = texts.serverForm_back().toStdString();
    config.loadingText = texts.serverForm_loading().toStdString();
    config.loadingName = texts.serverForm_loadingName().toStdString();
    config.nextText = texts.serverForm_next().toStdString();
    config.buttonText = texts.serverForm_button().toStdString();
    config.checkboxText = texts.serverForm_checkbox().toStdString();
    config.showPasswordName = texts.serverForm_showPassword().toStdString();
    config.hidePasswordName = texts.serverForm_hidePassword().toStdString();
    config.chooseUserName = texts.serverForm_chooseUser().toStdString();
    config.selectedUserName = texts.userList_selected().toStdString();
    config.addUserText = texts.serverForm_addUser().toStdString();
    config.removeUserText = texts.serverForm_removeUser().toStdString();
    config.oneTimeCodeName = texts.serverForm_oneTimeCode().toStdString();
    config.resendCodeText = texts.serverForm_resendCode().toStdString();
    config.resendCodeInText = texts.serverForm_resendCodeIn().toStdString();
    config.deleteAccountText = texts.serverForm_deleteAccount().toStdString();
    config.loginFailedTitle = texts.serverForm_loginFailed().toStdString();
    config.removeFailedMessage = texts.serverForm_removeFailed().toStdString();
    config.signInUndoneText = texts.serverForm_signInUndone().toStdString();
    config.loggedIntoText = texts.dashboard_screen_loggedInto().toStdString();
    config.pinChanged.title = texts.changePin_successTitle().toStdString();
    config.pinChanged.message = texts.changePin_successContent().toStdString();
    config.userList.title = texts.editUsers_title().toStdString();
    config.userList.closeName = texts.linkNotOpened_close().toStdString();
    config.userList.removeNamed = texts.editUsers_removeNamed().toStdString();
    config.userList.doneText = texts.multipleAccountScreen_btnText().toStdString();
    config.userList.confirmTitle = texts.editUsers_confirmTitle().toStdString();
    config.userList.confirmMessage = texts.editUsers_confirmContent().toStdString();
    config.userList.removeText = texts.editUsers_remove().toStdString();
    config.okText = texts.update_popup_button_ok().toStdString();
    config.cancelText = texts.cancel().toStdString();
    config.deviceUnlinkedMessage = texts.device_unlinked_error_message().toStdString();
    return config;
}

// The values are matched to the struct's fields by position alone. They are all plain texts, so
// two swapped entries would still compile and show up only as wrong labels in the menu; keep this
// order in step with the struct.
menu::TextConfigModel menuTexts(const QS& texts)
{
    return {texts.menu_item_help(),           texts.menu_button_logout(),   texts.menu_title_settings(),
            texts.menu_item_remove_device(), texts.menu_item_change_pin(), texts.linkNotOpened_close(),
            texts.menu_version()};
}

namespace {

// the fixed value every HTTP request model hands to the SDK in its byte list (a setting)
std::vector<std::uint8_t> requestBytes()
{
    return FeatureConfig::instance().requestBytes();
}

// the interface language the root resolved, so that a link matches the screen's language
std::string languageCode(ServiceLocator& locator)
{
    return locator.get<LocaleServices>()->languageTag();
}

// The file is looked up in the asset folder named after the first configured server: a server
// named "demo" gives "demo/" followed by the model's file name. A file that cannot be read or
// parsed raises an exception, which is logged here and becomes an empty result, so callers must
// handle having no configuration. Nothing is cached; every call reads the asset again.
std::optional<headless_v2::HeadlessV2ConfigModel> readHeadlessConfig(const StorageService& storage)
{
    try {
        const std::string path = FeatureConfig::instance().firstServer().name + "/" + headless_v2::HeadlessV2ConfigModel::kFileName;
        return headless_v2::HeadlessV2ConfigModel::fromJsonText(storage.readAssetAsString(path));
    } catch (const std::exception& error) {
        qWarning("[HomePage] %s", error.what());
        return std::nullopt;
    }
}

// The identity server's address: the scheme, host and port of the authorize endpoint.
QString identityServerAddress(const headless_v2::HeadlessV2ConfigModel& config)
{
    // Text without a host, such as an empty setting or a bare path, gives an empty string, which
    // the update service below treats as having no server to ask.
    const QUrl authorize(QString::fromStdString(config.baseAuthUrl));
    if (!authorize.isValid() || authorize.host().isEmpty())
        return {};
    // With https, host "idp", port 8443, path "/oauth/authorize" and a query, only the scheme,
    // "idp" and 8443 remain. User info is dropped as well, so a name or password in the setting
    // does not travel on with the address.
    return authorize.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::StripTrailingSlash);
}

// State that outlasts a single page. The page factory holds it through a shared pointer, while the
// environment's functions keep only plain pointers and references taken from it, so it must not be
// destroyed while a page can still call them.
struct HomeShared
{
    explicit HomeShared(const RootContext& root) : context(root) {}
    RootContext context;
    QNetworkAccessManager network; // the update notice's one request
};

// Builds a new environment on each call. The texts, help link, tenant and version are fixed now,
// in the language current at this moment; the functions run later, which is why they capture the
// locator, storage and network by reference or pointer and never a reference to a local object of
// this function.
home::HomeEnvironment environment(const std::shared_ptr<HomeShared>& shared)
{
    ServiceLocator& locator = shared->context.locator;
    const StorageService* storage = &shared->context.storage;
    const QS texts = QS::current();
    const AppVersionConfig& version = AppVersionConfig::instance();

    home::HomeEnvironment env;
    // Only a plain pointer is passed on, so the clock has to stay registered in the locator for as
    // long as the page uses it.
    env.clock = locator.get<bloc::Clock>().get();
    env.readConfig = [storage] { return readHeadlessConfig(*storage); };
    env.buildNumber = [&version] { return static_cast<std::int64_t>(version.buildNumber); };
    env.login = [&locator]() -> std::shared_ptr<home::LoginUseCase> { return locator.get<authentication_domain::Login>(); };
    env.removeUser = [&locator]() -> std::shared_ptr<home::RemoveUserUseCase> {
        return locator.get<authentication_domain::RemoveUser>();
    };
    env.logout = [&locator]() -> std::shared_ptr<home::LogoutUseCase> { return locator.get<authentication_domain::Logout>(); };
    // Each call makes a separate service bound to the tenant passed in, so asking for another
    // tenant does not alter a service handed out earlier.
    env.service = [&locator](const std::string& tenant) -> std::shared_ptr<headless_v2::HeadlessV2Service> {
        return std::make_shared<headless_v2::SdkHeadlessV2Service>(*locator.get<sdk_handler::SdkHandlerRepo>(), tenant);
    };
    env.removeListedUser = [&locator](std::string tenant, std::string user) -> QCoro::Task<bool> {
        // The coroutine's own share keeps the repository alive while the removal is awaited. The
        // tenant and user arrive by value for the same reason: the caller's strings may be gone
        // before the answer comes.
        auto repository = locator.get<sdk_handler::SdkHandlerRepo>();
        auto removal = repository->removeUser(std::move(tenant), std::move(user));
        const bool removed = co_await std::move(removal);
        co_return removed;
    };
    // optional: without the identity server's configuration, the first configured tenant
    if (locator.isRegistered<IdpConfigModel>())
        env.idpTenantId = locator.get<IdpConfigModel>()->tenantId;
    else
        env.idpTenantId = FeatureConfig::instance().firstTenant();
    env.textConfig = headlessTexts(texts);
    env.requestBytes = requestBytes();
    // Without a support link for this language the help address is an empty string.
    env.helpUrl = QString::fromStdString(
        AppLinksServices::linkFor(FeatureConfig::instance(), AppLinkType::support, languageCode(locator)).value_or(std::string()));
    env.menuTexts = menuTexts(texts);
    // The Windows minor version, when set, replaces the general one: major 3, minor 4, Windows
    // minor 7 and build 120 give "3.7.120", and without the Windows value "3.4.120".
    env.version = QStringLiteral("%1.%2.%3")
                      .arg(version.majorVersion)
                      .arg(version.windowsMinorVersion.value_or(version.minorVersion))
                      .arg(version.buildNumber);
    env.buildText = QString::number(version.buildNumber);
    // The address is copied into the callback as text, so the callback does not depend on the
    // caller's url still existing.
    env.openUrl = [&popups = shared->context.popups](const QUrl& url) {
        // a refused address (not https) is not offered either
        return pym_ui::openInBrowser(url, [&popups, address = url.toString()] { showAddressToCopy(popups, address); });
    };
    env.updateTexts = {texts.update_available_title(), texts.update_necessary_title(), texts.update_necessary_content()};
    QNetworkAccessManager* network = &shared->network;
    // The configuration is read afresh on each call. Without a readable configuration or a host in
    // it the result is null, which the page has to accept as no update check.
    env.updateService = [network, storage]() -> std::shared_ptr<app_update::AppUpdateService> {
        const auto config = readHeadlessConfig(*storage);
        const QString address = config ? identityServerAddress(*config) : QString();
        if (address.isEmpty())
            return nullptr;
        return std::make_shared<app_update::NetworkAppUpdateService>(*network, address);
    };
    // This only asks the event loop to end with the given code; control returns to the caller, and
    // the code after the call still runs.
    env.exitApplication = [](int code) { QCoreApplication::exit(code); };
    // Held weakly so that a page does not prolong the life of the time-out holder. Once the holder
    // is gone, starting or stopping the timer quietly does nothing. The same pattern serves the
    // transactions holder below.
    std::weak_ptr<time_out::TimeOutBloc> timer = locator.get<time_out::TimeOutBloc>();
    env.startTimer = [timer] {
        if (auto holder = timer.lock())
            holder->add(time_out::StartTimer{}); // the default 600 s
    };
    env.stopTimerIfActive = [timer] {
        if (auto holder = timer.lock())
            holder->add(time_out::StopTimerIfActive{});
    };
    std::weak_ptr<jov::JovBloc> transactions = locator.get<jov::JovBloc>();
    env.openForTransactions = [transactions](bool open) {
        if (auto holder = transactions.lock())
            holder->add(jov::SetOpenForTransactionEvent{open});
    };
    env.picture = [storage](const char* path) {
        try {
            return QByteArray::fromStdString(storage->getAssestFromBundle(path));
        } catch (const std::exception&) {
            return QByteArray(); // a missing picture leaves its place empty
        }
    };
    env.primary = colorFromText(ColorConfig::instance().primaryColor);
    env.welcomeTitle = texts.welcome_screen_title();
    env.welcomeContent = texts.welcome_screen_content();
    env.welcomeButton = texts.welcome_screen_button();
    env.dashboardContent = texts.dashboard_screen_content();
    return env;
}

} // namespace

// Call this after the time-out and transaction holders are registered, because the check runs
// immediately and not when the page is first opened.
void registerHomePages(const RootContext& context)
{
    // The list names the types that the environment takes from the locator without asking whether
    // they exist. IdpConfigModel is left out because its absence has a fallback. A new
    // unconditional lookup there needs an entry here.
    requireServices(context.locator, "server-driven mode",
                    {
                        requiredService<LocaleServices>("app::LocaleServices"),
                        requiredService<bloc::Clock>("bloc::Clock"),
                        requiredService<sdk_handler::SdkHandlerRepo>("sdk_handler::SdkHandlerRepo"),
                        requiredService<authentication_domain::Login>("authentication_domain::Login"),
                        requiredService<authentication_domain::RemoveUser>("authentication_domain::RemoveUser"),
                        requiredService<authentication_domain::Logout>("authentication_domain::Logout"),
                        // the shell's holders, which the root makes before the modes register
                        requiredService<time_out::TimeOutBloc>("time_out::TimeOutBloc"),
                        requiredService<jov::JovBloc>("jov::JovBloc"),
                    });
    auto shared = std::make_shared<HomeShared>(context);
    // The factory ignores the route's argument. Every page it makes gets its own environment, but
    // all of them use the same HomeShared and so the same network manager.
    context.router.registerPage(routes::kHome, [shared](const std::any&) -> QWidget* {
        return new home::HomePage(environment(shared), shared->context.appInit);
    });
}

} // namespace app
