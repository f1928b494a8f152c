#pragma once

#include "common/config_record.h"
#include "app/core/config/language_links.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The records of "feature_config.json". Every record is an immutable value: it is read
// once with fromJson, compares by value, hashes to match, writes itself back with toJson
// and has a text form, all from its `fields` list (common/config_record.h). Optional keys are
// std::optional; an optional flag counts only when it is exactly true.

struct Localization : common::config_json::FieldRecord<Localization>
{
    static constexpr std::string_view kName = "Localization";
    std::string defaultLanguage;
    std::vector<std::string> supportedLanguages; // in order; the first is the last resort

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("defaultLanguage", &Localization::defaultLanguage);
        visit("supportedLanguages", &Localization::supportedLanguages);
    }

    bool operator==(const Localization&) const = default;
};

// One entry of "servers". Only the first server is used: its name is the archive
// folder of the per-server files and its first tenant the tenant of the users.
struct Server : common::config_json::FieldRecord<Server>
{
    static constexpr std::string_view kName = "Server";
    std::string name;
    std::vector<std::string> tenants;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("name", &Server::name);
        visit("tenants", &Server::tenants);
    }

    bool operator==(const Server&) const = default;
};

struct UsernameValidation : common::config_json::FieldRecord<UsernameValidation>
{
    static constexpr std::string_view kName = "UsernameValidation";
    std::optional<bool> convertUserIdUpperCase;
    std::optional<std::string> emailValidation;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("convertUserIdUpperCase", &UsernameValidation::convertUserIdUpperCase);
        visit("emailValidation", &UsernameValidation::emailValidation);
    }

    bool operator==(const UsernameValidation&) const = default;
};

struct PinTextField : common::config_json::FieldRecord<PinTextField>
{
    static constexpr std::string_view kName = "PinTextField";
    std::optional<std::string> validation;
    std::optional<std::string> textInputType;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("validation", &PinTextField::validation);
        visit("textInputType", &PinTextField::textInputType);
    }

    bool operator==(const PinTextField&) const = default;
};

// Kept as read; nothing in the application uses it.
struct PinBasedActivationConfig : common::config_json::FieldRecord<PinBasedActivationConfig>
{
    static constexpr std::string_view kName = "PinBasedActivationConfig";
    std::optional<UsernameValidation> usernameValidation;
    std::optional<PinTextField> pinTextField;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("usernameValidation", &PinBasedActivationConfig::usernameValidation);
        visit("pinTextField", &PinBasedActivationConfig::pinTextField);
    }

    bool operator==(const PinBasedActivationConfig&) const = default;
};

// The branded bank-login activation flow.
struct TarselConfig : common::config_json::FieldRecord<TarselConfig>
{
    static constexpr std::string_view kName = "TarselConfig";
    std::optional<std::string> certs;
    std::optional<std::string> tarselUrl; // the flow's start address; "{tenant}" stands for the first tenant
    std::optional<TarselHelpUrls> tarsHelpUrls;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("certs", &TarselConfig::certs);
        visit("tarselUrl", &TarselConfig::tarselUrl);
        visit("tarsHelpUrls", &TarselConfig::tarsHelpUrls);
    }

    bool operator==(const TarselConfig&) const = default;
};

// The token back end's addresses. Each address table is an object keyed by tenant id;
// its values are checked only when an entry is looked up (addressFor).
struct TokenLoginConfig : common::config_json::FieldRecord<TokenLoginConfig>
{
    static constexpr std::string_view kName = "TokenLoginConfig";
    std::optional<bool> enableTokenLogin;
    std::optional<common::config_json::Json> tokenLoginUrl; // "{userId}" stands for the user's id
    std::optional<common::config_json::Json> tokenActivationUrl;
    std::optional<common::config_json::Json> transactionVerificationUrl;
    std::optional<common::config_json::Json> changePinUrl;
    std::optional<common::config_json::Json> tokenUrl;

    [[nodiscard]] bool isTokenLoginEnabled() const { return enableTokenLogin == true; }

