/*
 * Wraps an OS authentication client and an SDK repository behind coroutines. Sign-in questions go
 * to the client; preferences travel as JSON text through the repository's data entries, under a
 * key built from the user id. The repository is held by reference and must outlive the service,
 * while the client is shared.
 */
#include "app_auth/app_auth_service.h"

#include "common/errors.h"

namespace app_auth {

QCoro::Task<bool> UnsupportedOsAuthClient::authenticate(std::string, Options)
{
    // The co_return after the throw makes this function a coroutine, so the exception is kept in
    // the task and surfaces when the caller awaits it, not at the call itself.
    throw common::Exception("OS authentication is not supported on this platform");
    co_return false;
}

QCoro::Task<bool> UnsupportedOsAuthClient::canCheckBiometrics()
{
    co_return false;
}

QCoro::Task<bool> UnsupportedOsAuthClient::isDeviceSupported()
{
    co_return false;
}

std::shared_ptr<OsAuthClient> platformOsAuthClient()
{
    return std::make_shared<UnsupportedOsAuthClient>();
}

nlohmann::ordered_json UserPreferences::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["isBiometricEnabled"] = isBiometricEnabled;
    return json;
}

UserPreferences UserPreferences::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        throw common::ArgumentError("the preferences must be a JSON object", "UserPreferences");
    const auto flag = json.find("isBiometricEnabled");
    // Only a JSON true or false is accepted: 1, "true" and null are rejected, with no fallback to
    // the default.
    if (flag == json.end() || !flag->is_boolean())
        throw common::ArgumentError("\"isBiometricEnabled\" must be a bool", "UserPreferences");
    return UserPreferences{flag->get<bool>()};
}

AppAuthService::AppAuthService(sdk_handler::SdkHandlerRepo& sdk, std::shared_ptr<OsAuthClient> osAuth)
    : m_sdk(sdk), m_osAuth(std::move(osAuth))
{
}

QCoro::Task<bool> AppAuthService::authenticateUser()
{
    auto answer = co_await m_osAuth->authenticate(kReason, OsAuthClient::Options{});
    co_return answer;
}

QCoro::Task<bool> AppAuthService::isAuthSupported()
{
    // Each answer is awaited into its own variable, so the device question is asked even after a
    // "no" on biometrics.
    const bool biometrics = co_await m_osAuth->canCheckBiometrics();
    const bool device = co_await m_osAuth->isDeviceSupported();
    co_return biometrics && device;
}

QCoro::Task<void> AppAuthService::saveUserPreference(UserPreferences preferences, std::string userId)
{
    // The write's bool is not looked at: a preference that did not stay is asked for again.
    static_cast<void>(co_await m_sdk.setDataEntry(preferenceKey(userId), preferences.toJson().dump()));
}

QCoro::Task<std::optional<UserPreferences>> AppAuthService::getUserPreference(std::string userId)
{
    const auto stored = co_await m_sdk.getDataEntry(preferenceKey(userId));
    // An absent entry is told apart from a stored false: the first gives no value, the second a
    // preference that is switched off.
    if (!stored)
        co_return std::nullopt;
    nlohmann::json json;
    try {
        // Just the parse is translated to FormatException. A text such as "[]" parses, then fails
        // in fromJson with ArgumentError.
        json = nlohmann::json::parse(*stored);
    } catch (const nlohmann::json::exception& error) {
        throw common::FormatException(std::string("the stored preferences are not valid JSON: ") + error.what());
    }
    co_return UserPreferences::fromJson(json);
}

QCoro::Task<std::optional<std::string>> AppAuthService::getRequestToken()
{
    auto answer = co_await m_sdk.requestToken(sdk_handler::CorvaneRepo::kRequestTokenPurpose);
    co_return answer;
}

} // namespace app_auth
