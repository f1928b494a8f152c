#include "app/core/config/feature_config.h"

namespace app {

using config_json::Json;
using config_json::ObjectReader;
using config_json::OrderedJson;
using config_json::put;
using config_json::TextForm;

Localization Localization::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    Localization record;
    record.defaultLanguage = read.string("defaultLanguage");
    record.supportedLanguages = read.stringList("supportedLanguages");
    return record;
}

OrderedJson Localization::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "defaultLanguage", defaultLanguage);
    put(object, "supportedLanguages", supportedLanguages);
    return object;
}

std::string Localization::toString() const
{
    return TextForm(kName)
        .field("defaultLanguage", defaultLanguage)
        .field("supportedLanguages", supportedLanguages)
        .str();
}

Server Server::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    Server record;
    record.name = read.string("name");
    record.tenants = read.stringList("tenants");
    return record;
}

OrderedJson Server::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "name", name);
    put(object, "tenants", tenants);
    return object;
}

std::string Server::toString() const
{
    return TextForm(kName).field("name", name).field("tenants", tenants).str();
}

UsernameValidation UsernameValidation::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    UsernameValidation record;
    record.convertUserIdUpperCase = read.optionalBoolean("convertUserIdUpperCase");
    record.emailValidation = read.optionalString("emailValidation");
    return record;
}

OrderedJson UsernameValidation::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "convertUserIdUpperCase", convertUserIdUpperCase);
    put(object, "emailValidation", emailValidation);
    return object;
}

std::string UsernameValidation::toString() const
{
    return TextForm(kName)
        .field("convertUserIdUpperCase", convertUserIdUpperCase)
        .field("emailValidation", emailValidation)
        .str();
}

PinTextField PinTextField::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    PinTextField record;
    record.validation = read.optionalString("validation");
    record.textInputType = read.optionalString("textInputType");
    return record;
}

OrderedJson PinTextField::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "validation", validation);
    put(object, "textInputType", textInputType);
    return object;
}

std::string PinTextField::toString() const
{
    return TextForm(kName).field("validation", validation).field("textInputType", textInputType).str();
}

PinBasedActivationConfig PinBasedActivationConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    PinBasedActivationConfig record;
    record.usernameValidation = read.optionalRecord<UsernameValidation>("usernameValidation");
    record.pinTextField = read.optionalRecord<PinTextField>("pinTextField");
    return record;
}

OrderedJson PinBasedActivationConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "usernameValidation", usernameValidation);
    put(object, "pinTextField", pinTextField);
    return object;
}

std::string PinBasedActivationConfig::toString() const
{
    return TextForm(kName)
        .field("usernameValidation", usernameValidation)
        .field("pinTextField", pinTextField)
        .str();
}

TarselConfig TarselConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    TarselConfig record;
    record.certs = read.optionalString("certs");
    record.tarselUrl = read.optionalString("tarselUrl");
    record.tarsHelpUrls = read.optionalRecord<TarselHelpUrls>("tarsHelpUrls");
    return record;
}

OrderedJson TarselConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "certs", certs);
    put(object, "tarselUrl", tarselUrl);
    put(object, "tarsHelpUrls", tarsHelpUrls);
    return object;
}

std::string TarselConfig::toString() const
{
    return TextForm(kName)
        .field("certs", certs)
        .field("tarselUrl", tarselUrl)
        .field("tarsHelpUrls", tarsHelpUrls)
        .str();
}

std::optional<std::string> TokenLoginConfig::addressFor(const std::optional<Json>& table,
                                                        const std::string& tenantId, std::string_view tableKey)
{
    if (!table)
        return std::nullopt;
    const auto found = table->find(tenantId);
    if (found == table->end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw ConfigException(config_json::keyPath(config_json::keyPath("tokenLoginConfig", tableKey), tenantId),
                              "expected an address text");
    return found->get<std::string>();
}

TokenLoginConfig TokenLoginConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    TokenLoginConfig record;
    record.enableTokenLogin = read.optionalBoolean("enableTokenLogin");
    record.tokenLoginUrl = read.optionalObject("tokenLoginUrl");
    record.tokenActivationUrl = read.optionalObject("tokenActivationUrl");
    record.transactionVerificationUrl = read.optionalObject("transactionVerificationUrl");
    record.changePinUrl = read.optionalObject("changePinUrl");
    record.tokenUrl = read.optionalObject("tokenUrl");
    return record;
}

