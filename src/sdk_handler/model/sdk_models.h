#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk_handler/model/user_id_model.h"
#include "sdk_wrapper/fb_generated/enumerations_generated.h"

namespace sdk_handler {

// Everything the SDK's start event needs, prepared by the SDK start service.
struct ZrSdkInitModel
{
    std::string appVersionJson; // the content of the version file
    std::string zrConfig;       // handed to the SDK whole
    std::optional<std::vector<uint8_t>> ruxTrustedCertificates;
    std::vector<uint8_t> sdkConfig;
    std::optional<std::vector<uint8_t>> iamTrustedCertificates;
    std::optional<std::vector<uint8_t>> vistralServiceCertificates;
};

enum class AuthState
{
    activationRequired,
    loginRequired,
};

// SdkState 0 and 1; the SDK's other states have no AuthState.
std::optional<AuthState> authStateFromSdkState(sdk_wrapper::fb_generated::SdkState state);
// "AuthState.loginRequired".
std::string toString(AuthState state);

// The outcome of an SDK start or restart: users in the SDK's order (empty when it sent none).
struct SdkInitResponseModel
{
    AuthState authState = AuthState::activationRequired;
    std::vector<UserIdModel> users;

    bool operator==(const SdkInitResponseModel&) const = default;
};

// The user's answer to a transaction, sent back with the text it answers.
struct DisplayConfirmationRequestModel
{
    sdk_wrapper::fb_generated::ConfirmationType confirmationType = sdk_wrapper::fb_generated::ConfirmationType::accept;
    std::string text;

    bool operator==(const DisplayConfirmationRequestModel&) const = default;
};

// A transaction to show: its text and its time-out in seconds.
struct TransactionModel
{
    std::string text;
    int32_t timeout = 0;

    bool operator==(const TransactionModel&) const = default;
};

enum class TransactionResult
{
    success,
    timeOut,
    connectionLost,
    failure,
};

// The end status of a transaction, read as its number: 0, 4 and 47 are told apart.
TransactionResult transactionResultFromStatus(int32_t status);
// "TransactionResult.timeOut".
std::string toString(TransactionResult result);

// The two kinds of pushed banner. Only the two constants exist, so comparing the type is
// comparing the constant.
class JovBannerType
{
public:
    static const JovBannerType transaction;
    static const JovBannerType displayMessage;

    const std::string& type() const noexcept { return m_type; }
    // "JovBannerType(type: Transaction)".
    std::string toString() const { return "JovBannerType(type: " + m_type + ")"; }

    bool operator==(const JovBannerType& other) const noexcept { return m_type == other.m_type; }

private:
    explicit JovBannerType(std::string type) : m_type(std::move(type)) {}

    std::string m_type;
};

// A display message to show.
struct DisplayMessageModel
{
    std::string text;

    bool operator==(const DisplayMessageModel&) const = default;
};

} // namespace sdk_handler
