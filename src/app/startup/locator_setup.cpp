/*
 * Fills a service locator at start-up so that later code can ask it for services by type.
 * setUpLocator prepares what needs no configuration, loads the configuration and passes references
 * to it on to registerServices, which awaits the SDK handle and builds the rest on it. Many
 * registrations are lambdas that run later, so they look up their dependencies then and may name
 * types registered further down. Those lambdas hold the locator by reference and must not run
 * after it is gone. The configured back end decides which authentication use cases exist, and the
 * app-init factory reads part of that choice back through isRegistered.
 */
#include "app/startup/locator_setup.h"

#include "app/core/services/configs_service.h"
#include "app/init/app_init_bloc.h"
#include "app/init/sdk_init_service.h"
#include "app/utils/device_info_services.h"
#include "app/utils/locale_services.h"
#include "authentication/auth_repository_impl.h"
#include "authentication/use_cases.h"
#include "authentication_data/auth_repo_impl.h"
#include "authentication_domain/use_cases.h"
#include "bloc/clock.h"
#include "device_name/device_name_service.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_handler/listeners/auth_event_listener.h"

#include <QSysInfo>

namespace app {

namespace {

// Used when no router registered a navigator (a head-less run): prompts change no page.
class NoNavigation final : public LoginPromptNavigator
{
public:
    // Nobody counts as logged in here, and showLogin drops the users it is given.
    bool isUserLoggedIn() const override { return false; }
    void showLogin(std::vector<UserDetailsPtr>) override {}
};

// The repository is looked up when the factory runs, not here, so registering a use case creates
// no repository. Each run makes a new use case around the repository object the locator hands out.
template <class UseCase, class Repository>
void registerUseCase(ServiceLocator& locator)
{
    locator.registerFactory<UseCase>([&locator] { return std::make_shared<UseCase>(*locator.get<Repository>()); });
}

void registerZelmorAuthUsecases(ServiceLocator& locator, const ZrConfig& zr, const std::string& tenant)
{
    using Repository = authentication::AuthRepository;
    // The tenant is captured by value because the repository is built at its first use, when the
    // caller's string may be gone.
    locator.registerLazySingleton<Repository>([&locator, tenant] {
        return std::make_shared<authentication::AuthRepositoryImpl>(*locator.get<sdk_handler::SdkHandlerRepo>(),
                                                                    tenant);
    });
    registerUseCase<authentication::Logout, Repository>(locator);
    registerUseCase<authentication::RemoveUser, Repository>(locator);
    registerUseCase<authentication::ChangePin, Repository>(locator);
    // The two login modes exclude each other. Whether LoginWithPin is registered also tells the
    // app-init factory in registerServices which mode is on, so moving it out of this branch
    // changes that answer too.
    if (zr.useTokenBasedLogin) {
        registerUseCase<authentication::ActivateWithToken, Repository>(locator);
        registerUseCase<authentication::LoginWithToken, Repository>(locator);
    } else {
        // registered for completeness of PIN mode; no screen runs them (see use_cases.h)
        locator.registerFactory<authentication::ActivateWithActivationCode>(
            [] { return std::make_shared<authentication::ActivateWithActivationCode>(); });
        locator.registerFactory<authentication::AddUserAndActivateWithActivationCode>(
            [] { return std::make_shared<authentication::AddUserAndActivateWithActivationCode>(); });
        registerUseCase<authentication::LoginWithPin, Repository>(locator);
        registerUseCase<authentication::ActivateWithPinFlowCode, Repository>(locator);
        registerUseCase<authentication::ActivateMultiUserWithPinFlowCode, Repository>(locator);
    }
}

void registerQuorrinAuthUsecases(ServiceLocator& locator, const StartUpConfiguration& configuration)
{
    const std::string server = configuration.features.firstServer().name; // taken once, first
    // Pointers to the storage and the features themselves, not to `configuration`: that record
    // lives in the coroutine frame of registerServices and may be gone when the lambda runs. The
    // two objects must outlive the registration.
    const StorageService* storage = &configuration.storage;
    const FeatureConfig* features = &configuration.features;
    locator.registerSingletonAsync<IdpConfigModel>([storage, features]() -> QCoro::Task<std::shared_ptr<IdpConfigModel>> {
        co_return std::make_shared<IdpConfigModel>(ConfigsService::readIdpConfig(*storage, *features));
    });
    using Repository = authentication_domain::AuthRepository;
    locator.registerLazySingleton<Repository>([&locator] {
        return std::make_shared<authentication_data::AuthRepoImpl>(*locator.get<sdk_handler::SdkHandlerRepo>());
    });
    // These are types of authentication_domain, so Logout and RemoveUser here are not the ones of
    // the zelmor set. Code that asks for the other back end's type finds nothing registered.
    registerUseCase<authentication_domain::Login, Repository>(locator);
    registerUseCase<authentication_domain::Logout, Repository>(locator);
    registerUseCase<authentication_domain::OvtClientData, Repository>(locator);
    registerUseCase<authentication_domain::RemoveUser, Repository>(locator);
}

} // namespace

std::optional<TarselStartAddress> tarselStartAddress(const FeatureConfig& features, const ZrConfig& zr)
{
    // The order of the tests matters: tarselConfig must be known to exist before its tarselUrl is
    // looked at.
    if (zr.backend() != ServerBackend::zelmor || !features.tarselConfig || !features.tarselConfig->tarselUrl)
        return std::nullopt;
    std::string url = *features.tarselConfig->tarselUrl;
    const std::string placeholder = "{tenant}";
    const std::string& tenant = features.firstTenant();
    // The search goes on behind the inserted text, so a tenant that itself contains the
    // placeholder cannot make the loop endless. With tenant "ab", "x/{tenant}/y" has its match at
    // 2, becomes "x/ab/y", and the next search starts at 4.
    for (auto at = url.find(placeholder); at != std::string::npos; at = url.find(placeholder, at + tenant.size()))
        url.replace(at, placeholder.size(), tenant);
    return TarselStartAddress{url};
}

QCoro::Task<void> setUpLocator(ServiceLocator& locator, StartUpOptions options)
{
    // 1. the archive, the storage and the router
    StorageService::initializeAssetsBundle(options.assetRoot);
    // no interface locale until the root resolves it; the default language is read then,
    // once the configuration is loaded
    locator.registerSingleton(std::make_shared<LocaleServices>(
        []() -> std::optional<std::string> { return FeatureConfig::instance().localization.defaultLanguage; }));
    if (!locator.isRegistered<bloc::Clock>()) // a test may have put its manual clock in first
        locator.registerSingleton<bloc::Clock>(std::make_shared<bloc::SystemClock>());
    // Runs before the storage is registered and the configuration is loaded, so the callback can
    // register things that need them but must leave resolving them for later.
    if (options.registerRouter)
        options.registerRouter(locator);
    locator.registerSingleton(std::make_shared<StorageService>());
    // 2. the configuration
    ConfigsService::init(*locator.get<StorageService>());
    // Built after ConfigsService::init, and it holds references only: copying it into
    // registerServices copies no settings. The storage it refers to is the locator's own instance.
    const StartUpConfiguration configuration{*locator.get<StorageService>(), FeatureConfig::instance(),
                                             ZrConfig::instance(), AppVersionConfig::instance()};
    co_await registerServices(locator, configuration, std::move(options));
}

// Takes the configuration and the options by value, so they stay in the coroutine's frame across
// the wait for the SDK. The locator comes by reference and must live until the task has ended.
QCoro::Task<void> registerServices(ServiceLocator& locator, StartUpConfiguration configuration, StartUpOptions options)
{
    const FeatureConfig& features = configuration.features;
    const ZrConfig& zr = configuration.zr;

    // 3. the SDK handle, its repository and the start service
    std::shared_ptr<sdk_handler::CorvaneApi> api = co_await sdk_handler::CorvaneApi::create(
        features.localStorageDir, features.logsStorageDir, options.wrapperInit);
    locator.registerSingleton(api);
    // Kept under its concrete type because the close hook below calls close() on it; the locator
    // offers it to the others as SdkHandlerRepo.
    auto repository = std::make_shared<sdk_handler::CorvaneRepo>(*api);
    locator.registerSingleton<sdk_handler::SdkHandlerRepo>(repository);
    // the requests still waiting end while the services that await them exist
    locator.onClose([repository = std::weak_ptr<sdk_handler::CorvaneRepo>(repository)] {
        // The hook holds a weak pointer so that it does not keep the repository alive; if the
        // repository is already gone, there is nothing to close.
        if (const auto open = repository.lock())
            open->close();
    });
    locator.registerSingleton(std::make_shared<SdkInitService>(*repository, configuration.storage, features, zr,
                                                               configuration.version));

    // 4. the home: the device-name service only with its flag, and the app-init state holder
    if (features.setsDeviceName())
        locator.registerSingleton(std::make_shared<device_name::DeviceNameService>(*repository));
    // Copies for the factory below, which can run long after this coroutine and its parameters
    // have ended.
    const std::string tenant = features.firstTenant();
    const bool namesDevice = features.setsDeviceName();
    auto noNavigation = std::make_shared<NoNavigation>();
    // Must not run before registerServices is through: the AuthEventListener it needs is
    // registered in step 6. Capturing noNavigation keeps the fallback alive as long as the
    // factory, since the services get only a reference to it.
    locator.registerFactory<AppInitBloc>([&locator, tenant, namesDevice, noNavigation] {
        LoginPromptNavigator& navigator = locator.isRegistered<LoginPromptNavigator>()
                                              ? *locator.get<LoginPromptNavigator>()
                                              : static_cast<LoginPromptNavigator&>(*noNavigation);
        // The device-name service is passed as a null pointer when its flag is off. The
        // LoginWithPin test is true only for the zelmor back end without token login.
        AppInitServices services{*locator.get<SdkInitService>(),
                                 *locator.get<sdk_handler::SdkHandlerRepo>(),
                                 *locator.get<sdk_handler::CorvaneApi>(),
                                 *locator.get<sdk_handler::AuthEventListener>(),
                                 navigator,
                                 locator.isRegistered<device_name::DeviceNameService>()
                                     ? locator.get<device_name::DeviceNameService>().get()
                                     : nullptr,
                                 tenant,
                                 locator.isRegistered<authentication::LoginWithPin>(),
                                 {}};
        if (namesDevice) {
            // The function stored in the services shares ownership of `info`, so one
            // DeviceInfoServices object serves all its calls.
            auto info = std::make_shared<DeviceInfoServices>([] { return QSysInfo::machineHostName(); });
            services.deviceInfoWithRandomNumbers = [info] { return info->getDeviceInfoWithRandomNumbers().toStdString(); };
        }
        return std::make_shared<AppInitBloc>(std::move(services));
    });

    // 5. the authentication use cases of the back end
    // (any other back end: no authentication at all; the screens that need it cannot be built)
    if (zr.backend() == ServerBackend::zelmor) {
        // Without an address nothing is registered, so a reader has to check isRegistered before
        // asking for it.
        if (auto address = tarselStartAddress(features, zr))
            locator.registerSingleton(std::make_shared<TarselStartAddress>(std::move(*address)));
        registerZelmorAuthUsecases(locator, zr, tenant);
    } else if (zr.backend() == ServerBackend::quorrin) {
        registerQuorrinAuthUsecases(locator, configuration);
    }

    // 6. the one authentication listener; the app-init state holder attaches it
    locator.registerSingleton(std::make_shared<sdk_handler::AuthEventListener>());

    // 7. keep the display on, without waiting
    if (options.keepDisplayOn)
        options.keepDisplayOn();
}

} // namespace app
