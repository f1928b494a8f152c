/*
 * Prepares and opens the web-view page used for signing in with a token. registerWebviewPages runs
 * first: it checks the services and gives the router a builder for the page. openWebviewFlow then
 * has webviewFlowAddresses validate the configuration, builds the authentication holder, fills the
 * route's arguments with callbacks into the shell, and opens the route. A null user means
 * activation, a given one means login, and this choice decides the first address and how the page
 * enters the router's stack. The callbacks watch the shell's holders without owning them.
 */
#include "app/main/modes/webview_pages.h"

#include "app/main/modes/mode_wiring.h"

#include "app/core/config/feature_config.h"
#include "app/core/config/zr_config.h"
#include "app/core/services/storage_service.h"
#include "app/generated/qt/qs.h"
#include "app/init/app_init_events.h"
#include "app/locator/service_locator.h"
#include "app_auth/app_auth_service.h"
#include "authentication/use_cases.h"
#include "bloc/clock.h"
#include "common/errors.h"
#include "jov/bloc/jov_bloc.h"
#include "sdk_handler/domain/sdk_handler_repo.h"
#include "time_out/time_out_bloc.h"
#include "web_address/encoding.h"
#include "web_address/web_address.h"
#include "webview_flow/ascii_host.h"
#include "webview_flow/page/webview_flow_page.h"

#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace app {

namespace {

// Runs `change` from the event loop while `holder` exists.
template <class Holder>
void later(const QPointer<Holder>& holder, std::function<void()> change)
{
    // The test covers a holder that is already gone; passing it as the timer's context makes Qt
    // drop the call if it goes while the call is waiting. That is why the queued lambdas below use
    // their pointer without testing it again.
    if (holder)
        QTimer::singleShot(0, holder.data(), std::move(change));
}

// The shell's holder of type T, watched: the callbacks that use it do nothing once the
// shell is gone.
template <class T>
QPointer<T> watched(ServiceLocator& locator)
{
    // Only the bare pointer is kept, so the holder lives as long as the locator keeps it. T must
    // be registered and derive from QObject.
    return QPointer<T>(locator.get<T>().get());
}

} // namespace

// Judged by the registered use cases and not by the configuration. PIN login takes precedence:
// with both registered, or with neither, the answer is false.
bool isTokenMode(ServiceLocator& locator)
{
    return !locator.isRegistered<authentication::LoginWithPin>()
           && locator.isRegistered<authentication::LoginWithToken>();
}