    // The address of `tenantId` in `table` (one of the tables above, named `tableKey`
    // for the error): none when the table or its entry is not given; a common::ConfigException
    // when the entry is not a string.
    [[nodiscard]] static std::optional<std::string> addressFor(const std::optional<common::config_json::Json>& table,
                                                                const std::string& tenantId,
                                                                std::string_view tableKey);

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("enableTokenLogin", &TokenLoginConfig::enableTokenLogin);
        visit("tokenLoginUrl", &TokenLoginConfig::tokenLoginUrl);
        visit("tokenActivationUrl", &TokenLoginConfig::tokenActivationUrl);
        visit("transactionVerificationUrl", &TokenLoginConfig::transactionVerificationUrl);
        visit("changePinUrl", &TokenLoginConfig::changePinUrl);
        visit("tokenUrl", &TokenLoginConfig::tokenUrl);
    }

    bool operator==(const TokenLoginConfig&) const = default;
};

// The token back end's web view; once the object is given every key is required.
struct WebviewConfig : common::config_json::FieldRecord<WebviewConfig>
{
    static constexpr std::string_view kName = "WebviewConfig";
    bool enableWebview = false;
    std::string logoutUrl;
    std::string settingsUrl;
    std::string transactionVerificationUrl;
    std::string changePinUrl;
    std::string changePinSuccessUrl;
    std::map<std::string, std::string> idpTokenUrl;
    std::map<std::string, std::string> mainUrl; // main page by tenant id

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("enableWebview", &WebviewConfig::enableWebview);
        visit("logoutUrl", &WebviewConfig::logoutUrl);
        visit("settingsUrl", &WebviewConfig::settingsUrl);
        visit("transactionVerificationUrl", &WebviewConfig::transactionVerificationUrl);
        visit("changePinUrl", &WebviewConfig::changePinUrl);
        visit("changePinSuccessUrl", &WebviewConfig::changePinSuccessUrl);
        visit("idpTokenUrl", &WebviewConfig::idpTokenUrl);
        visit("mainUrl", &WebviewConfig::mainUrl);
    }

    bool operator==(const WebviewConfig&) const = default;
};

namespace feature_config {

// What the splash page shows; each part only when its flag is exactly true.
struct SplashScreenConfig : common::config_json::FieldRecord<SplashScreenConfig>
{
    static constexpr std::string_view kName = "SplashScreenConfig";
    std::optional<bool> showAppLogo;
    std::optional<bool> showFooterText;
    std::optional<bool> showLoader;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("showAppLogo", &SplashScreenConfig::showAppLogo);
        visit("showFooterText", &SplashScreenConfig::showFooterText);
        visit("showLoader", &SplashScreenConfig::showLoader);
    }

    bool operator==(const SplashScreenConfig&) const = default;
};

} // namespace feature_config

// Crash reporting; once the object is given both keys are required.
struct SentryConfig : common::config_json::FieldRecord<SentryConfig>
{
    static constexpr std::string_view kName = "SentryConfig";
    bool enableSentry = false;
    std::string sentryDnsUrl;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("enableSentry", &SentryConfig::enableSentry);
        visit("sentryDnsUrl", &SentryConfig::sentryDnsUrl);
    }

    bool operator==(const SentryConfig&) const = default;
};

// "feature_config.json": directories, display name, languages, servers, links, flows
// and crash reporting. Loaded once at start and kept as the process-wide instance.
struct FeatureConfig : common::config_json::FieldRecord<FeatureConfig>
{
    static constexpr std::string_view kName = "FeatureConfig";
    static constexpr const char* kFileName = "feature_config.json";

