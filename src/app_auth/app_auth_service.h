#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app_auth/os_auth_client.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_handler/domain/sdk_handler_repo.h"

namespace app_auth {

struct UserPreferences
{
    bool isBiometricEnabled = false;

    // {"isBiometricEnabled":<bool>}
    nlohmann::ordered_json toJson() const;
    // Raises common::ArgumentError unless the JSON is an object whose "isBiometricEnabled" is a bool.
    static UserPreferences fromJson(const nlohmann::json& json);

    bool operator==(const UserPreferences&) const = default;
};

// The token web-view flow's OS authentication, per-user preferences (kept in SDK data entries
// under "UserPref_" + user id) and the request token of its PIN change.
class AppAuthService
{
public:
    static constexpr const char* kReason = "Scan your fingerprint to authenticate";
    static constexpr const char* kPreferencePrefix = "UserPref_";

    AppAuthService(sdk_handler::SdkHandlerRepo& sdk, std::shared_ptr<OsAuthClient> osAuth);

    QCoro::Task<bool> authenticateUser();
    // Both questions are asked, biometrics first; true only when both say yes.
    QCoro::Task<bool> isAuthSupported();
    // The repository's errors reach the caller.
    QCoro::Task<void> saveUserPreference(UserPreferences preferences, std::string userId);
    // None when nothing is stored (or the SDK reports another status). A stored value that is
    // not a preferences object raises common::FormatException or common::ArgumentError.
    QCoro::Task<std::optional<UserPreferences>> getUserPreference(std::string userId);
    QCoro::Task<std::optional<std::string>> getRequestToken();

    static std::string preferenceKey(const std::string& userId) { return kPreferencePrefix + userId; }

private:
    sdk_handler::SdkHandlerRepo& m_sdk;
    std::shared_ptr<OsAuthClient> m_osAuth;
};

} // namespace app_auth