// Collects the addresses for one opening of the flow and throws on the first setting that is
// missing or unusable, so the caller gets either a complete set or an exception. The one gap let
// through is the first page's address, which may come back empty.
WebviewFlowAddresses webviewFlowAddresses(const FeatureConfig& features, const ZrConfig& zr,
                                          const std::function<std::string(const std::string& path)>& readConfigFile,
                                          const UserDetails* user)
{
    WebviewFlowAddresses addresses;
    const std::string& firstTenant = features.firstTenant();
    // Login takes the first page and the dashboard from the user's own tenant, activation from the
    // first tenant. With a first tenant "a" and a user of "b", both addresses are looked up under
    // "b", while the change-PIN address below is still looked up under "a".
    const std::string& tenant = user ? user->tenantId : firstTenant;
    if (!features.tokenLoginConfig)
        throw common::StateError("No \"tokenLoginConfig\" is configured");
    const TokenLoginConfig& token = *features.tokenLoginConfig;

    // the first page: a missing entry leaves it empty (nothing to load)
    if (user) {
        // percent-encoded like the dashboard's values, so an id cannot add parameters to the address
        addresses.authUrl = web_address::fillUrlTemplate(
            TokenLoginConfig::addressFor(token.tokenLoginUrl, tenant, "tokenLoginUrl").value_or(std::string()),
            {{"{userId}", user->userId}});
        // Set for login only. During activation it stays empty, which is how the authentication
        // holder is told that no user is known yet.
        addresses.user = authentication::UserIdentifier{user->tenantId, user->userId};
    } else {
        addresses.authUrl =
            TokenLoginConfig::addressFor(token.tokenActivationUrl, tenant, "tokenActivationUrl").value_or(std::string());
    }

    if (!features.webviewConfig)
        throw common::StateError("No \"webviewConfig\" is configured");
    // Unlike the first page, a missing dashboard stops the flow here, before the user signs in to
    // something that could not be shown.
    const auto dashboard = features.webviewConfig->mainUrl.find(tenant);
    if (dashboard == features.webviewConfig->mainUrl.end())
        throw common::StateError("\"webviewConfig\" \"mainUrl\" has no entry for the tenant \"" + tenant + "\"");
    addresses.dashboardUrl = dashboard->second;

    const auto changePin = TokenLoginConfig::addressFor(token.changePinUrl, firstTenant, "changePinUrl");
    if (!changePin)
        throw common::StateError("\"tokenLoginConfig\" \"changePinUrl\" has no entry for the tenant \"" + firstTenant
                                 + "\"");
    addresses.changePinUrl = *changePin;

    // The redirect is recognised by its parsed address, so the flow needs the deployment's
    // exact redirect address rather than a guess, read as the engine writes it: an international
    // host name in its ASCII form. One that cannot be read so, that the web view refuses to
    // open, or whose host Qt hands the application as another or as none, is never recognised or
    // reached, and a sign-in waiting for it would never end: it is named as the file writes it.
    if (!zr.iam || zr.iam->redirectUri.empty())
        throw common::StateError("No \"iam\" \"redirectUri\" is configured in \"zr_config.json\"");
    // Quotes the address for the messages below. As JSON, a line break in it is written as \n and
    // keeps the message on one line; non-ASCII letters stay readable, and invalid UTF-8 is
    // replaced instead of making dump throw.
    const std::string named =
        nlohmann::json(zr.iam->redirectUri).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto redirectUri = webview_flow::asciiHostAddress(zr.iam->redirectUri);
    // Parses the ASCII form, not the text of the file. A failed conversion and a failed parse both
    // end as an empty value, so one message serves the two.
    const auto redirect = redirectUri ? web_address::resourceAddress(*redirectUri) : std::nullopt;
    if (!redirect)
        throw common::StateError("The \"iam\" \"redirectUri\" " + named
                                 + " in \"zr_config.json\" is no http(s) address the sign-in can recognise (write an "
                                   "international host name in its ASCII form, \"xn--...\")");
    // The address is well formed at this point; this separates one that can be recognised from one
    // that can also be opened, each with its own message.
    if (!redirect->opens)
        throw common::StateError("The \"iam\" \"redirectUri\" " + named
                                 + " in \"zr_config.json\" is no address the web view can open");
    if (!webview_flow::handedOnAsWritten(*redirectUri))
        throw common::StateError("The \"iam\" \"redirectUri\" " + named
                                 + " in \"zr_config.json\" has a host name the web view hands on as another or as "
                                   "none (an \"xn--\" label that is no name, a label over 63 octets, a leading or "
                                   "trailing hyphen)");
    // The converted form is handed on, since that is the one the checks above were made on; the
    // text as written in the file appears only in the messages.
    addresses.redirectUri = *redirectUri;

    // Read last, after the settings have passed. For a server named "srv" the path is
    // "srv/iam_trusted_certs.pem"; if the reader throws, the exception goes to the caller like the
    // errors above.
    addresses.certificate = readConfigFile(features.firstServer().name + "/iam_trusted_certs.pem");
    return addresses;
}

