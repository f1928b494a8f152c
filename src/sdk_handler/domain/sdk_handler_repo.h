#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "bloc/async_mutex.h"

#include "sdk_handler/domain/sdk_event_exception.h"
#include "sdk_handler/model/http_models.h"
#include "sdk_handler/model/sdk_models.h"
#include "sdk_handler/model/user_id_model.h"
#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/data_events_generated.h"
#include "sdk_wrapper/fb_generated/transaction_events_generated.h"

namespace sdk_handler {

template <typename E>
using EventRef = std::shared_ptr<const E>; // null: no usable answer

// Claim key to claim value (a claim may carry no value).
using TokenClaims = std::map<std::string, std::optional<std::string>>;

// Every request the application makes of the native SDK, one operation per dialogue. Each
// builds one request, waits for the SDK's answer (never longer than the transport's time-out,
// after which the request counts as failed) and folds it: the send failed, the expected
// answer arrived, or another answer arrived. Where an operation returns null or false the fold
// says "no usable answer"; where it raises, it raises SdkEventException (the text says which
// request failed and how). Ids are passed as separate arguments in the order each operation
// names; on the wire the tenant id always comes first.
class SdkHandlerRepo
{
public:
    virtual ~SdkHandlerRepo() = default;

    // Who is signed in, and who is on the device, change under a sign-in by authorisation
    // code (and under the undoing of one the user left), while a start or restart ends the
    // session and lists the device's users: these take turns here, in the order they asked. A
    // start never comes between a left sign-in and its undoing, where it would list the user
    // that sign-in activated and end the session that names whom to remove. init, restart and
    // logout take their turn themselves; a sign-in holds one for all of its dialogues.
    virtual bloc::AsyncMutex& sessionTurns() = 0;

    // Start and restart. Raise SdkEventException on a failed send, another answer, or an SDK
    // state other than activation or login required. init also raises what reading the
    // version JSON raises (common::ArgumentError, common::FormatException). `onTurn` runs once
    // the start has its turn at the session (whatever held it before has ended), before its
    // request goes out.
    virtual QCoro::Task<SdkInitResponseModel> init(ZrSdkInitModel model, std::function<void()> onTurn = {}) = 0;
    virtual QCoro::Task<SdkInitResponseModel> restart(std::string appName, std::string locale, int32_t majorVersion,
                                                      int32_t minorVersion, int32_t buildNumber,
                                                      std::function<void()> onTurn = {}) = 0;
    // A restart whose answer is returned whole; null on failure (another answer also cancels).
    virtual QCoro::Task<EventRef<sdk_wrapper::fb_generated::RestartResultEventT>>
    logout(std::string appName, std::string locale, int32_t majorVersion, int32_t minorVersion, int32_t buildNumber) = 0;

