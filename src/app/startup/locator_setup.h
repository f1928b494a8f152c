#pragma once

#include "app/core/config/app_version_config.h"
#include "app/core/config/feature_config.h"
#include "app/core/config/zr_config.h"
#include "app/core/services/storage_service.h"
#include "app/locator/service_locator.h"
#include "sdk_handler/corvane_api.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace app {

// What the start-up takes from its caller: where the archive is, and the parts of the shell
// that are registered by their own packages.
struct StartUpOptions
{
    std::filesystem::path assetRoot; // the folder that holds "assets/localize"
    // Registers the router (AppRouter, LocaleServices and the LoginPromptNavigator that the
    // app-init state holder uses); runs where the router's registration belongs.
    std::function<void(ServiceLocator&)> registerRouter;
    // Asks the platform to keep the display on; started, not awaited.
    std::function<void()> keepDisplayOn;
    // Starts the SDK transport in place of the real one (tests).
    sdk_handler::CorvaneApi::WrapperInit wrapperInit;
};

// The configuration the registrations are made from (the process-wide records in the
// application; a test's own in tests).
struct StartUpConfiguration
{
    const StorageService& storage;
    const FeatureConfig& features;
    const ZrConfig& zr;
    const AppVersionConfig& version;
};

// The branded bank-login flow's start address: its "tarselUrl" with every "{tenant}"
// replaced by the first tenant. Registered as a singleton only when configured.
struct TarselStartAddress
{
    std::string url;
};

// The start address, or none when the back end is not zelmor or no "tarselUrl" is configured.
[[nodiscard]] std::optional<TarselStartAddress> tarselStartAddress(const FeatureConfig& features, const ZrConfig& zr);

// Fills the locator, strictly in order: opens the asset archive, registers the storage and
// the router, loads the configuration (process-wide records), then registerServices. An
// error in any step ends it there with that error.
[[nodiscard]] QCoro::Task<void> setUpLocator(ServiceLocator& locator, StartUpOptions options);

// The registrations after the configuration is loaded: the SDK handle, repository and start
// service; the device-name service (only with "setDeviceName") and the app-init state
// holder factory; the authentication use cases of the configured back end; the
// authentication listener; then the display-on request.
[[nodiscard]] QCoro::Task<void> registerServices(ServiceLocator& locator, StartUpConfiguration configuration,
                                                 StartUpOptions options);

} // namespace app