void registerWebviewPages(const RootContext& context)
{
    // These are the services openWebviewFlow later takes from the locator. A further lookup there
    // needs an entry here, or its absence shows only when a user opens the flow.
    requireServices(context.locator, "token mode",
                    {
                        requiredService<bloc::Clock>("bloc::Clock"),
                        requiredService<sdk_handler::SdkHandlerRepo>("sdk_handler::SdkHandlerRepo"),
                        requiredService<authentication::ActivateWithToken>("authentication::ActivateWithToken"),
                        requiredService<authentication::LoginWithToken>("authentication::LoginWithToken"),
                        // the shell's holders, which the root makes before the modes register
                        requiredService<time_out::TimeOutBloc>("time_out::TimeOutBloc"),
                        requiredService<jov::JovBloc>("jov::JovBloc"),
                    });
    context.router.registerPage(routes::kWebviewFlow, [](const std::any& args) -> QWidget* {
        // only openWebviewFlow opens this route: it always hands over the arguments
        const auto& flow = std::any_cast<const webview_flow::WebviewFlowRouteArgs&>(args);
        // The cast above gives a reference into the router's argument without copying it, and
        // throws if the route was opened with another type.
        auto* page = new webview_flow::WebviewFlowPage(flow);
        // the signed-in page's time-out and transactions end with it, whatever replaces it
        QObject::connect(page, &QObject::destroyed, [stop = flow.stopTimer, open = flow.setOpenForTransaction] {
            // Both callbacks were copied into the lambda, as the route's arguments may be gone
            // when the page is destroyed. Each tests its own holder, so this also works when the
            // shell goes first.
            stop();
            open(false);
        });
        return page;
    });
}

