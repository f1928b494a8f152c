/*
 * Wires the PIN sign-in mode into the router: activation, choice of a PIN, login, dashboard, user
 * removal, settings and help menu. registerPinPages checks the needed services, then makes one
 * PinPagesShared that the page builders hold by shared pointer, so the look, links and context
 * outlive the single pages. Where a page needs back-end work, its builder fills a struct of
 * callbacks for the page's bloc; the page's signals are connected to router moves. Route arguments
 * carry data, or a pointer to the bloc of a page further down the stack. Stack replacements that a
 * bloc asks for go through later(), so the bloc returns before its page is deleted.
 */
#include "app/main/modes/pin_pages.h"

#include "app/main/modes/mode_wiring.h"
#include "app/main/modes/tarsel_pages.h"

#include "app/core/config/app_version_config.h"
#include "app/core/config/color_config.h"
#include "app/core/config/feature_config.h"
#include "app/core/services/storage_service.h"
#include "app/features/activation/activation_page.h"
#include "pym_ui/pym_text.h"
#include "app/features/change_pin/change_pin_page.h"
#include "app/features/dashboard/dashboard_page.h"
#include "app/features/edit_user/edit_user_page.h"
#include "app/features/factory_reset/factory_reset_page.h"
#include "app/features/popup/address_popup.h"
#include "app/features/settings/settings_page.h"
#include "app/utils/app_version.h"
#include "app/features/login/login_page.h"
#include "app/features/transaction_status/send_transaction_status_page.h"
#include "app/features/update/update_bloc.h"
#include "jov/bloc/jov_bloc.h"
#include "network_connectivity_handler/network_connectivity_handler.h"
#include "app/features/set_new_pin/activation_success_page.h"
#include "app/features/set_new_pin/set_new_pin_page.h"
#include "app/init/app_init_events.h"
#include "app/locator/service_locator.h"
#include "app/route/route_args.h"
#include "app/utils/app_links_services.h"
#include "app/utils/color_extension.h"
#include "app/utils/locale_services.h"
#include "app/utils/update_necessary_warning_widget.h"
#include "authentication/use_cases.h"
#include "bloc/clock.h"
#include "sdk_handler/domain/sdk_handler_repo.h"
#include "time_out/time_out_bloc.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>

namespace app {

namespace {

// A page's service that runs a use case of the locator, looked up at each call.
template <class UseCase, class Params, class Result>
std::function<QCoro::Task<Result>(Params)> runUseCase(ServiceLocator& locator)
{
    // The closure may be destroyed while the call is suspended, so the captured reference is read
    // only before the first co_await. After that the coroutine lives on its own locals; the shared
    // pointer in useCase keeps the use case alive until the answer is there.
    return [&locator](Params params) -> QCoro::Task<Result> {
        auto useCase = locator.get<UseCase>();
        auto answer = co_await useCase->call(std::move(params));
        co_return answer;
    };
}

// An activation through a use case of the locator: its status, or nothing when the call
// failed. The locator lives for the whole run.
template <class UseCase>
QCoro::Task<std::optional<authentication::StatusType>> activateWith(ServiceLocator& locator,
                                                                    authentication::ActivateWithPinFlowCodeParams params)
{
    auto useCase = locator.get<UseCase>();
    auto answer = co_await useCase->call(std::move(params));
    // Failure has to be tested before value() is read. An empty optional therefore means that the
    // call itself failed, while a refusal by the back end arrives as an ordinary status.
    if (answer.isFailure())
        co_return std::nullopt;
    co_return answer.value().status;
}

// Colours are read once, when the mode registers its pages, so ColorConfig must be filled by then
// and later changes to it do not reach the pages. Pictures are different: they are fetched from
// the storage at each call of look.picture.
screen_frame::ScreenLook screenLook(const StorageService& storage)
{
    const ColorConfig& colours = ColorConfig::instance();
    screen_frame::ScreenLook look;
    look.primary = colorFromText(colours.primaryColor);
    look.primaryLight = colorFromText(colours.primaryLight);
    look.pinBorder = colorFromText(colours.pinBorderColor);
    look.activeButton = colorFromText(colours.activeBtnColor);
    look.activeButtonText = colorFromText(colours.activeBtnTextColor);
    // Copies of the look go to the pages with this plain pointer inside, so the storage service
    // must outlive every page and every copy of the look.
    const StorageService* archive = &storage;
    look.picture = [archive](const char* path) {
        try {
            return QByteArray::fromStdString(archive->getAssestFromBundle(path));
        } catch (const std::exception&) {
            return QByteArray(); // a missing picture leaves its place empty
        }
    };
    return look;
}

// Handed to the blocs as a function, not as a string, so the configuration is read only when a
// message needs the text. The exception ends here because the callers expect a text, possibly an
// empty one.
QString versionText()
{
    try {
        return QString::fromStdString(AppVersionConfig::instance().versionText());
    } catch (const std::exception&) {
        return {}; // the version file lacks a key the text needs: the message shows it empty
    }
}

// An app name that cannot be had becomes an empty string here. logoutVersion reads the same key
// without this catch, so there the exception reaches the caller.
QString appName()
{
    try {
        return QString::fromStdString(AppVersionConfig::instance().requireWindowsAppName());
    } catch (const std::exception&) {
        return {};
    }
}

// Tenants of the first configured server: a list of "a" and "b" gives "a". The check for an empty
// list is needed because front() on an empty vector is undefined behaviour.
std::string firstTenant()
{
    const auto& tenants = FeatureConfig::instance().firstServer().tenants;
    return tenants.empty() ? std::string() : tenants.front();
}

// Everything the pages of this sign-in mode share, kept for the whole run by the router's
// builders.
struct PinPagesShared
{
    // Held by value, but the router, locator, popups and loading holder in it are references to
    // objects of the root, which must outlive the pages.
    RootContext context;
    screen_frame::ScreenLook look;
    // The links work with this opener, so it is declared before them and destroyed after them.
    // Being on the heap, it also keeps its address when the struct is moved into the shared
    // pointer.
    std::unique_ptr<DesktopUrlOpener> opener = std::make_unique<DesktopUrlOpener>();
    std::unique_ptr<AppLinksServices> links;