OrderedJson TokenLoginConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "enableTokenLogin", enableTokenLogin);
    put(object, "tokenLoginUrl", tokenLoginUrl);
    put(object, "tokenActivationUrl", tokenActivationUrl);
    put(object, "transactionVerificationUrl", transactionVerificationUrl);
    put(object, "changePinUrl", changePinUrl);
    put(object, "tokenUrl", tokenUrl);
    return object;
}

std::string TokenLoginConfig::toString() const
{
    return TextForm(kName)
        .field("enableTokenLogin", enableTokenLogin)
        .field("tokenLoginUrl", tokenLoginUrl)
        .field("tokenActivationUrl", tokenActivationUrl)
        .field("transactionVerificationUrl", transactionVerificationUrl)
        .field("changePinUrl", changePinUrl)
        .field("tokenUrl", tokenUrl)
        .str();
}

WebviewConfig WebviewConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    WebviewConfig record;
    record.enableWebview = read.boolean("enableWebview");
    record.logoutUrl = read.string("logoutUrl");
    record.settingsUrl = read.string("settingsUrl");
    record.transactionVerificationUrl = read.string("transactionVerificationUrl");
    record.changePinUrl = read.string("changePinUrl");
    record.changePinSuccessUrl = read.string("changePinSuccessUrl");
    record.idpTokenUrl = read.stringMap("idpTokenUrl");
    record.mainUrl = read.stringMap("mainUrl");
    return record;
}

OrderedJson WebviewConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "enableWebview", enableWebview);
    put(object, "logoutUrl", logoutUrl);
    put(object, "settingsUrl", settingsUrl);
    put(object, "transactionVerificationUrl", transactionVerificationUrl);
    put(object, "changePinUrl", changePinUrl);
    put(object, "changePinSuccessUrl", changePinSuccessUrl);
    put(object, "idpTokenUrl", idpTokenUrl);
    put(object, "mainUrl", mainUrl);
    return object;
}

std::string WebviewConfig::toString() const
{
    return TextForm(kName)
        .field("enableWebview", enableWebview)
        .field("logoutUrl", logoutUrl)
        .field("settingsUrl", settingsUrl)
        .field("transactionVerificationUrl", transactionVerificationUrl)
        .field("changePinUrl", changePinUrl)
        .field("changePinSuccessUrl", changePinSuccessUrl)
        .field("idpTokenUrl", idpTokenUrl)
        .field("mainUrl", mainUrl)
        .str();
}

namespace feature_config {

SplashScreenConfig SplashScreenConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    SplashScreenConfig record;
    record.showAppLogo = read.optionalBoolean("showAppLogo");
    record.showFooterText = read.optionalBoolean("showFooterText");
    record.showLoader = read.optionalBoolean("showLoader");
    return record;
}

OrderedJson SplashScreenConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "showAppLogo", showAppLogo);
    put(object, "showFooterText", showFooterText);
    put(object, "showLoader", showLoader);
    return object;
}

std::string SplashScreenConfig::toString() const
{
    return TextForm(kName)
        .field("showAppLogo", showAppLogo)
        .field("showFooterText", showFooterText)
        .field("showLoader", showLoader)
        .str();
}

} // namespace feature_config

SentryConfig SentryConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    SentryConfig record;
    record.enableSentry = read.boolean("enableSentry");
    record.sentryDnsUrl = read.string("sentryDnsUrl");
    return record;
}

OrderedJson SentryConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "enableSentry", enableSentry);
    put(object, "sentryDnsUrl", sentryDnsUrl);
    return object;
}

std::string SentryConfig::toString() const
{
    return TextForm(kName).field("enableSentry", enableSentry).field("sentryDnsUrl", sentryDnsUrl).str();
}

const Server& FeatureConfig::firstServer() const
{
    if (servers.empty())
        throw common::StateError("No server is configured");
    return servers.front();
}

const std::string& FeatureConfig::firstTenant() const
{
    const Server& server = firstServer();
    if (server.tenants.empty())
        throw common::StateError("The server \"" + server.name + "\" has no tenant");
    return server.tenants.front();
}