// Returns false with the router untouched when the flow cannot start, so the current page stays.
// True means that the route was opened, not that the sign-in succeeded.
bool openWebviewFlow(const RootContext& context, const UserDetailsPtr& user)
{
    ServiceLocator& locator = context.locator;
    WebviewFlowAddresses addresses;
    try {
        const StorageService* storage = &context.storage;
        // Everything thrown while the addresses are collected, including a failed read of the
        // certificate file, ends in the one catch below. The reader lambda is used only during
        // this call.
        addresses = webviewFlowAddresses(
            FeatureConfig::instance(), ZrConfig::instance(),
            [storage](const std::string& path) { return storage->readAssetAsString(path); }, user.get());
    } catch (const std::exception& error) {
        qWarning("[WebviewFlow] the web-view flow cannot start: %s", error.what());
        // the configuration's fault, which the user cannot mend: the log is for whoever can
        const QS texts = QS::current();
        context.popups.add(
            ShowSingleButtonPopupEvent{texts.signInNotStarted_title(), texts.signInNotStarted_message(), {}});
        return false;
    }
    // Tested before the lookups below, for a run in which the token mode was not set up. This case
    // is only logged; no popup is shown.
    if (!locator.isRegistered<authentication::ActivateWithToken>()
        || !locator.isRegistered<authentication::LoginWithToken>()) {
        qWarning("[WebviewFlow] the web-view flow cannot start: the token use cases are not registered");
        return false;
    }

    auto sdk = locator.get<sdk_handler::SdkHandlerRepo>();
    auto appAuth = std::make_shared<app_auth::AppAuthService>(*sdk, app_auth::platformOsAuthClient());
    // the service refers to the repository, which the locator keeps for the whole run
    auto authService = std::make_shared<webview_flow::AppAuthSignInService>(std::move(appAuth));

    QPointer<AppInitBloc> appInit(&context.appInit);
    webview_flow::AuthenticationBlocServices services;
    services.activateWithToken = locator.get<authentication::ActivateWithToken>();
    services.loginWithToken = locator.get<authentication::LoginWithToken>();
    // Logging out does not navigate from here: it asks the root to restart the SDK, and does
    // nothing once the root's holder is gone.
    services.logout = [appInit] {
        if (appInit)
            appInit->add(RestartAppSdk{});
    };
    // The same instance goes into args.authService below, so the authentication holder and the
    // page work with one sign-in service.
    services.authService = authService;
    services.otpSource = std::make_shared<webview_flow::FedOtpCodeSource>();
    services.clock = locator.get<bloc::Clock>().get(); // the locator keeps it for the whole run
    // The holder and the page both need the redirect address. They get it from the same checked
    // value, so they cannot disagree about which address ends the sign-in.
    services.redirectUri = addresses.redirectUri;

    webview_flow::WebviewFlowRouteArgs args;
    args.authUrl = addresses.authUrl;
    args.dashboardUrl = addresses.dashboardUrl;
    args.certificate = addresses.certificate;
    args.changePinUrl = addresses.changePinUrl;
    args.redirectUri = addresses.redirectUri;
    // The services are moved in, so each field has to be set before this line.
    args.authBloc = std::make_shared<webview_flow::AuthenticationBloc>(std::move(services), addresses.user);
    args.authService = authService;
    try {
        args.loaderPicture =
            QByteArray::fromStdString(context.storage.getAssestFromBundle("assets/commons/trusted_alert_icon.svg"));
    } catch (const std::exception&) {
        // a missing picture leaves its place empty; the loader still shows its text
    }
    try {
        args.backPicture = QByteArray::fromStdString(context.storage.getAssestFromBundle("assets/commons/back_button.svg"));
    } catch (const std::exception&) {
        // a missing picture leaves the back control blank; Escape and Alt+Left still lead back
    }

    // The overlay and the popups go on the stack from the event loop, in the order asked: the
    // page asks for the overlay while the router is still building it, and an overlay opened
    // then would lie below the page, where it can no longer be removed.
    QPointer<LoadingIndicatorBloc> loading(&context.loading);
    QPointer<PopupBloc> popups(&context.popups);
    args.showLoadingIndicator = [loading](QString title, QString message) {
        later(loading, [loading, title, message] { loading->add(ShowLoadingIndicatorEvent{title, message}); });
    };
    // Hiding is queued just like showing. If it ran at once, it could overtake a waiting request
    // to show, and the overlay would then appear with nothing left to remove it.
    args.hideLoadingIndicator = [loading] {
        later(loading, [loading] { loading->add(HideLoadingIndicatorEvent{}); });
    };
    args.showSinglePopUp = [popups](QString title, QString description) {
        later(popups, [popups, title, description] { popups->add(ShowSingleButtonPopupEvent{title, description, {}}); });
    };
    // The answer comes from the popup's buttons: Yes gives true, Cancel gives false. If the popup
    // holder is gone, the question is never put and the answer is never called, so the caller must
    // not block on it.
    args.registerBiometric = [popups](std::function<void(bool)> answer) {
        later(popups, [popups, answer] {
            const QS texts = QS::current();
            popups->add(ShowDoubleButtonPopupEvent{texts.createNewPinScreen_biometricTitle(),
                                                   texts.createNewPinScreen_biometricLabel(),
                                                   [answer] { answer(true); }, texts.loginScreen_yesLabel(),
                                                   [answer] { answer(false); }, texts.loginScreen_cancelLabel()});
        });
    };
    args.showBiometricsUnavailable = [popups] {
        later(popups, [popups] {
            const QS texts = QS::current();
            popups->add(ShowSingleButtonPopupEvent{texts.createNewPinScreen_biometricTitle(),
                                                   texts.createNewPinScreen_biometricNotAvailable(), {}});
        });
    };
    // The callback takes no cause, so the user reads the same general advice to contact support
    // whatever went wrong.
    args.showSignInFailed = [popups] {
        later(popups, [popups] {
            const QS texts = QS::current();
            popups->add(ShowSingleButtonPopupEvent{texts.loginError_errorTitleLoginFailed(),
                                                   texts.loginError_errorOccurredContactSupport(), {}});
        });
    };
    // Builds all the texts for one failure. They are looked up on each call, so they follow the
    // language in use when the failure happens. signedIn changes only the label of the way back:
    // to the dashboard or to the sign-in.
    args.describeLoadFailure = [](const webview_flow::LoadFailure& failure, bool signedIn) {
        const QS texts = QS::current();
        QString message;
        // There is no default case, so a compiler that warns about unhandled enumerators points
        // here when a kind is added. Without its own case, a kind would leave the message empty.
        switch (failure.kind) {
        case webview_flow::LoadFailure::Kind::unreachable:
            message = texts.webPageNotLoaded_unreachable();
            break;
        case webview_flow::LoadFailure::Kind::untrusted:
            message = texts.webPageNotLoaded_untrusted();
            break;
        case webview_flow::LoadFailure::Kind::httpError:
            // The HTTP status goes into the text, so a 503 can be told from a 404. The badAddress
            // case passes the engine's error instead, as no server answered there.
            message = formatMessage(texts.webPageNotLoaded_httpError(), failure.httpStatus);
            break;
        case webview_flow::LoadFailure::Kind::noAnswer:
            message = texts.webPageNotLoaded_noAnswer();
            break;
        case webview_flow::LoadFailure::Kind::stopped:
            message = texts.webPageNotLoaded_stopped();
            break;
        case webview_flow::LoadFailure::Kind::badAddress:
            message = formatMessage(texts.webPageNotLoaded_badAddress(), failure.engineError);
            break;
        case webview_flow::LoadFailure::Kind::pageStopped:
            message = texts.webPageNotLoaded_pageStopped();
            break;
        case webview_flow::LoadFailure::Kind::stoppedAnswered:
            message = texts.webPageNotLoaded_stoppedAnswered();
            break;
        case webview_flow::LoadFailure::Kind::notResponding:
            message = texts.webPageNotLoaded_notResponding();
            break;
        case webview_flow::LoadFailure::Kind::oneTimeUsed:
            message = texts.webPageNotLoaded_signInAgain();
            break;
        case webview_flow::LoadFailure::Kind::dashboardElsewhere:
            message = texts.webPageNotLoaded_dashboardElsewhere();
            break;
        }
        const bool notResponding = failure.kind == webview_flow::LoadFailure::Kind::notResponding;
        // The texts are matched to the fields by position and all have the same type, so the
        // compiler would not notice two of them swapped.
        return webview_flow::LoadFailureTexts{
            notResponding ? texts.webPageNotLoaded_notRespondingTitle() : texts.webPageNotLoaded_title(), message,
            texts.webPageNotLoaded_retry(),
            signedIn ? texts.webPageNotLoaded_backToDashboard() : texts.webPageNotLoaded_backToSignIn(),
            texts.settingsScreen_settingsLogout(), texts.webPageNotLoaded_signInAgain(), texts.webPageNotLoaded_wait()};
    };
    args.describeScriptDialogs = [](const QString& site) {
        const QS texts = QS::current();
        // An unknown site has complete sentences of its own; filling an empty name into the usual
        // ones would leave a gap in them. Both branches give the fields in the same order.
        if (site.isEmpty())
            return webview_flow::ScriptDialogTexts{texts.webPageDialog_alertTitleUnknownSite(),
                                                   texts.webPageDialog_confirmTitleUnknownSite(),
                                                   texts.webPageDialog_promptTitleUnknownSite(),
                                                   texts.webPageDialog_unknownSiteSays(), texts.webPageDialog_stopBoxes()};
        return webview_flow::ScriptDialogTexts{formatMessage(texts.webPageDialog_alertTitle(), site),
                                               formatMessage(texts.webPageDialog_confirmTitle(), site),
                                               formatMessage(texts.webPageDialog_promptTitle(), site),
                                               formatMessage(texts.webPageDialog_siteSays(), site),
                                               texts.webPageDialog_stopBoxes()};
    };
    // These two labels are fixed when the flow opens, unlike the texts in the callbacks above,
    // which are looked up at each call.
    args.stopLoadingLabel = QS::current().loginScreen_cancelLabel();
    args.loadingLabel = QS::current().serverForm_loading();
    args.clock = locator.get<bloc::Clock>().get(); // the locator keeps it for the whole run
    const QPointer<time_out::TimeOutBloc> timer = watched<time_out::TimeOutBloc>(locator);
    // Sent directly and not through later(), since it puts nothing on the router's stack; hence
    // the test of its own. A value of 300 starts a timer of five minutes.
    args.startTimer = [timer](int seconds) {
        if (timer)
            timer->add(time_out::StartTimer{std::chrono::seconds(seconds)});
    };
    args.stopTimer = [timer] {
        if (timer)
            timer->add(time_out::StopTimer{});
    };
    const QPointer<jov::JovBloc> transactions = watched<jov::JovBloc>(locator);
    // The page opens and closes this as it needs, and the destroyed handler set in
    // registerWebviewPages closes it at the end with false.
    args.setOpenForTransaction = [transactions](bool open) {
        if (transactions)
            transactions->add(jov::SetOpenForTransactionEvent{open});
    };

    // Login clears the stack, so no earlier page can be reached behind the signed-in one.
    // Activation takes the place of the current page and leaves those below it. The arguments are
    // moved, so nothing may read them afterwards.
    if (user)
        context.router.pushAndRemoveAll(routes::kWebviewFlow, std::move(args));
    else
        context.router.replace(routes::kWebviewFlow, std::move(args));
    return true;
}

} // namespace app
