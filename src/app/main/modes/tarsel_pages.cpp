/*
 * Wires the branded bank-login flow into the locator, the router and the activation page.
 * Registration supplies the repository, a factory for flow holders and the builder of the flow's
 * page; connectBrandedFlow looks for the route and the factory, so it has to run after
 * registration. A tap on the link makes a new holder, whose first states decide whether the flow's
 * page opens and whether it is closed again with an error. One holder is shared by the starter and
 * the page, and the activation code it yields leads on to the set-new-PIN page.
 */
#include "app/main/modes/tarsel_pages.h"

#include "app/main/modes/mode_wiring.h"

#include "app/core/config/color_config.h"
#include "app/core/config/feature_config.h"
#include "app/core/services/storage_service.h"
#include "app/features/activation/activation_page.h"
#include "app/features/popup/address_popup.h"
#include "app/features/set_new_pin/set_new_pin_page.h"
#include "app/generated/qt/qs.h"
#include "app/locator/service_locator.h"
#include "app/startup/locator_setup.h"
#include "app/utils/app_links_services.h"
#include "app/utils/color_extension.h"
#include "app/utils/locale_services.h"
#include "bloc/clock.h"
#include "pym_ui/pym_text.h"
#include "sdk_handler/domain/sdk_handler_repo.h"
#include "tarsel/tarsel_page.h"
#include "tarsel_data/page_config_model.h"
#include "tarsel_data/sdk_http_requester.h"
#include "tarsel_data/tarsel_repo_impl.h"

#include <QPointer>
#include <QUrl>

namespace app {

namespace {

// the fixed value every HTTP request model hands to the SDK in its byte list (a setting)
std::vector<std::uint8_t> requestBytes()
{
    return FeatureConfig::instance().requestBytes();
}

// Called both when a holder is made and when the page opens, so the two get their texts in the
// same way. The model holds plain UTF-8 strings, which do not follow a later change of language.
tarsel::StringsModel flowTexts()
{
    const QS texts = QS::current(); // the language of the moment the flow starts
    tarsel::StringsModel strings;
    strings.noInternetMessage = texts.no_internet_message().toStdString();
    strings.creditCardEmpty = texts.token_login_error_credit_card_empty().toStdString();
    strings.creditCardNotValid = texts.token_login_error_credit_card_not_valid().toStdString();
    strings.usernameEmpty = texts.tokenLoginError_UsernameEmpty().toStdString();
    strings.dataEmpty = texts.tokenLoginError_tokenLoginErrorDataEmpty().toStdString();
    strings.userAlreadyRegistered = texts.activationMessages_errorUserAlreadyRegistered().toStdString();
    strings.activationFailedTitle = texts.activationMessages_titleActivationFailed().toStdString();
    strings.cancelLabel = texts.loginScreen_cancelLabel().toStdString();
    return strings;
}

tarsel::ImagesModel flowImages(const StorageService& storage)
{
    // Each picture is read under its own catch, so one that fails does not cost the flow the
    // others.
    const auto read = [&storage](const char* path) {
        try {
            return QByteArray::fromStdString(storage.getAssestFromBundle(path));
        } catch (const std::exception&) {
            return QByteArray(); // a missing picture leaves its place empty; the flow still works
        }
    };
    tarsel::ImagesModel images;
    images.backButton = read("assets/commons/back_button.svg");
    images.checkboxChecked = read("assets/token_login_screen/circle-checkbox-full.svg");
    images.checkboxUnchecked = read("assets/token_login_screen/circle-checkbox.svg");
    images.cardVisa = read("assets/token_login_screen/card-visa.svg");
    images.cardMaestro = read("assets/token_login_screen/card-maestro.svg");
    images.cardIcon = read("assets/token_login_screen/card-ico.svg");
    images.letterIcon = read("assets/token_login_screen/letter-ico.svg");
    images.deviceIcon = read("assets/token_login_screen/device-ico.svg");
    images.successIcon = read("assets/commons/success_icon.svg");
    images.alertIcon = read("assets/commons/trusted_alert_icon.svg");
    return images;
}

// The arguments of routes::kTarsel. openFlow pushes exactly this type and the page builder is
// registered for it, so the two must change together.
struct TarselRouteArgs
{
    // The holder the starter listens to, not a second one: the page must show the run that
    // StartActivation began.
    std::shared_ptr<tarsel::TarselBloc> bloc;
    tarsel::ImagesModel images;
    tarsel::StringsModel strings;
    tarsel::TarselPage::CodeCallback onReceivedActivationCode;
    QString loadingPopupText;
    QString secondaryLoadingPopupText;
    QStringList userList;
};

// The activation page's side of the flow: the holder of the latest tap and the page's
// subscription to it. A child of the activation page; closes its holder when that goes.
class BrandedFlowStarter : public QObject
{
public:
    BrandedFlowStarter(const TarselContext& context, const ActivationRouteArgs& args, QObject* parent)
        : QObject(parent), m_context(context), m_addUser(args.isAddUserFlow)
    {
        // The ids are copied while the page is being connected, and null entries are dropped: a
        // list of null and "u1" leaves just "u1".
        for (const UserDetailsPtr& user : args.usersList) {
            if (user)
                m_userIds.push_back(QString::fromStdString(user->userId));
        }
    }
    // The holder is null until the first tap. The flow page's destroyed handler closes the same
    // holder, so close() must accept being called more than once.
    ~BrandedFlowStarter() override
    {
        if (m_bloc)
            m_bloc->close();
    }