FeatureConfig FeatureConfig::fromJson(const Json& object, const std::string& path)
{
    const ObjectReader read(object, path);
    FeatureConfig record;
    record.localStorageDir = read.optionalString("localStorageDir");
    record.logsStorageDir = read.optionalString("logsStorageDir");
    record.appDisplayName = read.string("appDisplayName");
    record.jovType = read.string("jovType");
    record.localization = read.record<Localization>("localization");
    record.servers = read.recordList<Server>("servers");
    record.pinBasedActivationConfig = read.optionalRecord<PinBasedActivationConfig>("pinBasedActivationConfig");
    record.handleTimeout = read.optionalBoolean("handleTimeout");
    record.handleNoNetworkCase = read.optionalBoolean("handleNoNetworkCase");
    record.tarselConfig = read.optionalRecord<TarselConfig>("tarselConfig");
    record.tokenLoginConfig = read.optionalRecord<TokenLoginConfig>("tokenLoginConfig");
    record.forgotPinUrl = read.optionalRecord<ForgotPinUrl>("forgotPinUrl");
    record.supportUrl = read.optionalRecord<SupportUrl>("supportUrl");
    record.termsUrl = read.optionalRecord<TermsUrl>("termsUrl");
    record.conditionUrl = read.optionalRecord<ConditionUrl>("conditionUrl");
    record.privacyUrl = read.optionalRecord<PrivacyUrl>("privacyUrl");
    record.tarselHelpUrls = read.optionalRecord<TarselHelpUrls>("tarselHelpUrls");
    record.transactionUrl = read.optionalString("transactionUrl");
    record.setDeviceName = read.optionalBoolean("setDeviceName");
    record.webviewConfig = read.optionalRecord<WebviewConfig>("webviewConfig");
    record.splashScreenConfig = read.optionalRecord<feature_config::SplashScreenConfig>("splashScreenConfig");
    record.sentryConfig = read.optionalRecord<SentryConfig>("sentryConfig");
    return record;
}

OrderedJson FeatureConfig::toJson() const
{
    OrderedJson object = OrderedJson::object();
    put(object, "localStorageDir", localStorageDir);
    put(object, "logsStorageDir", logsStorageDir);
    put(object, "appDisplayName", appDisplayName);
    put(object, "jovType", jovType);
    put(object, "localization", localization);
    put(object, "servers", servers);
    put(object, "pinBasedActivationConfig", pinBasedActivationConfig);
    put(object, "handleTimeout", handleTimeout);
    put(object, "handleNoNetworkCase", handleNoNetworkCase);
    put(object, "tarselConfig", tarselConfig);
    put(object, "tokenLoginConfig", tokenLoginConfig);
    put(object, "forgotPinUrl", forgotPinUrl);
    put(object, "supportUrl", supportUrl);
    put(object, "termsUrl", termsUrl);
    put(object, "conditionUrl", conditionUrl);
    put(object, "privacyUrl", privacyUrl);
    put(object, "tarselHelpUrls", tarselHelpUrls);
    put(object, "transactionUrl", transactionUrl);
    put(object, "setDeviceName", setDeviceName);
    put(object, "webviewConfig", webviewConfig);
    put(object, "splashScreenConfig", splashScreenConfig);
    put(object, "sentryConfig", sentryConfig);
    return object;
}

std::string FeatureConfig::toString() const
{
    return TextForm(kName)
        .field("localStorageDir", localStorageDir)
        .field("logsStorageDir", logsStorageDir)
        .field("appDisplayName", appDisplayName)
        .field("jovType", jovType)
        .field("localization", localization)
        .field("servers", servers)
        .field("pinBasedActivationConfig", pinBasedActivationConfig)
        .field("handleTimeout", handleTimeout)
        .field("handleNoNetworkCase", handleNoNetworkCase)
        .field("tarselConfig", tarselConfig)
        .field("tokenLoginConfig", tokenLoginConfig)
        .field("forgotPinUrl", forgotPinUrl)
        .field("supportUrl", supportUrl)
        .field("termsUrl", termsUrl)
        .field("conditionUrl", conditionUrl)
        .field("privacyUrl", privacyUrl)
        .field("tarselHelpUrls", tarselHelpUrls)
        .field("transactionUrl", transactionUrl)
        .field("setDeviceName", setDeviceName)
        .field("webviewConfig", webviewConfig)
        .field("splashScreenConfig", splashScreenConfig)
        .field("sentryConfig", sentryConfig)
        .str();
}

} // namespace app