    // PIN activations: the login result (also recording "latestUser"), null for another answer;
    // a failed send raises "ActivateEventT failed with error: ...". The flag is ignored.
    virtual QCoro::Task<EventRef<sdk_wrapper::fb_generated::LoginResultEventT>>
    activateWithPinFlow(std::string activationCode, bool flag, std::string pin, std::string tenantId,
                        std::string userId) = 0;
    virtual QCoro::Task<EventRef<sdk_wrapper::fb_generated::LoginResultEventT>>
    activateMultiUserWithPinFlow(std::string activationCode, bool flag, std::string pin, std::string tenantId,
                                 std::string userId) = 0;
    // The login result (recording "latestUser" as the requested user id), or null.
    virtual QCoro::Task<EventRef<sdk_wrapper::fb_generated::LoginResultEventT>>
    loginWithPin(std::vector<std::string> pin, std::string tenantId, std::string userId) = 0;
    // The login result (no "latestUser"), or null.
    virtual QCoro::Task<EventRef<sdk_wrapper::fb_generated::LoginResultEventT>>
    loginWithToken(std::string userId, std::string tenantId, std::string token, std::string code) = 0;
    // Activation status 0 or 1 gives true, 8 (update necessary) raises UpdateNecessaryError,
    // anything else false.
    virtual QCoro::Task<bool> activateWithToken(std::string userId, std::string tenantId, std::string token) = 0;
    // Starts the PIN change without waiting and answers with both PINs at once; the result
    // or null.
    virtual QCoro::Task<EventRef<sdk_wrapper::fb_generated::ChangePinResultEventT>>
    changePin(std::vector<std::string> currentPin, std::vector<std::string> newPin) = 0;
    // The two-step deletion dialogue; true when the SDK deleted the user. A failed send raises
    // "DeleteUserEventT failed with error: ..."; a refusal or another answer cancels and gives false.
    virtual QCoro::Task<bool> removeUser(std::string tenantId, std::string userId) = 0;
    virtual QCoro::Task<bool> provideUserIdToDelete(std::string tenantId, std::string userId) = 0;
    // The users on the device, in the SDK's order, by the SDK's user-list request (a single
    // request of the synchronous road, without its text parameter). Raises SdkEventException
    // on a failed send, another answer, or a status other than ok: the list could not be read.
    virtual QCoro::Task<std::vector<UserIdModel>> listUsers() = 0;
    // Aborts the SDK dialogue in progress; returns at once.
    virtual void cancelEvent() = 0;

    // Data entries: the value (null for a status other than 0), true when stored. A failed
    // send or another answer raises.
    virtual QCoro::Task<std::optional<std::string>> getDataEntry(std::string key) = 0;
    virtual QCoro::Task<bool> setDataEntry(std::string key, std::string value) = 0;

    // Makes sure the stored device name carries the "Maravel-" prefix (an empty one becomes
    // "Maravel-" + deviceInfo). True when the name read needed no write or was written.
    virtual QCoro::Task<bool> getDeviceNameFromServer(std::string deviceInfo) = 0;
    // Writes deviceName when not empty, else deviceInfo ("device" when that is absent or
    // empty), with the "Maravel-" prefix unless the name already carries it: every road that
    // names the device writes through here, so the bank sees one name. True when stored.
    virtual QCoro::Task<bool> setDeviceName(std::optional<std::string> deviceName,
                                            std::optional<std::string> deviceInfo) = 0;
    // Stores the login-transaction nonce (Base64 text bytes); true when stored.
    virtual QCoro::Task<bool> sendLoginTransaction(std::string nonce) = 0;

    // Raises SdkEventException when no response model can be had; HTTP-level failures are
    // responses.
    virtual QCoro::Task<HttpResponseModel> createHttpRequest(HttpRequestModel request) = 0;
    // The identity-provider access token, or null (also for a status other than ok). A failed
    // send or another answer raises.
    virtual QCoro::Task<std::optional<std::string>> getAccessToken() = 0;
    // The claims in list order (a later claim with the same key wins, claims without a key are
    // skipped). A failed send or another answer raises.
    virtual QCoro::Task<TokenClaims> getIamAccessTokenClaims() = 0;
    // True when the SDK accepted the authorisation code; a failed send raises.
    virtual QCoro::Task<bool> setAuthCode(std::string authorisationCode, std::string clientId, std::string tenantId) = 0;
    virtual QCoro::Task<bool> clearIamTokenCache(UserIdModel user) = 0;
    virtual QCoro::Task<EventRef<sdk_wrapper::fb_generated::GetOvtClientDataResultEventT>>
    getOvtClientData(std::string tenantId) = 0;
    // A request token for the web view's PIN change, or null (also for a status other than ok).
    virtual QCoro::Task<std::optional<std::string>> requestToken(std::string purpose) = 0;

    // Fire and forget: the outcome arrives through the transaction listener.
    virtual void startTransaction(const JovBannerType& bannerType) = 0;
    virtual void triggerDisplayConfirmation(DisplayConfirmationRequestModel model) = 0;

    virtual QCoro::Task<EventRef<sdk_wrapper::fb_generated::UpdateInformationEventT>> getUpdateInformation() = 0;
};

} // namespace sdk_handler