    // The order matters: the old holder is closed and its subscription dropped before the members
    // are overwritten, and the new subscription is in place before StartActivation is added, so
    // the GettingPages state that opens the page cannot be missed.
    void start()
    {
        if (m_bloc) // each tap replaces the holder of the previous one
            m_bloc->close();
        // Before the first tap this is an empty connection, which Qt accepts and ignores.
        QObject::disconnect(m_subscription);
        m_bloc = m_context.locator.get<tarsel::TarselBloc>();
        m_subscription = bloc::listen(*m_bloc, this, [this](const tarsel::TarselState& state) { onState(state); });
        m_bloc->add(tarsel::StartActivation{});
    }

private:
    // The flow's page opens at once and shows the wait for the bank's page configuration
    // itself, with its Cancel and its way out (the application's overlay has neither). A
    // configuration that cannot be had closes it again, and the activation page says why.
    void onState(const tarsel::TarselState& state)
    {
        // The subscription stays after this state, because the next one tells whether the
        // configuration arrived. Whatever other state comes ends it, and only the error state has
        // more to do here.
        if (std::holds_alternative<tarsel::GettingPages>(state)) {
            openFlow();
            return;
        }
        QObject::disconnect(m_subscription); // the page follows the flow from here
        if (std::holds_alternative<tarsel::ErrorGettingPageConfig>(state)) {
            AppRouter* router = &m_context.router;
            PopupBloc* popups = &m_context.popups; // both live for the whole run
            // The lambda captures the two pointers instead of this, since the activation page may
            // take the starter with it before the lambda runs.
            later(*router, [router, popups] {
                // The user may have cancelled in the meantime; then nothing is popped and only the
                // popup appears. Popping comes first so that the popup is not among the pages
                // taken off.
                if (router->isOnStack(routes::kTarsel))
                    router->popUntil({routes::kActivation});
                popups->add(ShowSingleButtonPopupEvent{QString(), QS::current().no_internet_message(), {}});
            });
        }
    }

    void openFlow()
    {
        const QS texts = QS::current();
        TarselRouteArgs route;
        route.bloc = m_bloc;
        route.images = flowImages(m_context.storage);
        route.strings = flowTexts();
        AppRouter* router = &m_context.router;
        const bool addUser = m_addUser;
        // Captures the router and a copied flag rather than this, so the callback does not depend
        // on the starter still being there when the code arrives.
        route.onReceivedActivationCode = [router, addUser](const std::string& code, const std::string& username) {
            set_new_pin::SetNewPinRouteArgs next;
            next.isAddUserFlow = addUser;
            next.tarselFlow = true;
            next.activationCode = QString::fromStdString(code);
            next.username = QString::fromStdString(username);
            // The arguments travel by copy, because code and username are references that need not
            // last beyond this callback.
            later(*router, [router, next] {
                // Removing the flow's page before pushing puts the new-PIN page directly above the
                // activation page, so going back does not return to a finished bank login.
                router->popUntil({routes::kActivation});
                router->push(routes::kSetNewPin, next);
            });
        };
        route.loadingPopupText = texts.activationScreen_labelActivation();
        route.secondaryLoadingPopupText = texts.loadingStatus_labelInProgress();
        route.userList = m_userIds;
        m_context.router.push(routes::kTarsel, route);
    }

