/*
 * Runs the authentication use cases against an AuthRepositoryImpl whose SDK gives scripted
 * replies, and checks how a reply becomes a value or a failure. A test queues replies under an
 * event id with answer() or fail(), calls a use case and gets its result through run(). Replies
 * under one id are used in the order queued, and the last one can serve later requests too. PIN
 * change, logout and user removal take two replies under different ids, so both are queued before
 * the call. Whether a refusal is a value or a failure depends on the operation.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "authentication/auth_repository_impl.h"
#include "authentication/use_cases.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_wrapper/fb_generated/enum_info.h"
#include "support/scripted_sdk.h"

namespace {

using namespace authentication;
namespace fb = sdk_wrapper::fb_generated;
using test_support::run;
using test_support::ScriptedWrapper;

constexpr auto id = test_support::eventId;

// Takes the raw number instead of an enum name, so a test can also send 53, which statusFromWire
// does not know.
fb::LoginResultEventT loginResult(int32_t status)
{
    fb::LoginResultEventT event;
    event.status = fb::fromValue<fb::StatusType>(status);
    return event;
}

fb::GetDataEntryResultEventT latestUser(std::optional<std::string> value)
{
    fb::GetDataEntryResultEventT event;
    event.value = std::move(value);
    return event;
}

// The ScriptedSdk base is constructed before the members and destroyed after them, so the repo
// that the repository refers to outlives it.
struct AuthFixture : testing::Test, test_support::ScriptedSdk
{
    std::unique_ptr<AuthRepositoryImpl> repository = std::make_unique<AuthRepositoryImpl>(*repo);
    const UserIdentifier user{"T", "U"};
};

TEST(StatusTypeTest, WireNumbersNameTheirIndexAndNothingBeyond)
{
    // Samples from both ends and the middle of the range: a wire number is the index of its
    // status, so a value inserted or moved in the enum would shift the names after it. 52 is the
    // last valid number, hence the checks of 53 and -1 below.
    const std::pair<int32_t, std::string> cases[] = {
        {0, "StatusType.ok"}, {5, "StatusType.invalidPin"}, {27, "StatusType.temporaryLocked"},
        {39, "StatusType.failed"}, {52, "StatusType.serverCancel"}};
    for (const auto& [number, text] : cases)
        EXPECT_EQ(toString(*statusFromWire(number)), text);
    EXPECT_FALSE(statusFromWire(53));
    EXPECT_FALSE(statusFromWire(-1));
    EXPECT_EQ(toString(SdkState::unidentified), "SdkState.unidentified");
    EXPECT_FALSE(sdkStateFromWire(4));
}

TEST_F(AuthFixture, PinLoginStatusesAreResultsAndUnknownOnesFailures)
{
    // A wrong PIN is an answer, not an error: status 5 arrives as a success value that carries the
    // attempts left and the lock time.
    auto wrong = loginResult(5);
    wrong.userIdentifier = fb::UserIdentifierT{"T", "U"};
    wrong.remainingAttempts = 2;
    wrong.lockSeconds = 30;
    sdk->answer(id(27), wrong);
    const LoginWithPin login(*repository);
    const auto result = run(login.call({user, {"1", "2"}}));
    ASSERT_TRUE(result.isSuccess());
    // The outer parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into further macro arguments.
    EXPECT_EQ(result.value(), (LoginResultEntity{StatusType::invalidPin, std::nullopt, user, 2, 30}));

    sdk->answer(id(27), loginResult(53));
    EXPECT_EQ(run(login.call({user, {"1"}})).failure(), LoginFailure{});

    // Status 0 alone is not enough: a user identifier with a tenant but no user id makes the whole
    // login a failure.
    auto halfUser = loginResult(0);
    halfUser.userIdentifier = fb::UserIdentifierT{"T", std::nullopt};
    sdk->answer(id(27), halfUser);
    EXPECT_TRUE(run(login.call({user, {"1"}})).isFailure());

    sdk->fail(id(27), "gone");
    EXPECT_EQ(run(login.call({user, {"1"}})).failure().status, StatusType::failed);
}

TEST_F(AuthFixture, TokenLoginKeepsNoCounters)
{
    // The reply carries 4 attempts and 9 seconds on purpose, so the zeros expected below show that
    // the token login drops them instead of merely receiving none.
    auto answer = loginResult(0);
    answer.remainingAttempts = 4;
    answer.lockSeconds = 9;
    sdk->answer(id(159), answer);
    const auto result = run(LoginWithToken(*repository).call({user, "K", "C"}));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value().remainingAttempts, 0);
    EXPECT_EQ(result.value().lockSeconds, 0);
    const auto* sent = sdk->lastSent<fb::LoginWithTokenEventT>();
    EXPECT_EQ(sent->token, "K");
    EXPECT_EQ(sent->authorisationCode, "C");
}

TEST_F(AuthFixture, ActivationsTurnEveryFailureIntoFailed)
{
    const ActivateWithPinFlowCode activate(*repository);
    const ActivateWithPinFlowCodeParams params{user, "CODE", "123456", true};

    // Known statuses, even the refusal 12, come back as values. Only an unknown number such as 53
    // or an SDK error becomes an ActivationFailure.
    sdk->answer(id(226), loginResult(0));
    EXPECT_EQ(run(activate.call(params)).value(), ActivationResultEntity{StatusType::ok});
    sdk->answer(id(226), loginResult(12));
    EXPECT_EQ(run(activate.call(params)).value(), ActivationResultEntity{StatusType::activationCodeExpired});
    sdk->answer(id(226), loginResult(53));
    EXPECT_EQ(run(activate.call(params)).failure(), ActivationFailure{});
    sdk->fail(id(226), "gone");
    EXPECT_EQ(run(activate.call(params)).failure(), ActivationFailure{});

    // The multi-user variant takes the same parameters but talks over id 229 and reports its own
    // failure type.
    sdk->fail(id(229), "gone");
    EXPECT_EQ(run(ActivateMultiUserWithPinFlowCode(*repository).call(params)).failure(), AddUserFailure{});

    // Here a known status does end as a failure, and that failure keeps the status, so the caller
    // can still tell that an update is necessary.
    fb::ActivationResultEventT update;
    update.activationStatus = fb::StatusType::updateNecessary;
    sdk->answer(id(158), update);
    const auto token = run(ActivateWithToken(*repository).call({user, "K"}));
    EXPECT_EQ(token.failure().status, StatusType::updateNecessary);
}

TEST_F(AuthFixture, CodeOnlyActivationsAreRefusedWithoutTalkingToTheSdk)
{
    // These two use cases are built without a repository, so they have no way to reach the SDK;
    // the empty list of sent ids confirms it.
    const ActivateWithActivationCodeParams params{user, "CODE"};
    EXPECT_EQ(run(ActivateWithActivationCode().call(params)).failure(), ActivationFailure{{StatusType::notSupported}});
    EXPECT_EQ(run(AddUserAndActivateWithActivationCode().call(params)).failure(),
              AddUserFailure{{StatusType::notSupported}});
    EXPECT_TRUE(sdk->sentIds().empty());
}

TEST_F(AuthFixture, PinChangeCarriesTheAttemptsLeft)
{
    fb::ChangePinResultEventT answer;
    answer.status = fb::StatusType::invalidPin;
    answer.remainingAttempts = 3;
    // The change takes two exchanges: the reply under id 19 requests the PINs, and the one under
    // id 20 reports the outcome. Queued once, the first reply serves the later runs as well.
    sdk->answer(id(19), fb::StartSetNewPinEventT{}); // the SDK asks for the PINs each time
    sdk->answer(id(20), answer);
    EXPECT_EQ(run(ChangePin(*repository).call({{"1"}, {"2"}})).value(),
              (ChangePinResultEntity{StatusType::invalidPin, 3}));
    // Two outcomes are queued together, so the next run takes the ok status and the one after it
    // the error.
    sdk->answer(id(20), fb::ChangePinResultEventT{}); // later requests: status ok
    sdk->fail(id(20), "gone");
    EXPECT_EQ(run(ChangePin(*repository).call({{"1"}, {"2"}})).value().status, StatusType::ok);
    EXPECT_TRUE(run(ChangePin(*repository).call({{"1"}, {"2"}})).isFailure());
}

TEST(UserSortingTest, LatestUserComesFirstOnce)
{
    const UserIdentifier a{"t", "A"}, b{"t", "B"}, c{"t", "C"}, c2{"u", "C"};
    struct Case
    {
        std::vector<UserIdentifier> users;
        std::optional<std::string> latest;
        std::vector<UserIdentifier> expected;
    };
    // The latest user moves to the front and the others keep their order. With {a, c, b, c} and
    // "C" the second c is dropped, giving {c, a, b}. A missing or unlisted id such as "X" changes
    // nothing.
    const Case cases[] = {{{a, b, c}, "C", {c, a, b}},
                          {{a, b, c}, std::nullopt, {a, b, c}},
                          {{a, b, c}, "", {a, b, c}},
                          {{a, b, c}, "X", {a, b, c}},
                          {{a, c, b, c}, "C", {c, a, b}},
                          // one id under another tenant is another user
                          {{a, c, b, c2}, "C", {c, a, b, c2}},
                          {{}, "C", {}}};
    for (const auto& test : cases)
        EXPECT_EQ(AuthRepositoryImpl::putLatestUserFirst(test.users, test.latest), test.expected);
    // the configured tenant's user goes first when the latest id is listed under two tenants
    EXPECT_EQ(AuthRepositoryImpl::putLatestUserFirst({a, c2, b, c}, "C", "t"), (std::vector<UserIdentifier>{c, a, c2, b}));
}

TEST_F(AuthFixture, LogoutRestartsAndSortsTheUsers)
{
    fb::RestartResultEventT answer;
    answer.sdkState = fb::SdkState::loginRequired;
    answer.userIdentifiers = std::vector<fb::UserIdentifierT>{{"t", "A"}, {"t", "B"}};
    // A logout restarts the SDK under id 47 and then reads the latest user under id 90, whose "B"
    // moves that user ahead of "A".
    sdk->answer(id(47), answer);
    sdk->answer(id(90), latestUser("B"));
    const Logout logout(*repository);
    const AppVersionConfig config{"App", "de", 1, 2, 3};
    auto result = run(logout.call({config}));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value(), (LogoutResultEntity{StatusType::ok, SdkState::loginRequired,
                                                  {{"t", "B"}, {"t", "A"}}}));
    EXPECT_EQ(sdk->lastSent<fb::RestartEventT>()->appName, "App");

    // Only the status changes, so the reply still lists two users. With a status other than ok the
    // logout still succeeds and keeps the SDK state, but its user list is empty.
    answer.status = fb::StatusType::updateAvailable;
    sdk->answer(id(47), answer);
    result = run(logout.call({config}));
    EXPECT_EQ(result.value(), (LogoutResultEntity{StatusType::updateAvailable, SdkState::loginRequired, {}}));

    answer.status = fb::StatusType::ok;
    sdk->answer(id(47), answer);
    sdk->fail(id(90), "gone");
    EXPECT_TRUE(run(logout.call({config})).isFailure()) << "a failed latest-user read is the logout's failure";
}

TEST_F(AuthFixture, RemovalRefusedOrFailedIsARemoveUserFailure)
{
    // Removal also takes two exchanges: the SDK asks under id 11 whom to delete and reports under
    // id 12. The two results queued there serve the first two runs in turn, a refusal and then the
    // default ok.
    sdk->answer(id(11), fb::StartSetUserIdToDeleteEventT{});
    fb::DeleteUserResultEventT refused;
    refused.status = fb::StatusType::accessDenied;
    sdk->answer(id(12), refused);
    sdk->answer(id(12), fb::DeleteUserResultEventT{});
    const RemoveUser remove(*repository);
    // Unlike a login, a refused removal is a failure, and it equals the one an SDK error gives
    // below, so the caller cannot tell the two apart.
    EXPECT_EQ(run(remove.call({user})).failure(), RemoveUserFailure{});
    EXPECT_EQ(run(remove.call({user})).value(), RemoveUserResultEntity{StatusType::ok});
    sdk->fail(id(11), "gone");
    EXPECT_EQ(run(remove.call({user})).failure(), RemoveUserFailure{});
}

} // namespace
