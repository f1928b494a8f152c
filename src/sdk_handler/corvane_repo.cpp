/*
 * Turns SDK requests into coroutines that end with a typed answer. An operation builds an event,
 * awaits send() and folds the EventResult: answerAs picks the expected class, and the operation
 * decides whether a failure throws, gives null or gives false. send() records waiting requests and
 * coroutines waiting for the event loop in the shared Outstanding record, which close() drains
 * when the repository goes. init, restart and logout first wait for a session turn. Cancel,
 * transaction and confirmation events go out through sendWithoutWaiting, and their answers are not
 * looked at.
 */
#include "sdk_handler/corvane_repo.h"

#include <coroutine>
#include <cstdint>
#include <list>
#include <map>
#include <utility>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QTimer>

#include "sdk_handler/zr_event_builder/event_builders.h"
#include "sdk_wrapper/fb_generated/enum_info.h"

namespace sdk_handler {

namespace fb = sdk_wrapper::fb_generated;
using sdk_wrapper::api::EventResult;
using sdk_wrapper::api::Failure;

Q_LOGGING_CATEGORY(lcRepo, "corvane.sdk_handler.repo", QtInfoMsg)

namespace {

constexpr const char* kTag = "CorvaneRepo";

} // namespace

// The requests waiting for their answers and the coroutines waiting for their turn of the event
// loop, so that the repository can end them when it goes.
struct CorvaneRepo::Outstanding
{
    // Set once by close() and not reset: send() then refuses new requests, and YieldToEventLoop no
    // longer suspends.
    bool closing = false;
    // A list, because send() keeps an iterator to its entry across a wait while other requests
    // come and go.
    std::list<sdk_wrapper::api::PendingEvent> requests;
    uint64_t lastTurn = 0;
    // Keyed by a rising number. Whoever extracts an entry resumes its coroutine, so a handle is
    // resumed once.
    std::map<uint64_t, std::coroutine_handle<>> turns;
};

namespace {

// Lets the event loop turn once. The listeners' streams queued their deliveries while the
// transport handled the answer, so they run before the caller sees the answer.
struct YieldToEventLoop
{
    // Shared ownership lets the queued call below find the record even after the repository is
    // destroyed.
    std::shared_ptr<CorvaneRepo::Outstanding> outstanding;