    // Held by value: the RootContext overload passes a temporary, which is gone once
    // connectBrandedFlow returns. The references inside it still point at the root's own objects.
    TarselContext m_context;
    bool m_addUser;
    QStringList m_userIds;
    std::shared_ptr<tarsel::TarselBloc> m_bloc;
    QMetaObject::Connection m_subscription;
};

TarselContext tarselContext(const RootContext& context)
{
    return TarselContext{context.locator, context.router, context.popups, context.loading, context.storage,
                         colorFromText(ColorConfig::instance().primaryColor)};
}

} // namespace

void registerTarselPages(const TarselContext& context)
{
    ServiceLocator& locator = context.locator;
    // A repository registered beforehand wins, and the start address is then not looked at. With
    // only the address, the repository is built here; with neither, nothing is registered.
    if (!locator.isRegistered<tarsel_domain::TarselRepository>()) {
        if (!locator.isRegistered<TarselStartAddress>())
            return; // not configured: the activation page hides the link
        requireServices(locator, "branded bank-login flow",
                        {
                            requiredService<sdk_handler::SdkHandlerRepo>("sdk_handler::SdkHandlerRepo"),
                            requiredService<LocaleServices>("app::LocaleServices"),
                        });
        // the login runs over the SDK's HTTP requests; both live for the whole run
        locator.registerLazySingleton<tarsel_data::HttpRequester>([&locator] {
            return std::make_shared<tarsel_data::SdkHttpRequester>(*locator.get<sdk_handler::SdkHandlerRepo>());
        });
        const std::string startUrl = locator.get<TarselStartAddress>()->url;
        // the bank's pages speak the language of the application's own texts
        const std::string tag = locator.get<LocaleServices>()->languageTag();
        // Only the language part is kept: "de-AT" and "en_US" become "de" and "en", while "fr" has
        // no separator and stays whole. An empty tag leaves the flow's locale name as it was.
        if (!tag.empty())
            tarsel_data::setFlowLocaleName(tag.substr(0, tag.find_first_of("-_")));
        locator.registerLazySingleton<tarsel_domain::TarselRepository>([&locator, startUrl] {
            bloc::Clock* clock = locator.get<bloc::Clock>().get(); // the run's clock: the cookies expire on it
            return std::make_shared<tarsel_data::TarselRepoImpl>(
                startUrl, *locator.get<tarsel_data::HttpRequester>(), requestBytes(), tarsel_data::platformLocaleName,
                [clock] { return clock->nowUtc(); });
        });
    }
    // Checked outside the branch above because the holder factory needs the clock even when the
    // repository came from elsewhere. A missing clock thus shows at registration and not at the
    // first tap.
    requireServices(locator, "branded bank-login flow", {requiredService<bloc::Clock>("bloc::Clock")});
    // A factory and not a singleton: each tap needs a fresh holder, since the previous one has
    // been closed, and flowTexts() then follows the current language.
    locator.registerFactory<tarsel::TarselBloc>([&locator] {
        auto repository = locator.get<tarsel_domain::TarselRepository>(); // a singleton: outlives the holder
        return std::make_shared<tarsel::TarselBloc>(tarsel_domain::TarselUseCases(*repository), flowTexts(),
                                                    *locator.get<bloc::Clock>());
    });

    // These locals refer to the objects behind the context. The builder must not capture the
    // context itself, which may be a temporary that is gone when the page is built.
    AppRouter& router = context.router;
    auto opener = std::make_shared<DesktopUrlOpener>();
    const QColor primary = context.primaryColour;
    PopupBloc& popups = context.popups;
    router.registerPage<TarselRouteArgs>(routes::kTarsel, [&router, &popups, opener, primary](const TarselRouteArgs& args) -> QWidget* {
        auto* page = new tarsel::TarselPage(*args.bloc, args.images, args.strings, args.onReceivedActivationCode,
                                            args.loadingPopupText, args.secondaryLoadingPopupText, args.userList,
                                            primary);
        // the page keeps its holder alive, and stops the holder's timers when it goes
        std::shared_ptr<tarsel::TarselBloc> holder = args.bloc;
        // QObject emits destroyed from its own destructor, when the TarselPage part no longer
        // exists, so the handler touches only its captured holder.
        QObject::connect(page, &QObject::destroyed, [holder] { holder->close(); });
        QObject::connect(page, &tarsel::TarselPage::closeRequested, page, [&router] {
            later(router, [&router] {
                // Two quick requests may both be waiting here; the first pops the page, and the
                // check makes the second do nothing.
                if (router.isOnStack(routes::kTarsel))
                    router.popUntil({routes::kActivation});
            });
        });
        QObject::connect(page, &tarsel::TarselPage::closeToFirstPageRequested, page, [&router] {
            // The predicate accepts no route, so popping does not stop at the activation page but
            // goes on down to the first page.
            later(router, [&router] { router.navigator().popUntil([](const QString&) { return false; }); });
        });
        QObject::connect(page, &tarsel::TarselPage::openLink, page,
                         [opener, &popups](const QString& address) {
                             const QUrl url(address);
                             if (opener->canOpen(url)) // refused: not offered
                                 opener->open(url, [&popups, address] { showAddressToCopy(popups, address); });
                         });
        return page;
    });
}

void registerTarselPages(const RootContext& context)
{
    registerTarselPages(tarselContext(context));
}

void connectBrandedFlow(const TarselContext& context, activation::ActivationPage* page, const ActivationRouteArgs& args)
{
    // Both are needed: the factory makes the holder on a tap, the route shows it. Both are absent
    // when registration returned early for want of configuration.
    const bool configured = context.router.hasPage(routes::kTarsel) && context.locator.isRegistered<tarsel::TarselBloc>();
    page->brandedFlowLink()->setVisible(configured);
    if (!configured)
        return;
    // Owned by the page, so the starter and its holder end with it. As the receiver of the signal
    // it also takes the connection along.
    auto* starter = new BrandedFlowStarter(context, args, page);
    QObject::connect(page, &activation::ActivationPage::brandedFlowRequested, starter, &BrandedFlowStarter::start);
}

void connectBrandedFlow(const RootContext& context, activation::ActivationPage* page, const ActivationRouteArgs& args)
{
    connectBrandedFlow(tarselContext(context), page, args);
}

} // namespace app
