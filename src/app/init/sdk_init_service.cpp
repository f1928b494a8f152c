/*
 * Feeds the SDK's start and restart and reduces their outcome to a response or none. A start first
 * gathers its files from the folder named after the first server into one model, then hands that
 * to the repository; a restart reads no files and passes values of the version record instead.
 * Both keep two kinds of failure apart: an error while preparing reaches the awaiting caller as an
 * exception, an error from the repository call becomes an empty result.
 */
#include "app/init/sdk_init_service.h"

namespace app {

SdkInitService::SdkInitService(sdk_handler::SdkHandlerRepo& repository, const StorageService& storage,
                               const FeatureConfig& features, const ZrConfig& zr, const AppVersionConfig& version)
    : m_repository(repository)
    , m_storage(storage)
    , m_features(features)
    , m_zr(zr)
    , m_version(version)
{
}

std::string SdkInitService::path(const std::string& file) const
{
    return m_features.firstServer().name + "/" + file;
}

std::vector<std::uint8_t> SdkInitService::bytes(const std::string& file) const
{
    const auto content = m_storage.readAssetAsBytes(path(file));
    return std::vector<std::uint8_t>(content->begin(), content->end());
}

std::optional<std::vector<std::uint8_t>> SdkInitService::optionalBytes(const std::string& file) const
{
    try {
        return bytes(file);
    } catch (const std::exception&) {
        return std::nullopt; // an optional certificate file that is not there is left out
    }
}

sdk_handler::ZrSdkInitModel SdkInitService::prepareStartData() const
{
    sdk_handler::ZrSdkInitModel model;
    model.appVersionJson = m_storage.readAssetAsString(path(AppVersionConfig::kFileName));
    // Only the exact text "zelmor" selects the XML file; another value, even "Zelmor", takes the
    // JWT one.
    const bool zelmor = m_zr.ovtServerBackend == "zelmor";
    model.sdkConfig = bytes(zelmor ? "sdk_config.xml" : "sdk_config.jwt");
    model.zrConfig = m_storage.readAssetAsString(path(ZrConfig::kFileName));
    if (m_zr.useRux)
        model.ruxTrustedCertificates = optionalBytes("rux_trusted_certs.pem");
    // Read with bytes, unlike the two optional certificate files: with token-based login on, a
    // missing file fails the start.
    if (m_zr.useTokenBasedLogin)
        model.iamTrustedCertificates = bytes("iam_trusted_certs.pem");
    if (m_zr.useVistral)
        model.vistralServiceCertificates = optionalBytes("vistral_service_certs.pem");
    return model;
}

QCoro::Task<std::optional<sdk_handler::SdkInitResponseModel>> SdkInitService::initSdk(std::function<void()> onTurn)
{
    auto model = prepareStartData(); // its errors reach the caller
    try {
        co_return co_await m_repository.init(std::move(model), std::move(onTurn));
    } catch (const std::exception&) {
        co_return std::nullopt; // the start failed: no result
    }
}

QCoro::Task<std::optional<sdk_handler::SdkInitResponseModel>> SdkInitService::restartSdk(std::function<void()> onTurn)
{
    // Stays outside the try, so that an incomplete version record reaches the caller with its own
    // message.
    const std::string appName = m_version.requireWindowsAppName();
    const auto minorVersion = static_cast<std::int32_t>(m_version.requireWindowsMinorVersion());
    try {
        co_return co_await m_repository.restart(appName, m_version.locale,
                                                static_cast<std::int32_t>(m_version.majorVersion), minorVersion,
                                                static_cast<std::int32_t>(m_version.buildNumber), std::move(onTurn));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace app