    // True means go on without suspending: with no application object there is no loop to post to,
    // and while closing nobody would be left to drain a new turn.
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr || outstanding->closing; }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        const uint64_t turn = ++outstanding->lastTurn;
        outstanding->turns.emplace(turn, waiter);
        // A queued call runs behind those already posted to the application object. It carries the
        // turn's number and not the handle, so that after close() it finds no entry and does
        // nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [outstanding = outstanding, turn] {
                // the repository resumed it already when it went
                auto node = outstanding->turns.extract(turn);
                if (!node.empty())
                    node.mapped().resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Null both for a failure and for an answer of another class. Callers that must tell the two apart
// test isFailure() first. The returned pointer shares ownership of the event, so it may outlive
// the result.
template <typename E>
std::shared_ptr<const E> answerAs(const EventResult& result)
{
    return result.isSuccess() ? std::dynamic_pointer_cast<const E>(result.value()) : nullptr;
}

// Needs a successful result, since it reads the value; callers rule out failure before they get
// here.
std::string unexpected(const EventResult& result, const char* request)
{
    return "Got unexcpected response " + describeEvent(*result.value()) + " for " + request;
}

// Needs a failed result, the counterpart of unexpected().
std::string failedWith(const char* request, const EventResult& result)
{
    return std::string(request) + " failed with error: " + result.failure().toString();
}

// Tenant comes first here, while several operations take the user first; both are strings, so the
// compiler does not catch a swap.
fb::UserIdentifierT identifier(const std::string& tenantId, const std::string& userId)
{
    return fb::UserIdentifierT{tenantId, userId};
}

bool isOk(fb::StatusType status)
{
    return status == fb::StatusType::ok;
}

// A token answer: "update available" is a success that also tells of a newer SDK, so its
// token is used; any other status but ok means the SDK has no token to give.
std::optional<std::string> tokenOf(fb::StatusType status, const std::optional<std::string>& token,
                                   const char* request)
{
    // The token is passed on as it came and may still be absent.
    if (status == fb::StatusType::updateAvailable) {
        qCInfo(lcRepo) << request << "succeeded; the SDK reports an update is available";
        return token;
    }
    return isOk(status) ? token : std::nullopt;
}

} // namespace

// Raised by activateWithToken for activation status 8, which sets that case apart from its plain
// false.
UpdateNecessaryError::UpdateNecessaryError() : common::Error("Handle Update Necessary")
{
    rememberText();
}

// The API is borrowed and must outlive the repository. The record of waiting work is shared,
// because coroutines hold it beyond the repository's life.
CorvaneRepo::CorvaneRepo(CorvaneApi& api, std::chrono::milliseconds answerTimeout)
    : m_api(api), m_answerTimeout(answerTimeout), m_outstanding(std::make_shared<Outstanding>())
{
}

CorvaneRepo::~CorvaneRepo()
{
    close();
}

// Ends the waiting work once; later calls return at the flag. Waiting requests end with
// TransportClosedError, while coroutines waiting for a loop turn are resumed with the answer they
// already hold.
void CorvaneRepo::close()
{
    Outstanding& outstanding = *m_outstanding;
    if (outstanding.closing)
        return;
    // Set before anything is resumed, because resumed code can call send() straight away and must
    // be refused there, not join the lists being emptied.
    outstanding.closing = true;
    // The coroutines resumed here run on to their ends or to a wait that is not the
    // repository's; any request they send now fails at once.
    for (const sdk_wrapper::api::PendingEvent& request : std::exchange(outstanding.requests, {}))
        request.endNow(Failure::of(sdk_wrapper::api::TransportClosedError()));
    // Takes the lowest number first and looks at the map afresh each round, as the resumed code
    // runs in between.
    while (!outstanding.turns.empty())
        outstanding.turns.extract(outstanding.turns.begin()).mapped().resume();
}

// A request leaves the first list before its coroutine joins the second, so one operation is not
// counted twice.
std::size_t CorvaneRepo::waitingCount() const
{
    return m_outstanding->requests.size() + m_outstanding->turns.size();
}

// The path of each awaited request. Errors in sending or waiting come back as a Failure and are
// not thrown, so callers fold one kind of result. The event is a reference and is read here only
// before the first wait.
QCoro::Task<EventResult> CorvaneRepo::send(const fb::EventT& event)
{
    // A copy in the coroutine's frame: the repository may be gone after the wait, so from there on
    // the code uses this copy and no member.
    const std::shared_ptr<Outstanding> outstanding = m_outstanding;
    if (outstanding->closing)
        co_return Failure::of(sdk_wrapper::api::TransportClosedError());
    sdk_wrapper::api::PendingEvent pending;
    try {
        pending = m_api.wrapper().send(event).withTimeout(m_answerTimeout);
    } catch (...) {
        co_return Failure::fromCurrentException();
    }
    // Recorded so that close() can end the wait; the iterator is what removes the entry again.
    const auto entry = outstanding->requests.insert(outstanding->requests.end(), pending);
    std::optional<EventResult> result;
    try {
        result.emplace(co_await pending);
    } catch (...) {
        // Stored, not returned at once, so that the entry is removed after a failed wait as well.
        result.emplace(Failure::fromCurrentException());
    }
    // Checked before the erase because close() has moved the entries away, and the iterator no
    // longer belongs to this list.
    if (outstanding->closing)
        co_return std::move(*result); // the repository took its list of requests
    outstanding->requests.erase(entry);
    // Comes after the erase; failures wait for this turn too, so a caller sees both outcomes
    // equally late.
    co_await YieldToEventLoop{outstanding};
    co_return std::move(*result);
}

// For events whose answer changes nothing for the caller. They are not recorded in Outstanding, so
// waitingCount() leaves them out and close() does not end them.
void CorvaneRepo::sendWithoutWaiting(const fb::EventT& event)
{
    try {
        // Nobody awaits it, yet one that expects an answer waits in the transport for it:
        // the time-out ends it when the answer never comes, as it ends every other request.
        static_cast<void>(m_api.wrapper().send(event).withTimeout(m_answerTimeout));
    } catch (...) {
        qCWarning(lcRepo).noquote() << "Could not send" << QString::fromStdString(describeEvent(event));
    }
}

void CorvaneRepo::writeLatestUser(std::string userId)
{
    // Not awaited, and its outcome does not change the operation's: a failure is only logged.
    [](CorvaneRepo* self, std::string id) -> QCoro::Task<> { // detached: after its wait it only logs
        // Covers the whole body, since no one awaits this task to receive an exception.
        try {
            const bool stored = co_await self->setDataEntry(kLatestUserKey, std::move(id));
            if (!stored)
                qCWarning(lcRepo) << "The SDK did not store the latest user";
        } catch (...) {
            qCWarning(lcRepo) << "Could not record the latest user";
        }
    }(this, std::move(userId));
}

// The shared ending of init and restart. Throws on a failure, on an answer of the wrong class and
// on a state that maps to no auth state; otherwise returns that state with the users.
SdkInitResponseModel CorvaneRepo::foldStart(bool isInit, const EventResult& result)
{
    if (result.isFailure()) {
        qCDebug(lcRepo) << (isInit ? "SDK init error" : "SDK restart error");
        throw SdkEventException(result.failure().toString());
    }
    // Both pointers reach into the answer event. They stay valid after the local shared pointers
    // leave their scopes because the result still holds the event.
    const fb::SdkState* state = nullptr;
    const std::optional<std::vector<fb::UserIdentifierT>>* users = nullptr;
    if (isInit) {
        if (const auto answer = answerAs<fb::StartResultEventT>(result)) {
            state = &answer->sdkState;
            users = &answer->userIdentifiers;
        }
    } else if (const auto answer = answerAs<fb::RestartResultEventT>(result)) {
        state = &answer->sdkState;
        users = &answer->userIdentifiers;
    }
    // The request succeeded, but the answer belongs to another class than the one isInit calls
    // for.
    if (!state)
        throw SdkEventException();
    m_api.printLog(kTag, isInit ? "SDK init success" : "SDK restart success");
    const auto authState = authStateFromSdkState(*state);
    if (!authState)
        throw SdkEventException("Exception");
    SdkInitResponseModel model{*authState, {}};
    // An absent user list is no error and leaves the model's list empty.
    if (*users) {
        for (const auto& user : **users)
            model.users.push_back(UserIdModel::fromIdentifier(user));
    }
    return model;
}

QCoro::Task<SdkInitResponseModel> CorvaneRepo::init(ZrSdkInitModel model, std::function<void()> onTurn)
{
    // Held in the frame until the coroutine ends, so the turn is given back on a throw as well and
    // covers both the request and the fold.
    const bloc::AsyncMutex::Turn turn = co_await m_sessionTurns.lock(); // a sign-in before it has ended
    // Called once the turn is held and before the request is sent, so a caller can act at the
    // moment the wait is over.
    if (onTurn)
        onTurn();
    const fb::StartEventT event = buildStartEvent(model);
    const EventResult result = co_await send(event);
    co_return foldStart(true, result);
}

// Same order as init: turn, callback, request, fold. The answer expected is a RestartResultEventT.
QCoro::Task<SdkInitResponseModel> CorvaneRepo::restart(std::string appName, std::string locale, int32_t majorVersion,
                                                       int32_t minorVersion, int32_t buildNumber,
                                                       std::function<void()> onTurn)
{
    const bloc::AsyncMutex::Turn turn = co_await m_sessionTurns.lock(); // a sign-in before it has ended
    if (onTurn)
        onTurn();
    const EventResult result =
        co_await send(buildRestartEvent(appName, locale, majorVersion, minorVersion, buildNumber));
    co_return foldStart(false, result);
}

// Logs out by sending a restart request. Unlike restart() it does not throw for an unwanted
// result: a failure gives null, and so does an answer of another class, after a cancel event.
QCoro::Task<EventRef<fb::RestartResultEventT>> CorvaneRepo::logout(std::string appName, std::string locale,
                                                                   int32_t majorVersion, int32_t minorVersion,
                                                                   int32_t buildNumber)
{
    const bloc::AsyncMutex::Turn turn = co_await m_sessionTurns.lock(); // a sign-in before it has ended
    const EventResult result =
        co_await send(buildRestartEvent(appName, locale, majorVersion, minorVersion, buildNumber));
    if (result.isFailure())
        co_return EventRef<fb::RestartResultEventT>();
    if (auto answer = answerAs<fb::RestartResultEventT>(result))
        co_return answer;
    cancelEvent();
    co_return EventRef<fb::RestartResultEventT>();
}

// Both PIN activations: the same fields and the same fold; only the request class differs.
template <typename Request>
QCoro::Task<EventRef<fb::LoginResultEventT>> CorvaneRepo::activate(std::string activationCode, std::string pin,
                                                                   std::string tenantId, std::string userId)
{
    Request event;
    event.userIdentifier = identifier(tenantId, userId);
    event.activationCode = activationCode;
    event.pin = pin;
    event.flag = true; // whatever the caller passed
    const EventResult result = co_await send(event);
    // A failed request throws, while an answer of another class falls through and comes back as
    // null.
    if (result.isFailure())
        throw SdkEventException(failedWith("ActivateEventT", result));
    auto answer = answerAs<fb::LoginResultEventT>(result);
    // Depends only on the answer's class; what the login result says is not examined here. The
    // caller does not wait for the write.
    if (answer)
        writeLatestUser(userId);
    co_return answer;
}

QCoro::Task<EventRef<fb::LoginResultEventT>> CorvaneRepo::activateWithPinFlow(std::string activationCode, bool,
                                                                              std::string pin, std::string tenantId,
                                                                              std::string userId)
{
    // A plain function that hands on the inner task: the strings are moved into that coroutine's
    // own parameters, so nothing refers back to this call.
    return activate<fb::ActivateEventT>(std::move(activationCode), std::move(pin), std::move(tenantId),
                                        std::move(userId));
}

QCoro::Task<EventRef<fb::LoginResultEventT>> CorvaneRepo::activateMultiUserWithPinFlow(std::string activationCode,
                                                                                       bool, std::string pin,
                                                                                       std::string tenantId,
                                                                                       std::string userId)
{
    return activate<fb::AddUserEventT>(std::move(activationCode), std::move(pin), std::move(tenantId),
                                       std::move(userId));
}

// Does not throw on a failed request: answerAs gives null for that as for an answer of another
// class, and then no latest user is written.
QCoro::Task<EventRef<fb::LoginResultEventT>> CorvaneRepo::loginWithPin(std::vector<std::string> pin,
                                                                       std::string tenantId, std::string userId)
{
    const EventResult result = co_await send(buildLoginEvent(pin, tenantId, userId));
    auto answer = answerAs<fb::LoginResultEventT>(result);
    if (answer)
        writeLatestUser(userId); // the user asked for, whoever the answer names
    co_return answer;
}

// Folds like loginWithPin but does not record the latest user.
QCoro::Task<EventRef<fb::LoginResultEventT>> CorvaneRepo::loginWithToken(std::string userId, std::string tenantId,
                                                                         std::string token, std::string code)
{
    fb::LoginWithTokenEventT event;
    event.userIdentifier = identifier(tenantId, userId);
    event.authenticationMode = fb::AuthenticationMode::v0;
    event.token = token;
    event.authorisationCode = code;
    const EventResult result = co_await send(event);
    co_return answerAs<fb::LoginResultEventT>(result);
}

// True for activation status 0 or 1, UpdateNecessaryError for 8. Any other status, a failed
// request and an answer of another class all give false.
QCoro::Task<bool> CorvaneRepo::activateWithToken(std::string userId, std::string tenantId, std::string token)
{
    fb::ProvideTokenAndUserIdEventT event;
    event.userIdentifier = identifier(tenantId, userId);
    event.token = token;
    event.flag = false;
    const EventResult result = co_await send(event);
    const auto answer = answerAs<fb::ActivationResultEventT>(result);
    if (!answer)
        co_return false;
    switch (fb::enumValue(answer->activationStatus)) {
    case 0:
    case 1:
        co_return true;
    case 8:
        throw UpdateNecessaryError();
    default:
        co_return false;
    }
}

// Two requests in a fixed order: the start, whose answer must be the prompt, then the PINs. Null
// means that one of the two was not answered as expected, without saying which.
QCoro::Task<EventRef<fb::ChangePinResultEventT>> CorvaneRepo::changePin(std::vector<std::string> currentPin,
                                                                        std::vector<std::string> newPin)
{
    // The SDK takes the PINs only once it has asked for them: a start that fails or is not
    // answered with the prompt ends the operation, and the PINs are never sent.
    const EventResult prompt = co_await send(fb::StartChangePinEventT{});
    if (!answerAs<fb::StartSetNewPinEventT>(prompt)) {
        qCDebug(lcRepo) << "The SDK did not ask for the new PIN";
        co_return EventRef<fb::ChangePinResultEventT>();
    }
    const EventResult result = co_await send(buildProvideSetNewPinEvent(currentPin, newPin));
    co_return answerAs<fb::ChangePinResultEventT>(result);
}

// The first of two steps: asks to start a deletion and names the user only when the SDK answers by
// asking for the id. A failed request in either step throws.
QCoro::Task<bool> CorvaneRepo::removeUser(std::string tenantId, std::string userId)
{
    const EventResult result = co_await send(fb::StartDeleteUserEventT{});
    if (result.isFailure())
        throw SdkEventException(failedWith("DeleteUserEventT", result));
    if (answerAs<fb::StartSetUserIdToDeleteEventT>(result)) {
        const bool deleted = co_await provideUserIdToDelete(tenantId, userId);
        co_return deleted;
    }
    // Another answer than the prompt leaves the deletion unfinished, so a cancel is sent before
    // reporting false.
    cancelEvent();
    co_return false;
}

// The second step, meant to follow the prompt that removeUser waits for. True needs a delete
// result with status ok; other answers send a cancel and give false.
QCoro::Task<bool> CorvaneRepo::provideUserIdToDelete(std::string tenantId, std::string userId)
{
    fb::ProvideSetUserIdToDeleteEventT event;
    event.userIdentifier = identifier(tenantId, userId);
    const EventResult result = co_await send(event);
    if (result.isFailure())
        throw SdkEventException(failedWith("DeleteUserEventT", result));
    const auto answer = answerAs<fb::DeleteUserResultEventT>(result);
    if (answer && isOk(answer->status))
        co_return true;
    cancelEvent();
    co_return false;
}

// An empty vector means the SDK answered ok with no users. A failed request, another answer class
// and a status other than ok each throw with their own text, so trouble is not mistaken for an
// empty list.
QCoro::Task<std::vector<UserIdModel>> CorvaneRepo::listUsers()
{
    const EventResult result = co_await send(fb::GetZelmorUserListEventT{});
    if (result.isFailure())
        throw SdkEventException(failedWith("GetZelmorUserListEventT", result));
    const auto answer = answerAs<fb::GetZelmorUserListResultEventT>(result);
    if (!answer)
        throw SdkEventException(unexpected(result, "GetZelmorUserListEventT"));
    if (!isOk(answer->status))
        throw SdkEventException("GetZelmorUserListEventT was answered with status "
                                + std::to_string(fb::enumValue(answer->status)));
    std::vector<UserIdModel> users;
    if (answer->userIdentifiers) {
        for (const auto& user : *answer->userIdentifiers)
            users.push_back(UserIdModel::fromIdentifier(user));
    }
    co_return users;
}

void CorvaneRepo::cancelEvent()
{
    sendWithoutWaiting(fb::CancelEventT{});
}

// Absent means the SDK answered but not with success, or that it holds no value for the key. A
// failed request or another answer class throws instead.
QCoro::Task<std::optional<std::string>> CorvaneRepo::getDataEntry(std::string key)
{
    fb::GetDataEntryEventT event;
    event.key = key;
    const EventResult result = co_await send(event);
    if (result.isFailure())
        throw SdkEventException(failedWith("GetDataEntryEventT", result));
    const auto answer = answerAs<fb::GetDataEntryResultEventT>(result);
    if (!answer)
        throw SdkEventException(unexpected(result, "GetDataEntryEventT"));
    if (answer->status != fb::DataModelRequestStatus::success)
        co_return std::nullopt;
    co_return answer->value;
}

// False means the SDK answered and reported something other than success. No proper answer at all
// throws, which is why writeLatestUser handles both.
QCoro::Task<bool> CorvaneRepo::setDataEntry(std::string key, std::string value)
{
    fb::SetDataEntryEventT event;
    event.key = key;
    event.value = value;
    const EventResult result = co_await send(event);
    if (result.isFailure())
        throw SdkEventException(failedWith("SetDataEntryEventT", result));
    const auto answer = answerAs<fb::SetDataEntryResultEventT>(result);
    if (!answer)
        throw SdkEventException(unexpected(result, "SetDataEntryEventT"));
    co_return answer->status == fb::DataModelRequestStatus::success;
}

// Leaves a name alone when the marker appears anywhere in it, with matching case. Any other name
// gets kDevicePrefix in front, and an empty one becomes the bare prefix. Applying it to a name
// that holds the marker changes nothing.
std::string CorvaneRepo::withDevicePrefix(const std::string& name)
{
    return name.find("Maravel") != std::string::npos ? name : kDevicePrefix + name;
}

// Reads the stored device name and writes it back with the prefix if it lacks one. True means that
// the name needed no change or that the write succeeded; a read that fails or gets another answer
// sends a cancel and gives false.
QCoro::Task<bool> CorvaneRepo::getDeviceNameFromServer(std::string deviceInfo)
{
    fb::GetPropertyEventT event;
    event.propertyKey = kDeviceNameProperty;
    event.propertyOwner = fb::PropertyOwnerType::v0;
    const EventResult result = co_await send(event);
    if (result.isFailure()) {
        qCDebug(lcRepo) << "Failed to get device name";
        cancelEvent();
        co_return false;
    }
    const auto answer = answerAs<fb::GetPropertyResultEventT>(result);
    if (!answer) {
        cancelEvent();
        co_return false;
    }
    // The property arrives as raw bytes; an absent value is treated like an empty name.
    const std::string stored = answer->propertyValue
        ? std::string(answer->propertyValue->begin(), answer->propertyValue->end())
        : std::string();
    if (withDevicePrefix(stored) == stored)
        co_return true;
    // The answer's status is not looked at, but the write's outcome is the result.
    const std::optional<std::string> name = stored.empty() ? std::nullopt : std::optional<std::string>(stored);
    // deviceInfo matters only when the stored name was empty, because setDeviceName prefers a name
    // it is given.
    const bool written = co_await setDeviceName(name, deviceInfo);
    co_return written;
}

// Takes the first non-empty of deviceName, deviceInfo and kDefaultDeviceInfo, then adds the prefix
// where needed. With an empty name and the info "Pad 7", it sends kDevicePrefix followed by "Pad
// 7".
QCoro::Task<bool> CorvaneRepo::setDeviceName(std::optional<std::string> deviceName,
                                             std::optional<std::string> deviceInfo)
{
    std::string name;
    if (deviceName && !deviceName->empty())
        name = withDevicePrefix(*deviceName);
    else
        name = withDevicePrefix(deviceInfo && !deviceInfo->empty() ? *deviceInfo : kDefaultDeviceInfo);
    fb::SetPropertyEventT event;
    event.propertyKey = kDeviceNameProperty;
    // The characters alone, with no terminating zero.
    event.propertyValue = std::vector<uint8_t>(name.begin(), name.end());
    event.propertyType = fb::PropertyType::v3;
    event.propertyOwner = fb::PropertyOwnerType::v0;
    const EventResult result = co_await send(event);
    if (result.isFailure())
        qCDebug(lcRepo) << "Failed to set device name";
    // Null after a failed request as well, so that case also goes on to the cancel and false
    // below.
    const auto answer = answerAs<fb::SetPropertyResultEventT>(result);
    if (answer && isOk(answer->status))
        co_return true;
    cancelEvent();
    co_return false;
}

// Standard Base64 with padding, as bytes: the nonce "ab" becomes the four characters "YWI=".
std::vector<uint8_t> CorvaneRepo::encodeNonce(const std::string& nonce)
{
    const QByteArray base64 = QByteArray::fromStdString(nonce).toBase64();
    return std::vector<uint8_t>(base64.begin(), base64.end());
}

// Hands the encoded nonce to the SDK as a property. A failed request gives false with no cancel,
// unlike setDeviceName; an answer of another class or with a status other than ok sends the cancel
// first.
QCoro::Task<bool> CorvaneRepo::sendLoginTransaction(std::string nonce)
{
    fb::SetPropertyEventT event;
    event.propertyKey = kNonceProperty;
    event.propertyValue = encodeNonce(nonce);
    event.propertyType = fb::PropertyType::v3;
    event.propertyOwner = fb::PropertyOwnerType::v1;
    const EventResult result = co_await send(event);
    if (result.isFailure())
        co_return false;
    const auto answer = answerAs<fb::SetPropertyResultEventT>(result);
    if (answer && isOk(answer->status))
        co_return true;
    cancelEvent();
    co_return false;
}

// Returns the response as parsed, without judging its HTTP status here. Transport failures, other
// answer classes and parse errors reach the caller as SdkEventException.
QCoro::Task<HttpResponseModel> CorvaneRepo::createHttpRequest(HttpRequestModel request)
{
    const EventResult result = co_await send(request.toEvent());
    if (result.isFailure())
        throw SdkEventException(failedWith("CreateHttpCommonRequestEventT", result));
    const auto answer = answerAs<fb::CreateHttpCommonRequestResultEventT>(result);
    if (!answer)
        throw SdkEventException(unexpected(result, "CreateHttpCommonRequestEventT"));
    // The parse happens inside the try although it is part of the return, so its exceptions are
    // rewrapped with the event's class and id.
    try {
        co_return HttpResponseModel::fromEvent(*answer);
    } catch (const std::exception& error) {
        throw SdkEventException("Error: " + std::string(error.what()) + ", while parsing response "
                                + describeEvent(*answer) + " for CreateHttpCommonRequestEventT");
    }
}

// Throws when the request fails or gets another answer class. An absent token means the SDK did
// answer but had none to give, as tokenOf decides.
QCoro::Task<std::optional<std::string>> CorvaneRepo::getAccessToken()
{
    fb::ExchangeIamTokenEventT event;
    event.audience = "IDPLogin";
    event.forceUpdate = false;
    const EventResult result = co_await send(event);
    if (result.isFailure())
        throw SdkEventException(failedWith("ExchangeIamTokenEventT", result));
    const auto answer = answerAs<fb::ExchangeIamTokenResultEventT>(result);
    if (!answer)
        throw SdkEventException(unexpected(result, "ExchangeIamTokenEventT"));
    co_return tokenOf(answer->status, answer->token, "ExchangeIamTokenEventT");
}

QCoro::Task<TokenClaims> CorvaneRepo::getIamAccessTokenClaims()
{
    const EventResult result = co_await send(fb::GetIamAccessTokenClaimsEventT{});
    if (result.isFailure())
        throw SdkEventException(failedWith("GetIamAccessTokenClaimsEventT", result));
    const auto answer = answerAs<fb::GetIamAccessTokenClaimsResultEventT>(result);
    // This exception carries no description of the answer, unlike the ones built with
    // unexpected().
    if (!answer)
        throw SdkEventException();
    qCDebug(lcRepo) << "GetIamAccessTokenClaims success!";
    TokenClaims claims;
    if (answer->claims) {
        for (const auto& claim : *answer->claims) {
            // A claim without a key is skipped, and an absent claim list gives an empty result.
            if (claim.key)
                claims[*claim.key] = claim.value;
        }
    }
    co_return claims;
}

// A failed request throws, but an answer of another class counts as false, the same as a status
// other than ok.
QCoro::Task<bool> CorvaneRepo::setAuthCode(std::string authorisationCode, std::string clientId, std::string tenantId)
{
    fb::SetAuthorisationCodeEventT event;
    event.tenantId = tenantId;
    event.authenticationMode = fb::AuthenticationMode::v0;
    event.authorisationCode = authorisationCode;
    event.clientId = clientId;
    const EventResult result = co_await send(event);
    if (result.isFailure())
        throw SdkEventException(failedWith("SetAuthorisationCodeEventT", result));
    const auto answer = answerAs<fb::SetAuthorisationCodeResultEventT>(result);
    co_return answer && isOk(answer->status);
}

QCoro::Task<bool> CorvaneRepo::clearIamTokenCache(UserIdModel user)
{
    fb::ClearIamTokenCacheEventT event;
    event.user = user.toIdentifier();
    event.clearBehavior = fb::ClearIamTokenCacheClearbehavior::v0;
    const EventResult result = co_await send(event);
    // The answer carries no status: its arrival is the outcome.
    co_return answerAs<fb::ClearIamTokenCacheResultEventT>(result) != nullptr;
}

// Null for a failed request or another answer class; the SDK log gets its success line only when
// the expected answer came.
QCoro::Task<EventRef<fb::GetOvtClientDataResultEventT>> CorvaneRepo::getOvtClientData(std::string tenantId)
{
    fb::GetOvtClientDataEventT event;
    event.tenantId = tenantId;
    const EventResult result = co_await send(event);
    auto answer = answerAs<fb::GetOvtClientDataResultEventT>(result);
    if (answer)
        m_api.printLog(kTag, "Get ovt client data success");
    co_return answer;
}

// The argument is ignored and the audience is the fixed kRequestTokenPurpose. Unlike
// getAccessToken, a failed request gives an absent token and does not throw.
QCoro::Task<std::optional<std::string>> CorvaneRepo::requestToken(std::string)
{
    fb::RequestTokenEventT event;
    event.audience = kRequestTokenPurpose;
    const EventResult result = co_await send(event);
    const auto answer = answerAs<fb::RequestTokenResultEventT>(result);
    if (!answer)
        co_return std::nullopt;
    co_return tokenOf(answer->status, answer->token, "RequestTokenEventT");
}

// Any banner type other than transaction starts a display message. Returns at once, and a failure
// to send is only logged.
void CorvaneRepo::startTransaction(const JovBannerType& bannerType)
{
    if (bannerType == JovBannerType::transaction)
        sendWithoutWaiting(fb::StartTransactionEventT{});
    else
        sendWithoutWaiting(fb::StartDisplayMessageEventT{});
}

void CorvaneRepo::triggerDisplayConfirmation(DisplayConfirmationRequestModel model)
{
    fb::DisplayConfirmationEventT event;
    event.confirmationType = model.confirmationType;
    event.transactionInformation = model.text;
    sendWithoutWaiting(event);
}

// Null stands for a failed request and for an answer of another class alike.
QCoro::Task<EventRef<fb::UpdateInformationEventT>> CorvaneRepo::getUpdateInformation()
{
    const EventResult result = co_await send(fb::GetUpdateInformationEventT{});
    co_return answerAs<fb::UpdateInformationEventT>(result);
}

} // namespace sdk_handler
