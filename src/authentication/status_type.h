#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace authentication {

// The SDK's result statuses; the number N on the wire names the value at index N.
enum class StatusType
{
    ok, updateAvailable, appRegistered, userCancel, userConfirmationTimeout, invalidPin, unknownVersion,
    unknownClientType, updateNecessary, wrongCredentials, unknownCertificate, internalError,
    activationCodeExpired, lockedCertificate, lockedUser, propertyNotExists, invalidKeyLength, notUnique,
    textTooLong, invalidState, invalidParameter, invalidUserId, userIdAlreadyExists, registerApp,
    mismatchedUser, negative, readOnly, temporaryLocked, notSuspended, invalidPassword, passwordBlocked,
    atcExpiresSoon, atcExpired, notReachable, pinBlocked, accessDenied, propertyExists, tenantIdAlreadySet,
    uninitialized, failed, loginRequired, alreadyInitialized, globalPinSet, updateAvailableGlobalPinSet,
    invalidToken, offlineNotActivated, notSupported, noTokenDataAvailable, tokenDataIsOutdated,
    cannotAcquireTokenData, cannotAcquireAuthorizationCode, cannotAcquireAccessTokenForAuthorizationCode,
    serverCancel,
};

inline constexpr int kStatusTypeCount = 53;

// The status of a wire number; none for a number outside the 53 names (the schema's 53).
std::optional<StatusType> statusFromWire(int32_t number);
// "StatusType.failed".
std::string toString(StatusType status);

enum class SdkState
{
    activationRequired,
    loginRequired,
    uninitialised,
    unidentified,
};

std::optional<SdkState> sdkStateFromWire(int32_t number);
// "SdkState.loginRequired".
std::string toString(SdkState state);

} // namespace authentication