    void cancelEvent() const { context.locator.get<sdk_handler::SdkHandlerRepo>()->cancelEvent(); }
    // The connectivity handling's popup for a login or activation answered "not reachable".
    void showNoConnection() const
    {
        using network_connectivity_handler::NetworkConnectivityHandler;
        // This service is not in the list that registerPinPages requires, so it is looked up only
        // when present; without it the popup is left out and the login or activation goes on as
        // usual.
        if (context.locator.isRegistered<NetworkConnectivityHandler>()) // the shell registers it
            context.locator.get<NetworkConnectivityHandler>()->reportNotReachable();
    }
    // Ends a countdown that may be running before it starts one of 600 seconds, ten minutes.
    // Opening the dashboard stops this timer again and starts its own, so after an activation the
    // time counts afresh from there.
    void restartInactivityTimer() const
    {
        auto timer = context.locator.get<time_out::TimeOutBloc>();
        timer->add(time_out::StopTimerIfActive{});
        timer->add(time_out::StartTimer{std::chrono::seconds(600)});
    }

    // Gives a factory, since a widget can sit in one place only and each page needs its own. The
    // widget is made without a parent, so the page that calls the factory has to take it over.
    std::function<QWidget*()> updateWarning() const
    {
        return [] { return new UpdateNecessaryWarningWidget(ColorConfig::instance()); };
    }

    // Hands an update status over to the update dialog, which takes the overlay over.
    using ShowUpdate = std::function<void(bool, const sdk_handler::UserIdModel&, std::function<void(bool)>)>;
    // The flag is fixed when the callback is made: true for the page that sets a new PIN, false
    // for the login page.
    ShowUpdate showUpdate(bool fromActivation) const
    {
        // A weak pointer, so that a waiting page does not prolong the life of the update holder; a
        // status that arrives after the holder has gone is dropped.
        std::weak_ptr<UpdateBloc> update = context.locator.get<UpdateBloc>();
        return [update, fromActivation](bool necessary, const sdk_handler::UserIdModel& user,
                                        std::function<void(bool)> closed) {
            if (auto holder = update.lock())
                holder->add(ShowUpdatePopEvent{necessary, user, std::move(closed), fromActivation});
        };
    }

