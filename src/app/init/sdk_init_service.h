#pragma once

#include "app/core/config/app_version_config.h"
#include "app/core/config/feature_config.h"
#include "app/core/config/zr_config.h"
#include "app/core/services/storage_service.h"
#include "sdk_handler/domain/sdk_handler_repo.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace app {

// Starts and restarts the SDK; what AppInitBloc needs of SdkInitService.
class SdkStarter
{
public:
    virtual ~SdkStarter() = default;
    // The start result, or none when the SDK's start failed in any way. Raises when the
    // start data cannot be prepared. `onTurn` runs once the start has its turn at the SDK's
    // session (SdkHandlerRepo::sessionTurns), before its request goes out.
    [[nodiscard]] virtual QCoro::Task<std::optional<sdk_handler::SdkInitResponseModel>>
    initSdk(std::function<void()> onTurn = {}) = 0;
    // The restart result, or none when the restart failed. Raises when the version record
    // lacks "windowsAppName" or "windowsMinorVersion". `onTurn` as for initSdk.
    [[nodiscard]] virtual QCoro::Task<std::optional<sdk_handler::SdkInitResponseModel>>
    restartSdk(std::function<void()> onTurn = {}) = 0;
};

// Gathers the SDK's start files from the asset archive (the first server's folder) and asks
// the SDK repository to start or restart the SDK.
class SdkInitService final : public SdkStarter
{
public:
    // Every reference must outlive the service (they are the run's singletons).
    SdkInitService(sdk_handler::SdkHandlerRepo& repository, const StorageService& storage,
                   const FeatureConfig& features, const ZrConfig& zr, const AppVersionConfig& version);

    [[nodiscard]] QCoro::Task<std::optional<sdk_handler::SdkInitResponseModel>>
    initSdk(std::function<void()> onTurn = {}) override;
    [[nodiscard]] QCoro::Task<std::optional<sdk_handler::SdkInitResponseModel>>
    restartSdk(std::function<void()> onTurn = {}) override;

    // Reads, in this order: "zelmor_config.json", "sdk_config.xml" (zelmor) or
    // "sdk_config.jwt", "zr_config.json", then "rux_trusted_certs.pem" when useRux (left out
    // when unreadable), "iam_trusted_certs.pem" when useTokenBasedLogin (required) and
    // "vistral_service_certs.pem" when useVistral (left out when unreadable). A required file
    // that cannot be read raises the storage's error.
    [[nodiscard]] sdk_handler::ZrSdkInitModel prepareStartData() const;

private:
    [[nodiscard]] std::string path(const std::string& file) const;
    [[nodiscard]] std::vector<std::uint8_t> bytes(const std::string& file) const;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> optionalBytes(const std::string& file) const;

    sdk_handler::SdkHandlerRepo& m_repository;
    const StorageService& m_storage;
    const FeatureConfig& m_features;
    const ZrConfig& m_zr;
    const AppVersionConfig& m_version;
};

} // namespace app
