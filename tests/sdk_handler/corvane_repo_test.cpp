/*
 * Drives CorvaneRepo against a scripted SDK: a test files an answer or a failure under a request
 * id, runs the repository's coroutine to its end, then checks the result, the event that was sent
 * and the number of sends per id. Work that a request starts without waiting for it shows only
 * after drainEvents. Several table tests build a new bench for each case, so that counts and last
 * events do not carry over. The tests at the end cover requests that end by time-out, by close or
 * by the destruction of the repository.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "common/errors.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_handler/listeners/auth_event_listener.h"
#include "sdk_wrapper/fb_generated/enum_info.h"
#include "support/scripted_sdk.h"

namespace {

using namespace sdk_handler;
namespace fb = sdk_wrapper::fb_generated;
using test_support::run;
using test_support::ScriptedWrapper;

using test_support::eventId;
// A short alias, so that the wire numbers read as id(27) in the scripts below.
constexpr auto id = eventId;

// Builds an answer of any event type with a status field from the raw wire number, leaving the
// other fields at their defaults; for example, 5 becomes StatusType::invalidPin in the PIN login
// test.
template <typename E>
E withStatus(int32_t status)
{
    E event;
    event.status = fb::fromValue<fb::StatusType>(status);
    return event;
}

// Rethrows the stored exception to find its type again. Only the two common base types give their
// text; anything else, a plain std::exception included, comes back as "?".
std::string textOf(const std::exception_ptr& raised)
{
    try {
        std::rethrow_exception(raised);
    } catch (const common::Exception& e) {
        return e.toString();
    } catch (const common::Error& e) {
        return e.toString();
    } catch (...) {
        return "?";
    }
}

// Runs the task to its end and drops its result, since only the failure text matters. A task that
// succeeds gives "nothing raised", which table tests can use as an expected value like any other.
template <typename T>
std::string raisedText(QCoro::Task<T> task)
{
    try {
        run(std::move(task));
    } catch (...) {
        return textOf(std::current_exception());
    }
    return "nothing raised";
}

QCoro::Task<> loginThenNote(CorvaneRepo& repo, std::vector<std::string>& order)
{
    // A local of the coroutine lives in its frame, so the PIN stays alive while the login is
    // suspended.
    const std::vector<std::string> pin{"1"};
    co_await repo.loginWithPin(pin, "T", "U");
    // Reached only once the login has returned, which lets a test compare this moment with other
    // entries in the same list.
    order.push_back("request");
}

// The general and the Windows values differ on purpose: init must pick "AuthWin" over "Auth" and
// minor version 5 over 1, which gives version 3, 5, 77.
const char* kVersion = R"({"appName":"Auth","windowsAppName":"AuthWin","locale":"de","majorVersion":3,
  "minorVersion":1,"windowsMinorVersion":5,"buildNumber":77})";

using RepoBench = test_support::ScriptedSdk;

// Inherits the bench, so each test gets its own SDK, api and repository and can name them
// directly.
struct RepoFixture : testing::Test, RepoBench
{
};

TEST_F(RepoFixture, InitBuildsTheStartEventAndFoldsItsAnswer)
{
    fb::StartResultEventT answer;
    answer.sdkState = fb::SdkState::loginRequired;
    sdk->answer(id(46), answer);

    // Each byte field has its own value, so a swap would show: 1 for ruxCerts, 2 and 3 for
    // sdkConfig, nothing for iamCerts and 4 for vistralCerts.
    ZrSdkInitModel model{kVersion, "zr-config", std::vector<uint8_t>{1}, {2, 3}, std::nullopt, std::vector<uint8_t>{4}};
    const auto response = run(repo->init(model));
    // The SDK state is mapped to the matching AuthState, and an answer without user identifiers
    // gives an empty user list.
    EXPECT_EQ(response, (SdkInitResponseModel{AuthState::loginRequired, {}}));

    const auto* start = sdk->lastSent<fb::StartEventT>();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->locale, "de");
    EXPECT_EQ(start->appName, "AuthWin");
    EXPECT_EQ(start->version, (fb::VersionT{3, 5, 77, std::nullopt}));
    EXPECT_EQ(start->zrConfig, "zr-config");
    EXPECT_EQ(start->ruxCerts, std::vector<uint8_t>{1});
    EXPECT_EQ(start->sdkConfig, (std::vector<uint8_t>{2, 3}));
    EXPECT_FALSE(start->iamCerts);
    EXPECT_EQ(start->vistralCerts, std::vector<uint8_t>{4});
    EXPECT_FALSE(start->configurationData);
    EXPECT_EQ(sdk->logLines.back(), "1|UI.CorvaneRepo|SDK init success");
}

TEST_F(RepoFixture, StartAndRestartFailuresRaiseWithTheirTexts)
{
    fb::StartResultEventT unidentified;
    unidentified.sdkState = fb::SdkState::unidentified;
    sdk->answer(id(46), unidentified);
    const ZrSdkInitModel model{kVersion, "", std::nullopt, {}, std::nullopt, std::nullopt};
    // An answer of the right class still raises when its state is unidentified.
    EXPECT_EQ(raisedText(repo->init(model)), "Exception");

    // An answer of another class raises SdkEventException, while a failed send below keeps its own
    // text behind "Bad state: ".
    sdk->answer(id(47), fb::StartLoginEventT{});
    EXPECT_EQ(raisedText(repo->restart("A", "de", 1, 2, 3)), "SdkEventException");
    sdk->fail(id(47), "port closed");
    EXPECT_EQ(raisedText(repo->restart("A", "de", 1, 2, 3)), "Bad state: port closed");

    // Has an appName but no windowsAppName: init raises an ArgumentError and does not fall back to
    // the general name.
    ZrSdkInitModel withoutName{R"({"appName":"A","locale":"de","majorVersion":1,"minorVersion":1,"buildNumber":1,
        "windowsMinorVersion":2})", "", std::nullopt, {}, std::nullopt, std::nullopt};
    EXPECT_THROW(run(repo->init(withoutName)), common::ArgumentError);
}

// A start or restart behind a sign-in that holds the SDK's session says when its turn has
// come: once the sign-in has ended, and before its own request goes out.
TEST_F(RepoFixture, AStartSaysWhenItHasItsTurnAtTheSession)
{
    fb::StartResultEventT started;
    started.sdkState = fb::SdkState::loginRequired;
    sdk->answer(id(46), started);
    fb::RestartResultEventT restarted;
    restarted.sdkState = fb::SdkState::activationRequired;
    sdk->answer(id(47), restarted);
    const ZrSdkInitModel model{kVersion, "", std::nullopt, {}, std::nullopt, std::nullopt};
    for (const int request : {46, 47}) {
        SCOPED_TRACE(request);
        // Holding a value here means holding the session's lock; reset gives the turn back.
        std::optional<bloc::AsyncMutex::Turn> signIn;
        // Kept in a named variable because a coroutine lambda reads its captures through the
        // lambda object, which must outlive the coroutine.
        auto take = [&]() -> QCoro::Task<> {
            auto taken = co_await repo->sessionTurns().lock(); // free: taken at once
            signIn.emplace(std::move(taken));
        };
        auto taking = take();
        // Checked without running the event loop: a free lock is taken before the coroutine first
        // suspends.
        ASSERT_TRUE(signIn.has_value());
        std::vector<int> sentAtTurn; // the requests sent when the turn came
        // Notes how many requests of this kind were out when the callback ran, which shows whether
        // it ran before or after the send.
        const auto onTurn = [&] { sentAtTurn.push_back(count(request)); };
        const int sentBefore = count(request);
        auto start = request == 46 ? repo->init(model, onTurn) : repo->restart("A", "de", 1, 2, 3, onTurn);
        // Gives the start every chance to go ahead, so the empty list below means that it is held
        // back by the lock and not merely by a queued step.
        test_support::drainEvents();
        EXPECT_TRUE(sentAtTurn.empty()) << "its turn came before the sign-in ended";
        EXPECT_EQ(count(request), sentBefore);
        signIn.reset(); // the sign-in has ended
        (void)run(std::move(start));
        // One entry means that the callback ran once, and its value means that nothing had been
        // sent yet: with 0 sends before, the list is {0} and the count then rises to 1.
        EXPECT_EQ(sentAtTurn, std::vector<int>{sentBefore});
        EXPECT_EQ(count(request), sentBefore + 1);
    }
}

TEST_F(RepoFixture, RestartMapsUsersTenantFirst)
{
    fb::RestartResultEventT answer;
    answer.sdkState = fb::SdkState::activationRequired;
    answer.userIdentifiers = std::vector<fb::UserIdentifierT>{{"t1", "u1"}, {"t2", "u2"}};
    sdk->answer(id(47), answer);
    const auto response = run(repo->restart("App", "fr", 4, 5, 6));
    // The wire type puts the tenant first and UserIdModel the user first, so {"t1", "u1"} must
    // become {"u1", "t1"}. Both are pairs of strings, so a mix-up would compile.
    EXPECT_EQ(response.users, (std::vector<UserIdModel>{{"u1", "t1"}, {"u2", "t2"}}));
    const auto* restart = sdk->lastSent<fb::RestartEventT>();
    ASSERT_TRUE(restart);
    EXPECT_EQ(restart->appName, "App");
    EXPECT_EQ(restart->locale, "fr");
    EXPECT_EQ(restart->version, (fb::VersionT{4, 5, 6, std::nullopt}));
}

TEST_F(RepoFixture, LogoutWithAnotherAnswerCancels)
{
    // Logout goes out under id 47, the same as a restart. An answer of another class does not
    // raise here: it gives null and sends one cancel, id 1.
    sdk->answer(id(47), fb::StartLoginEventT{});
    EXPECT_EQ(run(repo->logout("A", "de", 1, 2, 3)), nullptr);
    EXPECT_EQ(count(1), 1);
}

TEST_F(RepoFixture, PinLoginSendsTenantThenUserAndRecordsTheRequestedUser)
{
    auto answer = withStatus<fb::LoginResultEventT>(5);
    // The answer names another user than the request, so the check for "U" below shows that the
    // requested one is recorded.
    answer.userIdentifier = fb::UserIdentifierT{"T", "someone-else"};
    sdk->answer(id(27), answer);

    const auto result = run(repo->loginWithPin({"1", "2", "3", "4"}, "T", "U"));
    // A refused login is still an answer: status 5 comes back as a result, not as null or an
    // exception.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, fb::StatusType::invalidPin);
    const auto* login = sdk->lastSent<fb::LoginEventT>();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->userIdentifier, (fb::UserIdentifierT{"T", "U"}));
    EXPECT_EQ(login->pinCharacters, (std::vector<std::string>{"1", "2", "3", "4"}));
    // The PIN travels only as single characters; the field for the whole PIN stays empty.
    EXPECT_FALSE(login->pin);

    // The login does not wait for the write of the latest user, so the event loop must run before
    // that write can be checked.
    test_support::drainEvents();
    const auto* latest = sdk->lastSent<fb::SetDataEntryEventT>();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->key, "latestUser");
    EXPECT_EQ(latest->value, "U");
}

TEST_F(RepoFixture, TokenLoginPutsTokenAndCodeInTheirSlotsAndRecordsNoUser)
{
    sdk->answer(id(159), withStatus<fb::LoginResultEventT>(0));
    // The token login takes the user before the tenant, unlike the PIN login; the event still has
    // the tenant first.
    ASSERT_TRUE(run(repo->loginWithToken("U", "T", "K", "C")));
    const auto* login = sdk->lastSent<fb::LoginWithTokenEventT>();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->userIdentifier, (fb::UserIdentifierT{"T", "U"}));
    EXPECT_EQ(login->token, "K");
    EXPECT_EQ(login->authorisationCode, "C");
    // Lets a write that was started without waiting go out, as otherwise a count of 0 for id 92
    // would prove nothing.
    test_support::drainEvents();
    EXPECT_EQ(count(92), 0);
}

TEST_F(RepoFixture, LoginResultReachesTheListenerBeforeTheLoginReturns)
{
    AuthEventListener listener;
    api->addListener(listener);
    QObject context;
    std::vector<std::string> order;
    // Hears the result through the listener's stream and writes to the same list as the waiting
    // coroutine, so the list gives their order.
    listener.loginResultStream().subscribe(&context, [&](const Signal&) { order.push_back("listener"); });
    sdk->answer(id(27), withStatus<fb::LoginResultEventT>(0));

    // The coroutine resumes only after the listeners were notified, so a caller that returns from
    // a login finds their work already done.
    run(loginThenNote(*repo, order));
    EXPECT_EQ(order, (std::vector<std::string>{"listener", "request"}));
}

TEST_F(RepoFixture, PinActivationsSendEverythingAndRaiseOnAFailedSend)
{
    sdk->answer(id(226), withStatus<fb::LoginResultEventT>(0));
    ASSERT_TRUE(run(repo->activateWithPinFlow("CODE", false, "123456", "T", "U")));
    const auto* activate = sdk->lastSent<fb::ActivateEventT>();
    ASSERT_TRUE(activate);
    EXPECT_EQ(activate->userIdentifier, (fb::UserIdentifierT{"T", "U"}));
    EXPECT_EQ(activate->activationCode, "CODE");
    EXPECT_EQ(activate->pin, "123456");
    // The call passed false and the event carries true, so the argument is not copied straight
    // into this flag.
    EXPECT_TRUE(activate->flag);

    // For the multi-user request an answer of another class gives null, while a failed send raises
    // with the cause in its text.
    sdk->answer(id(229), fb::StartLoginEventT{});
    EXPECT_EQ(run(repo->activateMultiUserWithPinFlow("CODE", true, "1", "T", "U")), nullptr);
    sdk->fail(id(229), "gone");
    EXPECT_EQ(raisedText(repo->activateMultiUserWithPinFlow("CODE", true, "1", "T", "U")),
              "ActivateEventT failed with error: Bad state: gone");
}

TEST_F(RepoFixture, TokenActivationStatuses)
{
    // Statuses 0 and 1 both count as activated; 2 and 53 give false without raising.
    const std::pair<int32_t, bool> cases[] = {{0, true}, {1, true}, {2, false}, {53, false}};
    for (const auto& [status, expected] : cases) {
        fb::ActivationResultEventT answer;
        answer.activationStatus = fb::fromValue<fb::StatusType>(status);
        sdk->answer(id(158), answer);
        EXPECT_EQ(run(repo->activateWithToken("U", "T", "K")), expected) << status;
    }
    // This status is the exception to the true or false result: it raises, so that a caller cannot
    // take it for an ordinary refusal.
    fb::ActivationResultEventT update;
    update.activationStatus = fb::StatusType::updateNecessary;
    sdk->answer(id(158), update);
    EXPECT_THROW(run(repo->activateWithToken("U", "T", "K")), UpdateNecessaryError);
    const auto* sent = sdk->lastSent<fb::ProvideTokenAndUserIdEventT>();
    EXPECT_EQ(sent->userIdentifier, (fb::UserIdentifierT{"T", "U"}));
    EXPECT_FALSE(sent->flag);
}

TEST_F(RepoFixture, PinChangeSendsTheNewPinOnlyAfterThePrompt)
{
    struct Case
    {
        const char* name;
        bool prompted;    // the SDK answers the start with its PIN prompt (42)
        bool startFails;  // or the start's send fails
        // The ids expected on the wire, in order: 19 starts the dialogue and 20 carries the PINs.
        std::vector<int32_t> sent;
        bool answered;
    };
    const Case cases[] = {
        {"prompted", true, false, {19, 20}, true},
        {"start failed", false, true, {19}, false},
    };
    for (const auto& c : cases) {
        RepoBench fixture;
        if (c.prompted)
            fixture.sdk->answer(id(19), fb::StartSetNewPinEventT{});
        if (c.startFails)
            fixture.sdk->fail(id(19), "gone");
        // Filed for both cases, so when the start fails the missing 20 is the repository's
        // decision and not the lack of an answer.
        auto answer = withStatus<fb::ChangePinResultEventT>(5);
        answer.remainingAttempts = 2;
        fixture.sdk->answer(id(20), answer);
        const auto result = run(fixture.repo->changePin({"1", "1"}, {"2", "2"}));
        EXPECT_EQ(fixture.sdk->sentIds(), c.sent) << c.name;
        EXPECT_EQ(result != nullptr, c.answered) << c.name;
        // Without an answer the result is null and no PIN event was sent, so the checks below
        // would read through null pointers.
        if (!c.answered)
            continue;
        EXPECT_EQ(result->remainingAttempts, 2);
        const auto* pins = fixture.sdk->lastSent<fb::ProvideSetNewPinEventT>();
        EXPECT_EQ(pins->currentPinCharacters, (std::vector<std::string>{"1", "1"}));
        EXPECT_EQ(pins->newPinCharacters, (std::vector<std::string>{"2", "2"}));
        EXPECT_FALSE(pins->currentPin);
    }
}

TEST_F(RepoFixture, UserRemovalDialogue)
{
    struct Case
    {
        const char* name;
        int32_t deletionStatus;
        bool expected;
        int cancels;
    };
    // An answer of another class cannot reach the first step: the transport completes it only
    // with the prompt (34) or a failure.
    const Case cases[] = {{"deleted", 0, true, 0}, {"refused", 14, false, 1}};
    for (const auto& c : cases) {
        RepoBench fixture;
        fixture.sdk->answer(id(11), fb::StartSetUserIdToDeleteEventT{});
        fixture.sdk->answer(id(12), withStatus<fb::DeleteUserResultEventT>(c.deletionStatus));
        EXPECT_EQ(run(fixture.repo->removeUser("T", "U")), c.expected) << c.name;
        EXPECT_EQ(fixture.count(1), c.cancels) << c.name;
        EXPECT_EQ(fixture.sdk->lastSent<fb::ProvideSetUserIdToDeleteEventT>()->userIdentifier,
                  (fb::UserIdentifierT{"T", "U"}));
    }
    // Unlike a refused deletion, a first step that cannot be sent raises instead of returning
    // false.
    sdk->fail(id(11), "gone");
    EXPECT_EQ(raisedText(repo->removeUser("T", "U")), "DeleteUserEventT failed with error: Bad state: gone");
}

// The user list is one request of the synchronous road, without its text parameter; it gives
// the users tenant first on the wire, in the SDK's order, and raises where the list could not
// be read, so that no caller takes a failure for a device without users.
TEST_F(RepoFixture, UserListReadsTheUsersOrRaises)
{
    fb::GetZelmorUserListResultEventT listed;
    // U2 stands before U1 so that sorting would show, and the last user has no tenant, which must
    // stay absent and not become an empty text.
    listed.userIdentifiers = std::vector<fb::UserIdentifierT>{{"T", "U2"}, {"T", "U1"}, {std::nullopt, "U3"}};
    sdk->answer(id(271), listed);
    EXPECT_EQ(run(repo->listUsers()), (std::vector<UserIdModel>{{"U2", "T"}, {"U1", "T"}, {"U3", std::nullopt}}));
    const auto* sent = sdk->lastSent<fb::GetZelmorUserListEventT>();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->parameter, std::nullopt);

    struct Case
    {
        const char* name;
        // Prepares the SDK of the case's own bench before the list is requested.
        std::function<void(ScriptedWrapper&)> script;
        std::string raised;
    };
    // An empty list is a success. The three failures each raise with a text of their own, so the
    // status, the class of the answer or the cause of the failed send can be told apart.
    const Case cases[] = {
        {"no users", [](auto& sdk) { sdk.answer(id(271), fb::GetZelmorUserListResultEventT{}); }, "nothing raised"},
        {"a failure status", [](auto& sdk) { sdk.answer(id(271), withStatus<fb::GetZelmorUserListResultEventT>(39)); },
         "GetZelmorUserListEventT was answered with status 39"},
        {"another answer", [](auto& sdk) { sdk.answer(id(271), fb::ClearIamTokenCacheResultEventT{}); },
         "Got unexcpected response ClearIamTokenCacheResultEventT (id 203) for GetZelmorUserListEventT"},
        {"a failed send", [](auto& sdk) { sdk.fail(id(271), "gone"); },
         "GetZelmorUserListEventT failed with error: Bad state: gone"},
    };
    for (const auto& c : cases) {
        RepoBench fixture;
        c.script(*fixture.sdk);
        EXPECT_EQ(raisedText(fixture.repo->listUsers()), c.raised) << c.name;
    }
}

TEST_F(RepoFixture, DataEntries)
{
    fb::GetDataEntryResultEventT found;
    found.value = "alice";
    sdk->answer(id(90), found);
    EXPECT_EQ(run(repo->getDataEntry("latestUser")), "alice");
    EXPECT_EQ(sdk->lastSent<fb::GetDataEntryEventT>()->key, "latestUser");

    fb::GetDataEntryResultEventT missing;
    missing.status = fb::DataModelRequestStatus::v1;
    // A value next to a failure status must not be handed out; the result is an absent entry.
    missing.value = "stale";
    sdk->answer(id(90), missing);
    EXPECT_EQ(run(repo->getDataEntry("k")), std::nullopt);

    // An answer of another class raises, so it cannot be mistaken for an entry that does not
    // exist.
    sdk->answer(id(90), fb::SetDataEntryResultEventT{});
    EXPECT_EQ(raisedText(repo->getDataEntry("k")),
              "Got unexcpected response SetDataEntryResultEventT (id 93) for GetDataEntryEventT");

    // A write that the SDK refuses gives false, but one that could not be sent raises.
    fb::SetDataEntryResultEventT refused;
    refused.status = fb::DataModelRequestStatus::v2;
    sdk->answer(id(92), refused);
    EXPECT_FALSE(run(repo->setDataEntry("k", "v")));
    sdk->fail(id(92), "gone");
    EXPECT_EQ(raisedText(repo->setDataEntry("k", "v")), "SetDataEntryEventT failed with error: Bad state: gone");
}

TEST_F(RepoFixture, DeviceNameFromTheServerGetsThePrefix)
{
    struct Case
    {
        std::optional<std::string> stored;
        std::string deviceInfo;
        std::optional<std::string> written;
    };
    // "Office" gets the prefix, while a name that contains "Maravel" anywhere, as in
    // "MyMaravelPC", is left alone. An empty stored name counts as absent and gives way to the
    // device info, and with neither the name is "Maravel-device".
    const Case cases[] = {{"Office", "PC", "Maravel-Office"},
                          {"Maravel-Office", "PC", std::nullopt},
                          {"MyMaravelPC", "PC", std::nullopt},
                          {"", "PC42", "Maravel-PC42"},
                          {std::nullopt, "PC42", "Maravel-PC42"},
                          {std::nullopt, "", "Maravel-device"}};
    for (const auto& c : cases) {
        RepoBench fixture;
        fb::GetPropertyResultEventT answer;
        // Leaves the property unset for an absent name, which is a different answer from the empty
        // byte list of an empty name.
        if (c.stored)
            answer.propertyValue = std::vector<uint8_t>(c.stored->begin(), c.stored->end());
        fixture.sdk->answer(id(49), answer);
        fixture.sdk->answer(id(50), withStatus<fb::SetPropertyResultEventT>(0));
        EXPECT_TRUE(run(fixture.repo->getDeviceNameFromServer(c.deviceInfo)));
        const auto* read = fixture.sdk->lastSent<fb::GetPropertyEventT>();
        EXPECT_EQ(read->propertyKey, "QV.DeviceName");
        const auto* write = fixture.sdk->lastSent<fb::SetPropertyEventT>();
        // No expected write means that the event must not have been sent at all. Both such cases
        // have a stored name, so reading it for the message is valid.
        if (!c.written) {
            EXPECT_FALSE(write) << *c.stored;
            continue;
        }
        ASSERT_TRUE(write);
        // The value is the plain bytes of the text, without a terminator.
        EXPECT_EQ(std::string(write->propertyValue->begin(), write->propertyValue->end()), *c.written);
        EXPECT_EQ(write->propertyType, fb::PropertyType::v3);
        EXPECT_EQ(write->propertyOwner, fb::PropertyOwnerType::v0);
    }
}

TEST_F(RepoFixture, ARefusedDeviceNameWriteIsReportedAndCancelled)
{
    fb::GetPropertyResultEventT answer;
    answer.propertyValue = std::vector<uint8_t>{'P', 'C'};
    sdk->answer(id(49), answer);
    // The read succeeds and "PC" needs the prefix, so the refusal hits the second step: the result
    // is false and one cancel goes out.
    sdk->answer(id(50), withStatus<fb::SetPropertyResultEventT>(39));
    EXPECT_FALSE(run(repo->getDeviceNameFromServer("x")));
    EXPECT_EQ(count(1), 1);

    // A failed read takes the same path as a refused write, so the running count of cancels goes
    // from 1 to 2.
    sdk->fail(id(49), "gone");
    EXPECT_FALSE(run(repo->getDeviceNameFromServer("x")));
    EXPECT_EQ(count(1), 2);
}

TEST_F(RepoFixture, LoginTransactionNonceTravelsAsBase64Text)
{
    // The three bytes of "abc" become the four characters "YWJj", and the property holds the bytes
    // of that text and not the raw nonce.
    EXPECT_EQ(CorvaneRepo::encodeNonce("abc"), (std::vector<uint8_t>{'Y', 'W', 'J', 'j'}));
    sdk->answer(id(50), withStatus<fb::SetPropertyResultEventT>(0));
    EXPECT_TRUE(run(repo->sendLoginTransaction("abc")));
    const auto* write = sdk->lastSent<fb::SetPropertyEventT>();
    EXPECT_EQ(write->propertyKey, "QV.fcmQrCodeNonce");
    // The owner is v1 here, while the device name is written with owner v0; the property type is
    // the same for both.
    EXPECT_EQ(write->propertyOwner, fb::PropertyOwnerType::v1);
    EXPECT_EQ(write->propertyType, fb::PropertyType::v3);

    // A refusal by the SDK sends a cancel. The failed send below does not, so the count stays at
    // 1.
    sdk->answer(id(50), withStatus<fb::SetPropertyResultEventT>(11));
    EXPECT_FALSE(run(repo->sendLoginTransaction("abc")));
    EXPECT_EQ(count(1), 1);
    sdk->fail(id(50), "gone");
    EXPECT_FALSE(run(repo->sendLoginTransaction("abc")));
    EXPECT_EQ(count(1), 1) << "no cancel after a failed send";
}

TEST_F(RepoFixture, HttpRequestRoundTrip)
{
    fb::CreateHttpCommonRequestResultEventT answer;
    answer.httpStatus = 200;
    answer.responseContent = std::vector<uint8_t>{'h', 'i'};
    sdk->answer(id(147), answer);
    HttpRequestModel request{"https://bank.example/", HttpMethod::get, std::nullopt, std::nullopt, {'Q'},
                             HttpHeaders{{"a", "1"}, {"b", "2"}}};
    const auto response = run(repo->createHttpRequest(request));
    EXPECT_EQ(response.code, 200);
    EXPECT_EQ(response.status, HttpResponseStatus::success);
    const auto* sent = sdk->lastSent<fb::CreateHttpCommonRequestEventT>();
    // Checks the headers together with the event, because the next line reads through both.
    ASSERT_TRUE(sent && sent->httpHeaders);
    EXPECT_EQ(sent->httpHeaders->size(), 2u);

    // An answer of another class raises, and the text names both the answer and the request.
    sdk->answer(id(147), fb::GetDataEntryResultEventT{});
    EXPECT_EQ(raisedText(repo->createHttpRequest(request)),
              "Got unexcpected response GetDataEntryResultEventT (id 91) for CreateHttpCommonRequestEventT");
}

TEST_F(RepoFixture, TokensAndClaims)
{
    // A default answer carries no token, which gives an absent result and not an exception.
    sdk->answer(id(224), fb::ExchangeIamTokenResultEventT{});
    EXPECT_EQ(run(repo->getAccessToken()), std::nullopt) << "absent token";
    auto failed = withStatus<fb::ExchangeIamTokenResultEventT>(39);
    failed.token = "stale";
    sdk->answer(id(224), failed);
    EXPECT_EQ(run(repo->getAccessToken()), std::nullopt) << "a failed status is no token";
    auto good = withStatus<fb::ExchangeIamTokenResultEventT>(0);
    good.token = "tok";
    sdk->answer(id(224), good);
    EXPECT_EQ(run(repo->getAccessToken()), "tok");
    // The caller gives no audience; the repository always fills in this one.
    EXPECT_EQ(sdk->lastSent<fb::ExchangeIamTokenEventT>()->audience, "IDPLogin");
    sdk->answer(id(224), fb::GetDataEntryResultEventT{});
    EXPECT_THROW(run(repo->getAccessToken()), SdkEventException);

    fb::GetIamAccessTokenClaimsResultEventT claims;
    // Folded into a map by name: the second "sub" replaces "U1" with "U2", the claim without a
    // name is dropped, and "email" stays in the map without a value.
    claims.claims = std::vector<fb::LoginTokenClaimT>{
        {"sub", "U1"}, {"tenantId", "T1"}, {std::nullopt, "x"}, {"sub", "U2"}, {"email", std::nullopt}};
    sdk->answer(id(207), claims);
    EXPECT_EQ(run(repo->getIamAccessTokenClaims()),
              (TokenClaims{{"sub", "U2"}, {"tenantId", "T1"}, {"email", std::nullopt}}));
    sdk->answer(id(207), fb::GetDataEntryResultEventT{});
    EXPECT_EQ(raisedText(repo->getIamAccessTokenClaims()), "SdkEventException");

    auto requestToken = withStatus<fb::RequestTokenResultEventT>(0);
    requestToken.token = "req";
    sdk->answer(id(111), requestToken);
    // The argument does not reach the SDK: the event below has a fixed audience whatever the
    // caller passes.
    EXPECT_EQ(run(repo->requestToken("ignored")), "req");
    EXPECT_EQ(sdk->lastSent<fb::RequestTokenEventT>()->audience, "amp-rvrfhb-btahclvo");
}

TEST_F(RepoFixture, TokensByStatus)
{
    struct Case
    {
        int32_t status;
        std::optional<std::string> token;
    };
    // "Update available" is a success that also tells of an update.
    const Case cases[] = {{0, "tok"}, {1, "tok"}, {39, std::nullopt}};
    for (const auto& c : cases) {
        RepoBench fixture;
        auto access = withStatus<fb::ExchangeIamTokenResultEventT>(c.status);
        // Every case has a token in its answer, so for status 39 its absence from the result comes
        // from the status alone.
        access.token = "tok";
        fixture.sdk->answer(id(224), access);
        EXPECT_EQ(run(fixture.repo->getAccessToken()), c.token) << c.status;
        auto request = withStatus<fb::RequestTokenResultEventT>(c.status);
        request.token = "tok";
        fixture.sdk->answer(id(111), request);
        EXPECT_EQ(run(fixture.repo->requestToken("ignored")), c.token) << c.status;
    }
}

TEST_F(RepoFixture, AuthorisationCodeAndTokenCache)
{
    sdk->answer(id(211), withStatus<fb::SetAuthorisationCodeResultEventT>(0));
    // The arguments are code, client and tenant, all plain texts, so the three checks below would
    // catch a swap.
    EXPECT_TRUE(run(repo->setAuthCode("CODE", "CLIENT", "T")));
    const auto* code = sdk->lastSent<fb::SetAuthorisationCodeEventT>();
    EXPECT_EQ(code->tenantId, "T");
    EXPECT_EQ(code->authorisationCode, "CODE");
    EXPECT_EQ(code->clientId, "CLIENT");
    sdk->answer(id(211), withStatus<fb::SetAuthorisationCodeResultEventT>(44));
    EXPECT_FALSE(run(repo->setAuthCode("CODE", "CLIENT", "T")));

    sdk->answer(id(202), fb::ClearIamTokenCacheResultEventT{});
    EXPECT_TRUE(run(repo->clearIamTokenCache(UserIdModel{"U", "T"})));
    EXPECT_EQ(sdk->lastSent<fb::ClearIamTokenCacheEventT>()->user, (fb::UserIdentifierT{"T", "U"}));
    // Unlike the token and data requests, clearing the cache turns an answer of another class into
    // false and does not raise.
    sdk->answer(id(202), fb::GetDataEntryResultEventT{});
    EXPECT_FALSE(run(repo->clearIamTokenCache(UserIdModel{})));
}

TEST_F(RepoFixture, FireAndForgetRequests)
{
    repo->startTransaction(JovBannerType::displayMessage);
    repo->startTransaction(JovBannerType::transaction);
    repo->triggerDisplayConfirmation({fb::ConfirmationType::cancel, "Pay 10"});
    // The banner type chooses the request: 13 for displayMessage and 14 for transaction, with 16
    // for the confirmation. All are out when the calls return, without a turn of the event loop.
    EXPECT_EQ(sdk->sentIds(), (std::vector<int32_t>{13, 14, 16}));
    const auto* answer = sdk->lastSent<fb::DisplayConfirmationEventT>();
    EXPECT_EQ(answer->confirmationType, fb::ConfirmationType::cancel);
    EXPECT_EQ(answer->transactionInformation, "Pay 10");

    // The send itself now raises. A request without a waiting caller must swallow that, and a
    // login treats it as a failed send and gives null.
    sdk->raiseOnSend = true;
    EXPECT_NO_THROW(repo->cancelEvent());
    EXPECT_EQ(run(repo->loginWithPin({"1"}, "T", "U")), nullptr) << "a send that raises is a failed send";
}

TEST(CorvaneRepoTimeoutTest, ARequestWithoutAnswerFailsAfterTheTimeout)
{
    test_support::ScriptedSdk bench(std::chrono::milliseconds(5));
    // A silenced id is sent but gets no answer, so only the 5 ms time-out can end these requests.
    bench.sdk->silence(id(27));
    bench.sdk->silence(id(90));
    // The same time-out shows in two ways: a login gives null, while a data entry raises with the
    // time in its text.
    EXPECT_EQ(run(bench.repo->loginWithPin({"1"}, "T", "U")), nullptr);
    EXPECT_EQ(raisedText(bench.repo->getDataEntry("k")),
              "GetDataEntryEventT failed with error: Bad state: request timed out after 5 ms");
}

// The transaction holder sends these without waiting: each still ends, by its answer or its
// time-out, or at once when it expects no answer, so a long session does not pile them up.
TEST(CorvaneRepoTimeoutTest, RequestsSentWithoutWaitingEndToo)
{
    test_support::ScriptedSdk bench(std::chrono::milliseconds(0)); // the SDK answers none of them
    for (int transaction = 0; transaction < 64; ++transaction) {
        bench.repo->startTransaction(JovBannerType::displayMessage);
        bench.repo->startTransaction(JovBannerType::transaction);
        bench.repo->triggerDisplayConfirmation({fb::ConfirmationType::accept, "Pay 10"});
        bench.repo->cancelEvent();
    }
    test_support::drainEvents();

    // Four requests in each of 64 rounds make 256 sends, so the empty list of unfinished requests
    // below is not due to requests that never went out.
    EXPECT_EQ(bench.count(13) + bench.count(14) + bench.count(16) + bench.count(1), 4 * 64);
    EXPECT_EQ(bench.sdk->unfinishedCount(), 0u);
}

// What the repository holds of a request (its place among the requests to end on close, its
// turn of the event loop) goes when the request ends, by whichever road.
TEST(CorvaneRepoBoundsTest, ARequestLeavesTheRepositoryHowEverItEnds)
{
    test_support::ScriptedSdk bench;
    bench.sdk->answer(id(27), withStatus<fb::LoginResultEventT>(0));
    bench.sdk->fail(id(90), "SDK stopped");
    bench.sdk->answer(id(92), fb::SetDataEntryResultEventT{}); // each login writes the latest user
    // A second bench with a time-out of 0 ms covers the road of a request that gets no answer,
    // next to the answered and the failed one.
    test_support::ScriptedSdk silent(std::chrono::milliseconds(0));
    silent.sdk->silence(id(27));
    for (int request = 0; request < 64; ++request) {
        EXPECT_NE(run(bench.repo->loginWithPin({"1"}, "T", "U")), nullptr);
        EXPECT_NE(raisedText(bench.repo->getDataEntry("k")), "nothing raised");
        EXPECT_EQ(run(silent.repo->loginWithPin({"1"}, "T", "U")), nullptr);
    }
    test_support::drainEvents(); // the latest-user writes the logins started
    EXPECT_EQ(bench.repo->waitingCount(), 0u);
    EXPECT_EQ(silent.repo->waitingCount(), 0u);

    test_support::ScriptedSdk closing;
    closing.sdk->silence(id(27));
    // Starts at once and waits for an answer that does not come, so the request is already counted
    // before the event loop runs.
    auto waiting = closing.repo->loginWithPin({"1"}, "T", "U");
    EXPECT_EQ(closing.repo->waitingCount(), 1u);
    // Ends the request during the call itself: the count is 0 right after it, without draining.
    closing.repo->close();
    EXPECT_EQ(closing.repo->waitingCount(), 0u);
}

} // namespace

namespace teardown {

// Leaves named empty until the request has ended, so a test can tell "still waiting" from "ended
// with false". Both references must outlive the coroutine.
QCoro::Task<> nameThenNote(SdkHandlerRepo& repo, std::optional<bool>& named)
{
    named = co_await repo.getDeviceNameFromServer("PC");
}

// Swallows any failure, because the test asks only whether the coroutine came to its end; the flag
// is set on both roads.
QCoro::Task<> readThenNote(SdkHandlerRepo& repo, bool& ended)
{
    try {
        co_await repo.getDataEntry("k");
    } catch (...) {
    }
    ended = true;
}

} // namespace teardown

// A request still waiting when the repository goes (the application closing in the middle of a
// dialogue) ends then, with the repository's failure path, instead of waiting for ever or
// resuming later on a freed repository.
TEST(CorvaneRepoTeardownTest, WaitingCoroutinesEndWhenTheRepositoryGoes)
{
    test_support::ScriptedSdk bench;
    bench.sdk->silence(id(49));
    std::optional<bool> named;
    auto naming = teardown::nameThenNote(*bench.repo, named);
    // Runs the event loop so that the property read is out and waiting for its answer before the
    // repository is destroyed.
    test_support::drainEvents();
    EXPECT_EQ(bench.count(49), 1);
    EXPECT_FALSE(named.has_value());
    // Must end the waiting coroutine before it returns, since the result is checked right after it
    // without draining.
    bench.repo.reset();
    EXPECT_EQ(named, false);
    EXPECT_EQ(bench.count(1), 1) << "its failure path still cancels the dialogue";

    // an answer whose caller waits for its turn of the event loop
    test_support::ScriptedSdk answered;
    fb::GetDataEntryResultEventT found;
    found.value = "alice";
    answered.sdk->answer(id(90), found);
    bool ended = false;
    auto reading = teardown::readThenNote(*answered.repo, ended);
    // The answer is filed, yet the caller has not resumed: that takes a turn of the event loop,
    // which this test leaves out.
    EXPECT_FALSE(ended);
    // The destruction must also end a caller whose resumption is still queued, as a later turn
    // would resume it on a freed repository.
    answered.repo.reset();
    EXPECT_TRUE(ended);
}
