#pragma once

#include "app/core/config/config_json.h"
#include "app/core/config/language_links.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The records of "feature_config.json". Every record is an immutable value: it is read
// once with fromJson, compares by value, hashes to match, writes itself back with toJson
// and has a text form. Optional keys are std::optional; an optional flag counts only
// when it is exactly true.

struct Localization
{
    static constexpr std::string_view kName = "Localization";
    std::string defaultLanguage;
    std::vector<std::string> supportedLanguages; // in order; the first is the last resort

    static Localization fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const Localization&) const = default;
};

// One entry of "servers". Only the first server is used: its name is the archive
// folder of the per-server files and its first tenant the tenant of the users.
struct Server
{
    static constexpr std::string_view kName = "Server";
    std::string name;
    std::vector<std::string> tenants;

    static Server fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const Server&) const = default;
};

struct UsernameValidation
{
    static constexpr std::string_view kName = "UsernameValidation";
    std::optional<bool> convertUserIdUpperCase;
    std::optional<std::string> emailValidation;

    static UsernameValidation fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const UsernameValidation&) const = default;
};

struct PinTextField
{
    static constexpr std::string_view kName = "PinTextField";
    std::optional<std::string> validation;
    std::optional<std::string> textInputType;

    static PinTextField fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const PinTextField&) const = default;
};

// Kept as read; nothing in the application uses it.
struct PinBasedActivationConfig
{
    static constexpr std::string_view kName = "PinBasedActivationConfig";
    std::optional<UsernameValidation> usernameValidation;
    std::optional<PinTextField> pinTextField;

    static PinBasedActivationConfig fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const PinBasedActivationConfig&) const = default;
};

// The branded bank-login activation flow.
struct TarselConfig
{
    static constexpr std::string_view kName = "TarselConfig";
    std::optional<std::string> certs;
    std::optional<std::string> tarselUrl; // the flow's start address; "{tenant}" stands for the first tenant
    std::optional<TarselHelpUrls> tarsHelpUrls;

    static TarselConfig fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const TarselConfig&) const = default;
};

// The token back end's addresses. Each address table is an object keyed by tenant id;
// its values are checked only when an entry is looked up (addressFor).
struct TokenLoginConfig
{
    static constexpr std::string_view kName = "TokenLoginConfig";
    std::optional<bool> enableTokenLogin;
    std::optional<config_json::Json> tokenLoginUrl; // "{userId}" stands for the user's id
    std::optional<config_json::Json> tokenActivationUrl;
    std::optional<config_json::Json> transactionVerificationUrl;
    std::optional<config_json::Json> changePinUrl;
    std::optional<config_json::Json> tokenUrl;

    [[nodiscard]] bool isTokenLoginEnabled() const { return enableTokenLogin == true; }

    // The address of `tenantId` in `table` (one of the tables above, named `tableKey`
    // for the error): none when the table or its entry is not given; a ConfigException
    // when the entry is not a string.
    [[nodiscard]] static std::optional<std::string> addressFor(const std::optional<config_json::Json>& table,
                                                                const std::string& tenantId,
                                                                std::string_view tableKey);

    static TokenLoginConfig fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const TokenLoginConfig&) const = default;
};

// The token back end's web view; once the object is given every key is required.
struct WebviewConfig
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

    static WebviewConfig fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const WebviewConfig&) const = default;
};

namespace feature_config {

// What the splash page shows; each part only when its flag is exactly true.
struct SplashScreenConfig
{
    static constexpr std::string_view kName = "SplashScreenConfig";
    std::optional<bool> showAppLogo;
    std::optional<bool> showFooterText;
    std::optional<bool> showLoader;

    static SplashScreenConfig fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const SplashScreenConfig&) const = default;
};

} // namespace feature_config

// Crash reporting; once the object is given both keys are required.
struct SentryConfig
{
    static constexpr std::string_view kName = "SentryConfig";
    bool enableSentry = false;
    std::string sentryDnsUrl;

    static SentryConfig fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const SentryConfig&) const = default;
};

// "feature_config.json": directories, display name, languages, servers, links, flows
// and crash reporting. Loaded once at start and kept as the process-wide instance.
struct FeatureConfig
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

    static FeatureConfig fromJson(const config_json::Json& object, const std::string& path = {});
    [[nodiscard]] config_json::OrderedJson toJson() const;
    [[nodiscard]] std::string toString() const;
    [[nodiscard]] std::size_t hash() const { return config_json::hashOf(*this); }
    bool operator==(const FeatureConfig&) const = default;

    // The process-wide instance; a StateError before the configuration has been loaded.
    static const FeatureConfig& instance() { return config_json::ProcessWide<FeatureConfig>::get(); }
};

} // namespace app