    // The success panel over the current page, sliding up over a dimmed page; its button
    // replaces the whole stack with the user's dashboard.
    void showActivationSuccess(const sdk_handler::UserIdModel& user) const
    {
        AppRouter& router = context.router;
        Route success;
        success.name = QStringLiteral("ActivationSuccess");
        success.kind = EntryKind::bottomSheet;
        success.transition = Transition::slideUp;
        success.barrierOpacity = 0.6;
        // Escape must not uncover the page below, whose activation is already finished. The
        // panel's button is the way on, to the dashboard of the user just activated.
        success.closesOnEscape = false;
        // The look and the user are copied into the build function, because the navigator keeps
        // the route after this method has returned and the reference to the user may have ended by
        // then.
        const screen_frame::ScreenLook pageLook = look;
        success.build = [pageLook, &router, user] {
            return new set_new_pin::ActivationSuccessPage(pageLook, [&router, user] {
                // The panel itself is among the entries that replaceAll removes, so the change
                // waits until the button's handler has returned.
                later(router, [&router, user] { router.replaceAll(routes::kDashboard, DashboardRouteArgs{user}); });
            });
        };
        router.navigator().push(success);
    }
};

// One page serves two cases. The first activation starts from the page itself and leads to the
// settings from its header icon; adding a user is opened on top of the login page, and the same
// icon leads back there.
void registerActivation(const std::shared_ptr<PinPagesShared>& shared)
{
    AppRouter& router = shared->context.router;
    router.registerPage<ActivationRouteArgs>(routes::kActivation, [shared, &router](const ActivationRouteArgs& args) -> QWidget* {
        activation::ActivationPageOptions options;
        options.isAddUserFlow = args.isAddUserFlow;
        options.showUpdateNecessaryWarning = args.showUpdateNecessaryWarning;
        options.updateWarning = shared->updateWarning();
        auto* page = new activation::ActivationPage(shared->look, options);
        connectBrandedFlow(shared->context, page, args); // shown only where the flow is configured
        // Copied out because args is a reference meant for the build call, while the handlers
        // below run much later.
        const bool addUser = args.isAddUserFlow;
        QObject::connect(page, &activation::ActivationPage::headerIconTapped, page, [&router, addUser] {
            if (addUser)
                router.pop();
            else
                router.push(routes::kSettings, settings::SettingsRouteArgs{});
        });
        // The page is also the context object of the connection below, so the handler cannot run
        // once the page is gone, and self is used there without a null check.
        QPointer<activation::ActivationPage> self(page);
        QObject::connect(page, &activation::ActivationPage::continueRequested, page, [&router, self, addUser] {
            set_new_pin::SetNewPinRouteArgs next;
            // The next page reads the user name and code from this live bloc instead of getting
            // copies. For that the activation page must stay on the stack, which is why the next
            // page is pushed and does not replace it.
            next.activationBloc = &self->bloc();
            next.isAddUserFlow = addUser;
            router.push(routes::kSetNewPin, next);
        });
        QObject::connect(page, &activation::ActivationPage::supportRequested, page,
                         [shared] { shared->links->handleLinks(std::nullopt, AppLinkType::support); });
        return page;
    });
}

void registerSetNewPin(const std::shared_ptr<PinPagesShared>& shared)
{
    AppRouter& router = shared->context.router;
    router.registerPage<set_new_pin::SetNewPinRouteArgs>(
        routes::kSetNewPin, [shared, &router](const set_new_pin::SetNewPinRouteArgs& args) -> QWidget* {
            // The branded flow brings the user name and code in the arguments. In the normal flow
            // they are taken from the activation page's bloc as it stands while this page is
            // built, and both are empty when there is no such bloc.
            QString username = args.username;
            QString code = args.activationCode;
            if (!args.tarselFlow) {
                username = args.activationBloc ? args.activationBloc->state().username : QString();
                code = args.activationBloc ? args.activationBloc->state().activationCode : QString();
            }
            const bool addUser = args.isAddUserFlow;
            ServiceLocator& locator = shared->context.locator;
            set_new_pin::SetNewPinServices services;
            // plain lambdas: the coroutine's frame holds what it needs, not this closure, which
            // goes with the page while the SDK answers
            services.activateFirst = [&locator](authentication::ActivateWithPinFlowCodeParams params) {
                return activateWith<authentication::ActivateWithPinFlowCode>(locator, std::move(params));
            };
            // Differs from activateFirst only in the use case it looks up. Both take the same
            // parameters and both return an empty optional for a failed call, so the bloc can
            // treat the answers alike.
            services.activateFurther = [&locator](authentication::ActivateWithPinFlowCodeParams params) {
                return activateWith<authentication::ActivateMultiUserWithPinFlowCode>(locator, std::move(params));
            };
            services.cancelEvent = [shared] { shared->cancelEvent(); };
            services.dismissOverlay = [shared] { shared->context.loading.add(HideLoadingIndicatorEvent{}); };
            services.restartInactivityTimer = [shared] { shared->restartInactivityTimer(); };
            services.showSuccess = [shared](const sdk_handler::UserIdModel& user) {
                shared->showActivationSuccess(user);
            };
            services.showUpdate = shared->showUpdate(true);
            services.showNoConnection = [shared] { shared->showNoConnection(); };
            // When a user is added, the login page is still on the stack and popping back to it
            // keeps its state. Otherwise the stack is replaced by a new activation page, and
            // updateNecessary decides whether it opens with the update warning: with true the
            // warning is shown.
            services.goBack = [&router, addUser](bool updateNecessary) {
                later(router, [&router, addUser, updateNecessary] {
                    if (addUser)
                        router.popUntil({routes::kLogin});
                    else
                        router.replaceAll(routes::kActivation, ActivationRouteArgs{false, updateNecessary, {}});
                });
            };
            services.versionText = &versionText;
            services.appName = &appName;
            services.tenant = firstTenant();
            services.popups = &shared->context.popups;
            services.loading = &shared->context.loading;

            set_new_pin::SetNewPinPageOptions options;
            // The icon leads back to the activation page, so it is shown only when that page was
            // the step before and a user is being added. With addUser true and tarselFlow false it
            // appears; with tarselFlow true it is hidden in either case.
            options.showBackIcon = addUser && !args.tarselFlow;
            // The services are moved into the bloc here, so every callback must be set before this
            // line. The page takes ownership of the bloc, which then lives as long as the page.
            auto* page = new set_new_pin::SetNewPinPage(
                shared->look, options, std::make_unique<set_new_pin::SetNewPinBloc>(std::move(services), addUser, username, code));
            // The bloc belongs to another page and may be absent from the start or be deleted
            // while this page is open, so it is tracked and tested before use.
            QPointer<activation::ActivationBloc> activationBloc = args.activationBloc;
            // The event to clear the code is added before the pop, while the activation page is
            // still covered, so that it does not come back with the code just used.
            auto back = [&router, activationBloc] {
                if (activationBloc)
                    activationBloc->add(activation::ClearActivationCodeEvent{});
                router.pop();
            };
            QObject::connect(page, &set_new_pin::SetNewPinPage::backTapped, page, back);
            // Closing leaves the whole flow, not just this step: when a user is added it skips the
            // activation page and stops at the login page. In a first activation there is no login
            // page to stop at, so closing does the same as going back.
            QObject::connect(page, &set_new_pin::SetNewPinPage::closeTapped, page, [&router, addUser, back] {
                if (addUser)
                    router.popUntil({routes::kLogin});
                else
                    back();
            });
            return page;
        });
}

// The login page's ways to the user list and settings pages.
void connectLoginExtras(const std::shared_ptr<PinPagesShared>& shared, login::LoginPage* page)
{
    AppRouter& router = shared->context.router;
    QPointer<login::LoginPage> self(page);
    QObject::connect(page, &login::LoginPage::editUsersRequested, page, [&router, self] {
        // The list page works on the login page's own bloc, so both see the same users. The login
        // page stays below it on the stack and keeps that bloc alive.
        router.push(routes::kEditUser, edit_user::EditUserRouteArgs{&self->bloc()});
    });
    QObject::connect(page, &login::LoginPage::settingsRequested, page, [&router, self] {
        // The login bloc sent along is what makes a factory reset possible from the settings:
        // registerSettingsPages ignores that request when no login bloc came with the arguments.
        settings::SettingsRouteArgs args;
        args.isLoginFlow = true;
        args.loginBloc = &self->bloc();
        router.push(routes::kSettings, args);
    });
}

void registerLogin(const std::shared_ptr<PinPagesShared>& shared)
{
    AppRouter& router = shared->context.router;
    router.registerPage<LoginRouteArgs>(routes::kLogin, [shared, &router](const LoginRouteArgs& args) -> QWidget* {
        ServiceLocator& locator = shared->context.locator;
        login::LoginServices services;
        services.login = runUseCase<authentication::LoginWithPin, authentication::LoginWithPinParams,
                                    authentication::LoginResult>(locator);
        services.cancelEvent = [shared] { shared->cancelEvent(); };
        // A function and not a stored flag, because the stack can change while a login is waiting
        // for its answer; the bloc gets the state at the moment it asks.
        services.loginPageOnStack = [&router] { return router.isOnStack(routes::kLogin); };
        // The user is captured by value in the inner function: the reference parameter ends with
        // this call, but the stack change runs later from the event loop.
        services.openDashboard = [&router](const sdk_handler::UserIdModel& user) {
            later(router, [&router, user] { router.replaceAll(routes::kDashboard, DashboardRouteArgs{user}); });
        };
        services.openWelcome = [&router] { later(router, [&router] { router.replaceAll(routes::kWelcome); }); };
        services.restartSdk = [shared] { shared->context.appInit.add(RestartAppSdk{}); };
        services.showNoConnection = [shared] { shared->showNoConnection(); };
        services.showUpdate = shared->showUpdate(false);
        services.versionText = &versionText;
        services.appName = &appName;
        services.popups = &shared->context.popups;
        services.loading = &shared->context.loading;

        std::vector<UserDetailsPtr> users = args.usersList;
        // An empty list becomes a list with one default entry, so the login bloc is never built
        // without a user.
        if (users.empty()) // the first-screen choice never sends an empty list; stay usable anyway
            users.push_back(std::make_shared<const UserDetails>());
        login::LoginPageOptions options;
        options.osLocaleName = QLocale::system().name();
        options.updateWarning = shared->updateWarning();
        auto* page = new login::LoginPage(shared->look, options, std::make_unique<login::LoginBloc>(std::move(services), users));
        QPointer<login::LoginPage> self(page);
        // Sends the list held by the bloc at the moment of the click, not the one from args, since
        // users may have been removed after the page was built.
        QObject::connect(page, &login::LoginPage::addUserRequested, page, [&router, self] {
            router.push(routes::kActivation, ActivationRouteArgs{true, false, self->bloc().state().usersList});
        });
        connectLoginExtras(shared, page);
        QObject::connect(page, &login::LoginPage::forgotPinRequested, page,
                         [shared] { shared->links->handleLinks(std::nullopt, AppLinkType::forgotPassword); });
        return page;
    });
}

// Translates the app's configuration into the authentication library's own type. The numbers are
// narrowed to 32 bits because that type's fields need it.
authentication::AppVersionConfig logoutVersion()
{
    const AppVersionConfig& config = AppVersionConfig::instance();
    authentication::AppVersionConfig version;
    version.appName = config.requireWindowsAppName(); // both Windows keys are required here
    version.locale = config.locale;
    version.majorVersion = static_cast<int32_t>(config.majorVersion);
    // The minor number is the Windows one and has to be configured, while the major and build
    // numbers are the common ones. versionLine is more lenient and falls back to the common minor
    // number.
    version.minorVersion = static_cast<int32_t>(config.requireWindowsMinorVersion());
    version.buildNumber = static_cast<int32_t>(config.buildNumber);
    return version;
}

void registerDashboard(const std::shared_ptr<PinPagesShared>& shared)
{
    AppRouter& router = shared->context.router;
    router.registerPage<DashboardRouteArgs>(routes::kDashboard, [shared, &router](const DashboardRouteArgs& args) -> QWidget* {
        ServiceLocator& locator = shared->context.locator;
        dashboard::DashboardServices services;
        services.sendLoginTransaction = [&locator](std::string code) -> QCoro::Task<bool> {
            auto repository = locator.get<authentication::AuthRepository>();
            const bool accepted = co_await repository->sendLoginTransaction(std::move(code));
            co_return accepted;
        };
        services.logout =
            runUseCase<authentication::Logout, authentication::LogoutParams, authentication::LogoutResult>(locator);
        // Passed as a function, so the keys that logoutVersion requires are read at logout and a
        // missing one does not keep the dashboard from opening.
        services.versionConfig = &logoutVersion;
        services.cancelEvent = [shared] { shared->cancelEvent(); };
        // The status page is pushed over the dashboard, so the bloc it gets a pointer to stays
        // alive below it. Replacing the stack here would delete that bloc.
        services.openStatus = [&router](const QString& message, dashboard::DashboardBloc* holder) {
            transaction_status::SendTransactionStatusRouteArgs next;
            next.statusIconPath = QStringLiteral("assets/commons/account.svg");
            next.message = message;
            next.dashboardBloc = holder;
            router.push(routes::kSendTransactionStatus, next);
        };
        services.openLogin = [&router](std::vector<UserDetailsPtr> users) {
            later(router, [&router, users] { router.replaceAll(routes::kLogin, LoginRouteArgs{users}); });
        };
        services.openActivation = [&router] {
            later(router, [&router] { router.replaceAll(routes::kActivation, ActivationRouteArgs{}); });
        };
        services.popups = &shared->context.popups;
        services.loading = &shared->context.loading;

        // the inactivity timer runs while the dashboard exists (a timer from the activation ends first)
        const std::shared_ptr<time_out::TimeOutBloc> timer = locator.get<time_out::TimeOutBloc>();
        timer->add(time_out::StopTimer{});
        // The same ten minutes as in restartInactivityTimer; the two values need to be changed
        // together, or the time allowed would differ before and after the dashboard opens.
        timer->add(time_out::StartTimer{std::chrono::seconds(600)});
        dashboard::DashboardPageOptions options;
        options.clock = locator.get<bloc::Clock>().get(); // the locator keeps it for the whole run
        // Held weakly by the option, so that the page can report whether it is open for
        // transactions without keeping the holder alive; once the holder is gone, the report is
        // dropped.
        std::weak_ptr<jov::JovBloc> transactions = locator.get<jov::JovBloc>();
        options.setOpenForTransactions = [transactions](bool open) {
            if (auto holder = transactions.lock())
                holder->add(jov::SetOpenForTransactionEvent{open});
        };
        options.clipboardText = [] { return QGuiApplication::clipboard()->text(); };
        // A user without an id gives the dashboard an empty string, so the bloc always receives a
        // text.
        const QString userId = QString::fromStdString(args.userIdModel.userId.value_or(std::string()));
        auto* page = new dashboard::DashboardPage(shared->look, options,
                                                  std::make_unique<dashboard::DashboardBloc>(std::move(services), userId));
        std::weak_ptr<time_out::TimeOutBloc> weakTimer = timer;
        // Runs while the page is being destroyed, however it left the stack, so it uses the timer
        // alone and nothing of the page. The timer may have run out or been stopped by then, hence
        // the event that stops it only if active; the weak pointer covers a timer destroyed before
        // the page.
        QObject::connect(page, &QObject::destroyed, [weakTimer] {
            if (auto t = weakTimer.lock())
                t->add(time_out::StopTimerIfActive{});
        });
        QPointer<dashboard::DashboardPage> self(page);
        QObject::connect(page, &dashboard::DashboardPage::settingsRequested, page, [&router, self] {
            settings::SettingsRouteArgs settingsArgs;
            settingsArgs.isUserLoggedIn = true;
            // Logout from the settings goes through this bloc, because the dashboard's services
            // hold the logout call and the ways to the next page.
            settingsArgs.dashboardBloc = &self->bloc();
            router.push(routes::kSettings, settingsArgs);
        });
        QObject::connect(page, &dashboard::DashboardPage::bankSiteRequested, page,
                         [shared] { shared->links->handleLinks(std::nullopt, AppLinkType::sendTransaction); });
        return page;
    });
    router.registerPage<transaction_status::SendTransactionStatusRouteArgs>(
        routes::kSendTransactionStatus,
        [shared, &router](const transaction_status::SendTransactionStatusRouteArgs& args) -> QWidget* {
            auto* page = new transaction_status::SendTransactionStatusPage(shared->look, args);
            QObject::connect(page, &transaction_status::SendTransactionStatusPage::closeRequested, page,
                             [&router] { router.pop(); });
            return page;
        });
}

// Pushed by the settings page and read by the menu's builder, which needs it only to choose the
// page that closing the menu returns to.
struct MenuRouteArgs
{
    bool isUserLoggedIn = false;
};

// Makes a new widget at each call, as the settings and the menu page each need their own. An
// application version set on the program wins over the configured numbers. Without one, major 3,
// minor 4, Windows minor 7 and build 12 give "3.7.12"; with no Windows minor the text is "3.4.12".
QWidget* versionLine()
{
    const AppVersionConfig& config = AppVersionConfig::instance();
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) // no package version set: the configured version numbers
        version = QStringLiteral("%1.%2.%3")
                      .arg(config.majorVersion)
                      .arg(config.windowsMinorVersion.value_or(config.minorVersion))
                      .arg(config.buildNumber);
    return new AppVersion(version, config.displayBuildNumber);
}

// Used by both the user list and the factory reset, so one user and all users are removed through
// the same call and with the same test for success.
edit_user::RemoveServices removeServices(const std::shared_ptr<PinPagesShared>& shared)
{
    ServiceLocator& locator = shared->context.locator;
    edit_user::RemoveServices services;
    services.removeUser = [&locator](authentication::UserIdentifier user) -> QCoro::Task<bool> {
        auto useCase = locator.get<authentication::RemoveUser>();
        // named locals only: GCC 12 destroys temporaries of an awaited expression twice
        authentication::RemoveUserParams params{std::move(user)};
        auto removal = useCase->call(std::move(params));
        auto answer = co_await std::move(removal);
        // Removal counts as done only if the call succeeded and its status is ok. The order
        // matters: for a failed call the left side is false and value() is not read.
        co_return answer.isSuccess() && answer.value().status == authentication::StatusType::ok;
    };
    services.cancelEvent = [shared] { shared->cancelEvent(); };
    services.popups = &shared->context.popups;
    services.loading = &shared->context.loading;
    return services;
}

void registerUserPages(const std::shared_ptr<PinPagesShared>& shared)
{
    AppRouter& router = shared->context.router;
    router.registerPage<edit_user::EditUserRouteArgs>(
        routes::kEditUser, [shared, &router](const edit_user::EditUserRouteArgs& args) -> QWidget* {
            if (!args.loginBloc)
                return new QWidget; // the login page went in the meantime
            QPointer<login::LoginBloc> loginBloc = args.loginBloc;
            // The login page's bloc goes to both the new bloc and the page, so removals and the
            // displayed list refer to the same users. It is dereferenced here, which is why the
            // null case returned earlier.
            auto* page = new edit_user::EditUserPage(
                shared->look, std::make_unique<edit_user::EditUserBloc>(removeServices(shared), *args.loginBloc),
                *args.loginBloc);
            QObject::connect(page, &edit_user::EditUserPage::closeRequested, page, [&router, loginBloc] {
                // Reads the list at closing time, so removals count: with two users left a new
                // login page opens with both, with none left the welcome page opens. The list is
                // copied because replaceAll removes the login page, and its bloc with it. A bloc
                // that has already gone is treated like an empty list.
                std::vector<UserDetailsPtr> users = loginBloc ? loginBloc->state().usersList : std::vector<UserDetailsPtr>{};
                if (users.empty())
                    router.replaceAll(routes::kWelcome);
                else
                    router.replaceAll(routes::kLogin, LoginRouteArgs{std::move(users)});
            });
            return page;
        });
    router.registerPage<factory_reset::FactoryResetRouteArgs>(
        routes::kFactoryReset, [shared, &router](const factory_reset::FactoryResetRouteArgs& args) -> QWidget* {
            // The bloc is dereferenced below, so without it an empty widget is returned; the
            // router still gets a page to show.
            if (!args.loginBloc)
                return new QWidget;
            auto* page = new factory_reset::FactoryResetPage(
                shared->look, std::make_unique<edit_user::FactoryResetBloc>(removeServices(shared), *args.loginBloc));
            QObject::connect(page, &factory_reset::FactoryResetPage::backRequested, page, [&router] { router.pop(); });
            // Back returns to the settings page, one step down, whereas close passes over it and
            // stops at the login page.
            QObject::connect(page, &factory_reset::FactoryResetPage::closeRequested, page,
                             [&router] { router.popUntil({routes::kLogin}); });
            return page;
        });
}

void registerSettingsPages(const std::shared_ptr<PinPagesShared>& shared)
{
    AppRouter& router = shared->context.router;
    // This page takes no route arguments, so it uses the untyped form of registerPage and leaves
    // the std::any unread.
    router.registerPage(routes::kChangePin, [shared, &router](const std::any&) -> QWidget* {
        ServiceLocator& locator = shared->context.locator;
        change_pin::ChangePinServices services;
        services.changePin = runUseCase<authentication::ChangePin, authentication::ChangePinParams,
                                        authentication::ChangePinResult>(locator);
        services.cancelEvent = [shared] { shared->cancelEvent(); };
        // Pops by name and not by one step, so the settings page is reached whatever lies above it
        // at that moment. The page's close signal goes further down, to the dashboard.
        services.backToSettings = [&router] { router.popUntil({routes::kSettings}); };
        services.popups = &shared->context.popups;
        services.loading = &shared->context.loading;
        auto* page = new change_pin::ChangePinPage(shared->look, std::make_unique<change_pin::ChangePinBloc>(std::move(services)));
        QObject::connect(page, &change_pin::ChangePinPage::backRequested, page, [&router] { router.pop(); });
        QObject::connect(page, &change_pin::ChangePinPage::closeRequested, page,
                         [&router] { router.popUntil({routes::kDashboard}); });
        return page;
    });
    router.registerPage<settings::SettingsRouteArgs>(
        routes::kSettings, [shared, &router](const settings::SettingsRouteArgs& args) -> QWidget* {
            auto* page = new settings::SettingsPage(shared->look, args, versionLine());
            const bool loggedIn = args.isUserLoggedIn;
            // Which bloc is set depends on the page that opened the settings: the login page sends
            // loginBloc, the dashboard sends dashboardBloc, and the activation page sends neither.
            // The factory reset and logout handlers therefore test theirs and do nothing without
            // it.
            QPointer<login::LoginBloc> loginBloc = args.loginBloc;
            QPointer<dashboard::DashboardBloc> dashboardBloc = args.dashboardBloc;
            QObject::connect(page, &settings::SettingsPage::closeRequested, page, [&router] { router.pop(); });
            QObject::connect(page, &settings::SettingsPage::changePinRequested, page,
                             [&router] { router.push(routes::kChangePin); });
            QObject::connect(page, &settings::SettingsPage::helpRequested, page,
                             [&router, loggedIn] { router.push(routes::kMenu, MenuRouteArgs{loggedIn}); });
            QObject::connect(page, &settings::SettingsPage::factoryResetRequested, page, [&router, loginBloc] {
                if (loginBloc)
                    router.push(routes::kFactoryReset, factory_reset::FactoryResetRouteArgs{loginBloc});
            });
            // Only passes the request on. The dashboard's bloc does the logout and then changes
            // the stack through its openLogin or openActivation callback, so this page must not
            // navigate itself.
            QObject::connect(page, &settings::SettingsPage::logoutRequested, page, [dashboardBloc] {
                if (dashboardBloc)
                    dashboardBloc->add(dashboard::LogoutEvent{});
            });
            return page;
        });
    router.registerPage<MenuRouteArgs>(routes::kMenu, [shared, &router](const MenuRouteArgs& args) -> QWidget* {
        auto* page = new settings::MenuPage(shared->look, versionLine());
        const bool loggedIn = args.isUserLoggedIn;
        QObject::connect(page, &settings::MenuPage::backRequested, page, [&router] { router.pop(); });
        // The menu lies over the settings page, and closing passes over both. For a logged-in user
        // the dashboard is below them; otherwise it may be the activation or the login page, so
        // both names are given as places to stop.
        QObject::connect(page, &settings::MenuPage::closeRequested, page, [&router, loggedIn] {
            if (loggedIn)
                router.popUntil({routes::kDashboard});
            else
                router.popUntil({routes::kActivation, routes::kLogin});
        });
        QObject::connect(page, &settings::MenuPage::linkRequested, page, [shared](settings::MenuLink link) {
            // Indexed by the value of MenuLink, so the entries must keep the order of that enum:
            // value 0 opens support, value 2 condition. A link added to the enum needs its entry
            // at the same position.
            static constexpr AppLinkType kTypes[] = {AppLinkType::support, AppLinkType::terms, AppLinkType::condition,
                                                     AppLinkType::privacy};
            shared->links->handleLinks(std::nullopt, kTypes[static_cast<int>(link)]);
        });
        return page;
    });
}

} // namespace

