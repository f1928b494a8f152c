/*
 * Maps the SDK's state and status values to the application's enums and gives those enums a text
 * form. Values without a counterpart raise no error: a state yields an empty optional, while a
 * transaction status falls back to failure.
 */
#include "sdk_handler/model/sdk_models.h"

namespace sdk_handler {

// Static initialisers in other source files must not read these two constants, since the strings
// inside may not be constructed yet.
const JovBannerType JovBannerType::transaction("Transaction");
const JovBannerType JovBannerType::displayMessage("DisplayMessage");

std::optional<AuthState> authStateFromSdkState(sdk_wrapper::fb_generated::SdkState state)
{
    switch (state) {
    case sdk_wrapper::fb_generated::SdkState::activationRequired:
        return AuthState::activationRequired;
    case sdk_wrapper::fb_generated::SdkState::loginRequired:
        return AuthState::loginRequired;
    default:
        return std::nullopt;
    }
}

std::string toString(AuthState state)
{
    return state == AuthState::activationRequired ? "AuthState.activationRequired" : "AuthState.loginRequired";
}

TransactionResult transactionResultFromStatus(int32_t status)
{
    switch (status) {
    case 0:
        return TransactionResult::success;
    case 4:
        return TransactionResult::timeOut;
    case 47:
        return TransactionResult::connectionLost;
    // Negative and unknown numbers land here as well, so a status of 5 counts as a failure.
    default:
        return TransactionResult::failure;
    }
}

std::string toString(TransactionResult result)
{
    switch (result) {
    case TransactionResult::success:
        return "TransactionResult.success";
    case TransactionResult::timeOut:
        return "TransactionResult.timeOut";
    case TransactionResult::connectionLost:
        return "TransactionResult.connectionLost";
    case TransactionResult::failure:
        break;
    }
    return "TransactionResult.failure";
}

} // namespace sdk_handler
