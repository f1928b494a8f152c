/*
 * Converts wire numbers to the status and SDK state enums, and the enums to text. A number outside
 * the known range gives no value, so the casts have to stay behind the range checks. The name
 * tables are indexed by enumerator value and must follow the order of the enums.
 */
#include "authentication/status_type.h"

#include <array>
#include <string_view>

namespace authentication {

namespace {

// The position is the number: 0 is "ok", 8 "updateNecessary", 39 "failed". A status added to the
// enum needs its name at the same position.
constexpr std::array<std::string_view, kStatusTypeCount> kStatusNames{
    "ok", "updateAvailable", "appRegistered", "userCancel", "userConfirmationTimeout", "invalidPin",
    "unknownVersion", "unknownClientType", "updateNecessary", "wrongCredentials", "unknownCertificate",
    "internalError", "activationCodeExpired", "lockedCertificate", "lockedUser", "propertyNotExists",
    "invalidKeyLength", "notUnique", "textTooLong", "invalidState", "invalidParameter", "invalidUserId",
    "userIdAlreadyExists", "registerApp", "mismatchedUser", "negative", "readOnly", "temporaryLocked",
    "notSuspended", "invalidPassword", "passwordBlocked", "atcExpiresSoon", "atcExpired", "notReachable",
    "pinBlocked", "accessDenied", "propertyExists", "tenantIdAlreadySet", "uninitialized", "failed",
    "loginRequired", "alreadyInitialized", "globalPinSet", "updateAvailableGlobalPinSet", "invalidToken",
    "offlineNotActivated", "notSupported", "noTokenDataAvailable", "tokenDataIsOutdated", "cannotAcquireTokenData",
    "cannotAcquireAuthorizationCode", "cannotAcquireAccessTokenForAuthorizationCode", "serverCancel"};

// Stops the build when the count and the last enumerator disagree. The names are not compared, and
// one too few would leave an empty string at the end.
static_assert(static_cast<int>(StatusType::serverCancel) == kStatusTypeCount - 1);

constexpr std::array<std::string_view, 4> kSdkStateNames{"activationRequired", "loginRequired", "uninitialised",
                                                         "unidentified"};

} // namespace

std::optional<StatusType> statusFromWire(int32_t number)
{
    if (number < 0 || number >= kStatusTypeCount)
        return std::nullopt;
    return static_cast<StatusType>(number);
}

std::string toString(StatusType status)
{
    // `at` throws std::out_of_range for a value that lies outside the table.
    return "StatusType." + std::string(kStatusNames.at(static_cast<std::size_t>(status)));
}

std::optional<SdkState> sdkStateFromWire(int32_t number)
{
    // The table's size is the limit: 3 is "unidentified", 4 gives no state.
    if (number < 0 || number >= static_cast<int32_t>(kSdkStateNames.size()))
        return std::nullopt;
    return static_cast<SdkState>(number);
}

std::string toString(SdkState state)
{
    return "SdkState." + std::string(kSdkStateNames.at(static_cast<std::size_t>(state)));
}

} // namespace authentication