    std::optional<std::string> localStorageDir;
    std::optional<std::string> logsStorageDir;
    std::string appDisplayName;
    std::string jovType;
    Localization localization;
    std::vector<Server> servers;
    std::optional<PinBasedActivationConfig> pinBasedActivationConfig;
    std::optional<bool> handleTimeout;
    std::optional<bool> handleNoNetworkCase;
    std::optional<TarselConfig> tarselConfig;
    std::optional<TokenLoginConfig> tokenLoginConfig;
    std::optional<ForgotPinUrl> forgotPinUrl;
    std::optional<SupportUrl> supportUrl;
    std::optional<TermsUrl> termsUrl;
    std::optional<ConditionUrl> conditionUrl;
    std::optional<PrivacyUrl> privacyUrl;
    std::optional<TarselHelpUrls> tarselHelpUrls;
    std::optional<std::string> transactionUrl;
    std::optional<bool> setDeviceName;
    std::optional<WebviewConfig> webviewConfig;
    std::optional<feature_config::SplashScreenConfig> splashScreenConfig;
    std::optional<SentryConfig> sentryConfig;
    // A downloaded update whose installer name contains this text (both in lower case) is
    // a ZIP archive holding the installer; absent: "archive".
    std::optional<std::string> updateArchiveMarker;
    // The fixed 8-character value that every HTTP request of the branded flow and of the
    // server-driven mode hands to the SDK in its byte list; absent: "QmRtKwPn". No secret.
    std::optional<std::string> sdkRequestValue;

    static constexpr std::string_view kDefaultUpdateArchiveMarker = "archive";
    static constexpr std::string_view kDefaultSdkRequestValue = "QmRtKwPn";
    // The first configured server; a StateError when "servers" is empty (the loading
    // refuses such a file, so this holds for the process-wide instance).
    [[nodiscard]] const Server& firstServer() const;
    // The first tenant of the first server: the tenant of the application's users.
    // A StateError when that server lists no tenant.
    [[nodiscard]] const std::string& firstTenant() const;
    // "setDeviceName" is exactly true.
    [[nodiscard]] bool setsDeviceName() const { return setDeviceName == true; }
    // "sentryConfig" is given and its "enableSentry" is true.
    [[nodiscard]] bool isSentryEnabled() const { return sentryConfig && sentryConfig->enableSentry; }
    // "updateArchiveMarker", or "archive" when it is not given.
    [[nodiscard]] std::string archiveMarker() const
    {
        return updateArchiveMarker.value_or(std::string(kDefaultUpdateArchiveMarker));
    }
    // "sdkRequestValue" (or its default) as the list of its character codes.
    [[nodiscard]] std::vector<std::uint8_t> requestBytes() const
    {
        const std::string value = sdkRequestValue.value_or(std::string(kDefaultSdkRequestValue));
        return {value.begin(), value.end()};
    }

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("localStorageDir", &FeatureConfig::localStorageDir);
        visit("logsStorageDir", &FeatureConfig::logsStorageDir);
        visit("appDisplayName", &FeatureConfig::appDisplayName);
        visit("jovType", &FeatureConfig::jovType);
        visit("localization", &FeatureConfig::localization);
        visit("servers", &FeatureConfig::servers);
        visit("pinBasedActivationConfig", &FeatureConfig::pinBasedActivationConfig);
        visit("handleTimeout", &FeatureConfig::handleTimeout);
        visit("handleNoNetworkCase", &FeatureConfig::handleNoNetworkCase);
        visit("tarselConfig", &FeatureConfig::tarselConfig);
        visit("tokenLoginConfig", &FeatureConfig::tokenLoginConfig);
        visit("forgotPinUrl", &FeatureConfig::forgotPinUrl);
        visit("supportUrl", &FeatureConfig::supportUrl);
        visit("termsUrl", &FeatureConfig::termsUrl);
        visit("conditionUrl", &FeatureConfig::conditionUrl);
        visit("privacyUrl", &FeatureConfig::privacyUrl);
        visit("tarselHelpUrls", &FeatureConfig::tarselHelpUrls);
        visit("transactionUrl", &FeatureConfig::transactionUrl);
        visit("setDeviceName", &FeatureConfig::setDeviceName);
        visit("webviewConfig", &FeatureConfig::webviewConfig);
        visit("splashScreenConfig", &FeatureConfig::splashScreenConfig);
        visit("sentryConfig", &FeatureConfig::sentryConfig);
        visit("updateArchiveMarker", &FeatureConfig::updateArchiveMarker);
        visit("sdkRequestValue", &FeatureConfig::sdkRequestValue);
    }

    bool operator==(const FeatureConfig&) const = default;

    // The process-wide instance; a StateError before the configuration has been loaded.
    static const FeatureConfig& instance() { return common::config_json::ProcessWide<FeatureConfig>::get(); }
};

} // namespace app
