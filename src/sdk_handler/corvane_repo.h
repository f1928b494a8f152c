#pragma once

#include <chrono>
#include <memory>

#include "sdk_handler/corvane_api.h"
#include "sdk_handler/domain/sdk_handler_repo.h"

namespace sdk_handler {

// The repository over the SDK handle. Stateless: the dialogue state lives in the SDK, and two
// dialogues may run at once. Used from the UI thread only.
//
// close() (and the destructor, if nobody closed it) fails every request still waiting for its
// answer with a TransportClosedError and runs the coroutines waiting on it on, at once, while
// the repository and the transport still exist; further requests fail at once. So no coroutine
// of the repository outlives it, waiting for ever or resuming on a freed repository. Close it
// while the services whose coroutines await it still exist too (the application does so before
// it lets go of any service).
class CorvaneRepo final : public SdkHandlerRepo
{
public:
    // How long any request may wait for its answer before it counts as a failed send. Real
    // dialogues answer within seconds; the SDK's own HTTP requests give up well before this.
    static constexpr std::chrono::seconds kAnswerTimeout{120};

    static constexpr const char* kLatestUserKey = "latestUser";
    static constexpr const char* kDeviceNameProperty = "QV.DeviceName";
    static constexpr const char* kNonceProperty = "QV.fcmQrCodeNonce";
    static constexpr const char* kDevicePrefix = "Maravel-";
    static constexpr const char* kDefaultDeviceInfo = "device";
    static constexpr const char* kRequestTokenPurpose = "amp-rvrfhb-btahclvo";

    explicit CorvaneRepo(CorvaneApi& api, std::chrono::milliseconds answerTimeout = kAnswerTimeout);
    ~CorvaneRepo() override;
    void close();
    CorvaneRepo(const CorvaneRepo&) = delete;
    CorvaneRepo& operator=(const CorvaneRepo&) = delete;

    // The device name as the bank sees it: the prefix in front, unless the name already
    // carries it (anywhere, as names stored by earlier versions may).
    [[nodiscard]] static std::string withDevicePrefix(const std::string& name);

    bloc::AsyncMutex& sessionTurns() override { return m_sessionTurns; }
    QCoro::Task<SdkInitResponseModel> init(ZrSdkInitModel model, std::function<void()> onTurn = {}) override;
    QCoro::Task<SdkInitResponseModel> restart(std::string appName, std::string locale, int32_t majorVersion,
                                              int32_t minorVersion, int32_t buildNumber,
                                              std::function<void()> onTurn = {}) override;
    QCoro::Task<EventRef<sdk_wrapper::fb_generated::RestartResultEventT>>
    logout(std::string appName, std::string locale, int32_t majorVersion, int32_t minorVersion,
           int32_t buildNumber) override;
    QCoro::Task<EventRef<sdk_wrapper::fb_generated::LoginResultEventT>>
    activateWithPinFlow(std::string activationCode, bool flag, std::string pin, std::string tenantId,
                        std::string userId) override;
    QCoro::Task<EventRef<sdk_wrapper::fb_generated::LoginResultEventT>>
    activateMultiUserWithPinFlow(std::string activationCode, bool flag, std::string pin, std::string tenantId,
                                 std::string userId) override;
    QCoro::Task<EventRef<sdk_wrapper::fb_generated::LoginResultEventT>>
    loginWithPin(std::vector<std::string> pin, std::string tenantId, std::string userId) override;
    QCoro::Task<EventRef<sdk_wrapper::fb_generated::LoginResultEventT>>
    loginWithToken(std::string userId, std::string tenantId, std::string token, std::string code) override;
    QCoro::Task<bool> activateWithToken(std::string userId, std::string tenantId, std::string token) override;
    QCoro::Task<EventRef<sdk_wrapper::fb_generated::ChangePinResultEventT>>
    changePin(std::vector<std::string> currentPin, std::vector<std::string> newPin) override;
    QCoro::Task<bool> removeUser(std::string tenantId, std::string userId) override;
    QCoro::Task<bool> provideUserIdToDelete(std::string tenantId, std::string userId) override;
    QCoro::Task<std::vector<UserIdModel>> listUsers() override;
    void cancelEvent() override;

    QCoro::Task<std::optional<std::string>> getDataEntry(std::string key) override;
    QCoro::Task<bool> setDataEntry(std::string key, std::string value) override;
    QCoro::Task<bool> getDeviceNameFromServer(std::string deviceInfo) override;
    QCoro::Task<bool> setDeviceName(std::optional<std::string> deviceName,
                                    std::optional<std::string> deviceInfo) override;
    QCoro::Task<bool> sendLoginTransaction(std::string nonce) override;
    QCoro::Task<HttpResponseModel> createHttpRequest(HttpRequestModel request) override;
    QCoro::Task<std::optional<std::string>> getAccessToken() override;
    QCoro::Task<TokenClaims> getIamAccessTokenClaims() override;
    QCoro::Task<bool> setAuthCode(std::string authorisationCode, std::string clientId, std::string tenantId) override;
    QCoro::Task<bool> clearIamTokenCache(UserIdModel user) override;
    QCoro::Task<EventRef<sdk_wrapper::fb_generated::GetOvtClientDataResultEventT>>
    getOvtClientData(std::string tenantId) override;
    QCoro::Task<std::optional<std::string>> requestToken(std::string purpose) override;
    void startTransaction(const JovBannerType& bannerType) override;
    void triggerDisplayConfirmation(DisplayConfirmationRequestModel model) override;
    QCoro::Task<EventRef<sdk_wrapper::fb_generated::UpdateInformationEventT>> getUpdateInformation() override;

    // What the repository keeps of its unfinished work; known only to its source file.
    struct Outstanding;

    // The requests still waiting for their answers and the coroutines waiting for their turn
    // of the event loop: what is in flight, which every end of a request takes out.
    [[nodiscard]] std::size_t waitingCount() const;

    // The property value of a nonce: the Base64 text of its UTF-8 bytes, one byte per character.
    static std::vector<uint8_t> encodeNonce(const std::string& nonce);

private:
    // Sends and waits for the answer within the time-out; a time-out is a failed send.
    QCoro::Task<sdk_wrapper::api::EventResult> send(const sdk_wrapper::fb_generated::EventT& event);
    template <typename Request>
    QCoro::Task<EventRef<sdk_wrapper::fb_generated::LoginResultEventT>>
    activate(std::string activationCode, std::string pin, std::string tenantId, std::string userId);
    void sendWithoutWaiting(const sdk_wrapper::fb_generated::EventT& event);
    void writeLatestUser(std::string userId);
    SdkInitResponseModel foldStart(bool isInit, const sdk_wrapper::api::EventResult& result);

    CorvaneApi& m_api;
    std::chrono::milliseconds m_answerTimeout;
    // shared with the resumptions this repository has handed to the event loop
    std::shared_ptr<Outstanding> m_outstanding;
    bloc::AsyncMutex m_sessionTurns;
};

} // namespace sdk_handler