// Call it once the shell's holders are in the locator and the colour and feature configurations
// are loaded, since both are read here. The service check comes first, so a missing service throws
// before any page is registered.
void registerPinPages(const RootContext& context)
{
    // The branded bank-login flow is optional: it registers itself only where it is
    // configured (registerTarselPages).
    requireServices(context.locator, "PIN mode",
                    {
                        requiredService<LocaleServices>("app::LocaleServices"),
                        requiredService<bloc::Clock>("bloc::Clock"),
                        requiredService<sdk_handler::SdkHandlerRepo>("sdk_handler::SdkHandlerRepo"),
                        requiredService<authentication::AuthRepository>("authentication::AuthRepository"),
                        requiredService<authentication::ActivateWithPinFlowCode>("authentication::ActivateWithPinFlowCode"),
                        requiredService<authentication::ActivateMultiUserWithPinFlowCode>(
                            "authentication::ActivateMultiUserWithPinFlowCode"),
                        requiredService<authentication::LoginWithPin>("authentication::LoginWithPin"),
                        requiredService<authentication::Logout>("authentication::Logout"),
                        requiredService<authentication::RemoveUser>("authentication::RemoveUser"),
                        requiredService<authentication::ChangePin>("authentication::ChangePin"),
                        // the shell's holders, which the root makes before the modes register
                        requiredService<time_out::TimeOutBloc>("time_out::TimeOutBloc"),
                        requiredService<jov::JovBloc>("jov::JovBloc"),
                        requiredService<UpdateBloc>("app::UpdateBloc"),
                    });
    // Only the first two members are given; the opener gets its default and links stays empty
    // until the next statement, because AppLinksServices needs a reference to the opener that
    // already belongs to the shared object.
    auto shared = std::make_shared<PinPagesShared>(PinPagesShared{context, screenLook(context.storage)});
    shared->links = std::make_unique<AppLinksServices>(
        FeatureConfig::instance(),
        [locales = context.locator.get<LocaleServices>()] { return QString::fromStdString(locales->languageTag()); },
        *shared->opener);
    // An address that could not be opened is shown in a popup for the user to copy, so a tapped
    // link still has a visible result. The popups holder is captured by reference and outlives
    // this call.
    shared->links->setNotOpenedHandler(
        [&popups = context.popups](const QUrl& url) { showAddressToCopy(popups, url.toString()); });
    registerActivation(shared);
    registerSetNewPin(shared);
    registerLogin(shared);
    registerDashboard(shared);
    registerUserPages(shared);
    registerSettingsPages(shared);
    // The presenter in the locator gets a weak pointer, so the shared state is owned by the
    // router's builders alone and ends with them; a request after that does nothing.
    std::weak_ptr<PinPagesShared> pages = shared;
    // A presenter that is already registered stays in place. The one added here lets code outside
    // these pages open the same success panel, with the same way to the dashboard, through the
    // locator.
    if (!context.locator.isRegistered<set_new_pin::ActivationSuccessPresenter>())
        context.locator.registerSingleton<set_new_pin::ActivationSuccessPresenter>(
        std::make_shared<set_new_pin::ActivationSuccessPresenter>(
            set_new_pin::ActivationSuccessPresenter{[pages](const sdk_handler::UserIdModel& user) {
                if (auto alive = pages.lock())
                    alive->showActivationSuccess(user);
            }}));
}

} // namespace app
