#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authentication/status_type.h"

namespace authentication {

// A user of the PIN and token back end: tenant id and user id (the identity provider's subject).
struct UserIdentifier
{
    std::string tenantId;
    std::string userId;

    bool operator==(const UserIdentifier&) const = default;
};

// What a restart at logout sends.
struct AppVersionConfig
{
    std::string appName;
    std::string locale;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    int32_t buildNumber = 0;

    bool operator==(const AppVersionConfig&) const = default;
};

// The failure side of every operation of this package: one status, `failed` unless said.
struct Failure
{
    StatusType status = StatusType::failed;

    bool operator==(const Failure&) const = default;
};

struct LoginFailure : Failure {};
struct ActivationFailure : Failure {};
struct AddUserFailure : Failure {};
struct ChangePinFailure : Failure {};
struct LogoutFailure : Failure {};
struct RemoveUserFailure : Failure {};

struct LoginResultEntity
{
    StatusType status = StatusType::ok;
    std::optional<std::string> text;
    std::optional<UserIdentifier> user;
    int32_t remainingAttempts = 0; // the login page's attempts left
    int32_t lockSeconds = 0;       // the seconds of a temporary lock

    bool operator==(const LoginResultEntity&) const = default;
};

struct ActivationResultEntity
{
    StatusType status = StatusType::ok;
    bool operator==(const ActivationResultEntity&) const = default;
};

struct AddUserResultEntity
{
    StatusType status = StatusType::ok;
    bool operator==(const AddUserResultEntity&) const = default;
};

struct ChangePinResultEntity
{
    StatusType status = StatusType::ok;
    int32_t remainingAttempts = 0;
    bool operator==(const ChangePinResultEntity&) const = default;
};

struct LogoutResultEntity
{
    StatusType status = StatusType::ok;
    SdkState sdkState = SdkState::activationRequired;
    std::vector<UserIdentifier> users; // latest user first

    bool operator==(const LogoutResultEntity&) const = default;
};

struct RemoveUserResultEntity
{
    StatusType status = StatusType::ok;
    bool operator==(const RemoveUserResultEntity&) const = default;
};

} // namespace authentication
