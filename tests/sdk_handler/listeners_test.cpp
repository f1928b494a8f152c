/*
 * Checks four event listeners on their own by handing them event objects built in the test and
 * recording what their streams emit. Delivery waits for the event loop, so values are compared
 * only after drainEvents() has run. The auth cases go through a helper that builds a new listener
 * for each sequence, because that listener's reaction depends on the events before it. The
 * transaction cases share a fixture that records four streams, which lets a test also show that
 * nothing came out on the others.
 */
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "sdk_handler/corvane_api.h"
#include "sdk_handler/listeners/auth_event_listener.h"
#include "sdk_handler/listeners/jov_event_listener.h"
#include "sdk_handler/listeners/network_connectivity_event_listener.h"
#include "sdk_handler/listeners/runtime_error_event_listener.h"
#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/transaction_events_generated.h"
#include "support/scripted_wrapper.h"

namespace {

using namespace sdk_handler;
namespace fb = sdk_wrapper::fb_generated;
using test_support::drainEvents;

fb::RuntimeErrorEventT runtimeError(uint32_t code)
{
    fb::RuntimeErrorEventT event;
    event.errorCode = code;
    return event;
}

// Each entry is written tenant first, then user id, the reverse of UserIdModel.
fb::StartLoginEventT loginPrompt(std::vector<fb::UserIdentifierT> users)
{
    fb::StartLoginEventT event;
    event.userIdentifiers = std::move(users);
    return event;
}

// Feeds a sequence of events to a fresh auth listener and writes what came out, one token per
// event: "users:<n>", "result", or "-" for nothing.
std::vector<std::string> runAuthSequence(const std::vector<std::shared_ptr<fb::EventT>>& events)
{
    // The listener carries state from one event to the next, so a shared one would let a case that
    // ends disarmed spoil the following case.
    AuthEventListener listener;
    QObject context;
    std::vector<std::string> out;
    listener.loginRequestStream().subscribe(&context, [&](const std::vector<UserIdModel>& users) {
        out.push_back("users:" + std::to_string(users.size()));
    });
    listener.loginResultStream().subscribe(&context, [&](const Signal&) { out.push_back("result"); });
    for (const auto& event : events) {
        // The size before the event tells afterwards whether it produced output. An event the
        // listener does not subscribe to and one it swallows both end up as "-".
        const auto before = out.size();
        if (listener.isSubscribed(*event))
            listener.onEventReceived(*event);
        // Draining inside the loop ties each token to its own event; a single drain at the end
        // would put every "-" ahead of the real output.
        drainEvents();
        if (out.size() == before)
            out.push_back("-");
    }
    return out;
}

// Stores the event under its concrete type and returns it as the base pointer, so events of
// different types fit in one list and the listener can still tell them apart.
template <typename E>
std::shared_ptr<fb::EventT> ev(E event)
{
    return std::make_shared<E>(std::move(event));
}

// Swallowing lasts for one event: in {locked, prompt, prompt} the error disarms the listener, the
// first prompt gives "-" and arms it again, and the second gives "users:1".
TEST(AuthEventListenerTest, ArmingFollowsDeletionPromptsAndLockedDeviceErrors)
{
    const auto prompt = ev(loginPrompt({{"t", "u"}}));
    const auto result = ev(fb::LoginResultEventT{});
    const auto activation = ev(fb::StartActivationUserIdAndCodeOnlyEventT{});
    const auto deletion = ev(fb::StartSetUserIdToDeleteEventT{});
    const auto locked = ev(runtimeError(500000030));
    const auto noConnection = ev(runtimeError(201000254));

    struct Case
    {
        const char* name;
        std::vector<std::shared_ptr<fb::EventT>> events;
        // One token for each entry of events, in the same order.
        std::vector<std::string> expected;
    };
    // The last two rows differ in the event, not the outcome: one carries an empty user list, the
    // other never sets it, and both must still emit a list of size 0.
    const Case cases[] = {
        {"armed at start", {prompt, result}, {"users:1", "result"}},
        {"locked device swallows one prompt", {locked, prompt, prompt}, {"-", "-", "users:1"}},
        {"another error re-arms", {locked, noConnection, prompt}, {"-", "-", "users:1"}},
        {"deletion prompt swallows one result", {deletion, result, result}, {"-", "-", "result"}},
        {"activation prompt re-arms without output", {deletion, activation, prompt}, {"-", "-", "users:1"}},
        {"empty user list", {ev(loginPrompt({}))}, {"users:0"}},
        {"absent user list reads empty", {ev(fb::StartLoginEventT{})}, {"users:0"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runAuthSequence(c.events), c.expected) << c.name;
}

// Both fields of a user are strings, so a swap would compile unnoticed; {"t1", "alice"} on the
// wire must arrive as {"alice", "t1"}.
TEST(AuthEventListenerTest, UsersKeepTheSdkOrderWithTenantFirstOnTheWire)
{
    AuthEventListener listener;
    QObject context;
    std::vector<UserIdModel> seen;
    listener.loginRequestStream().subscribe(&context, [&](const auto& users) { seen = users; });
    listener.onEventReceived(loginPrompt({{"t1", "alice"}, {"t2", "bob"}}));
    drainEvents();
    EXPECT_EQ(seen, (std::vector<UserIdModel>{{"alice", "t1"}, {"bob", "t2"}}));
}

TEST(NetworkConnectivityEventListenerTest, StatesMapToOnlineAndEveryEventEmits)
{
    NetworkConnectivityEventListener listener;
    QObject context;
    std::vector<bool> online;
    std::vector<bool> loggedIn;
    listener.networkConnectivityStream().subscribe(&context, [&](const bool& value) { online.push_back(value); });
    listener.userLoggedInStream().subscribe(&context, [&](const bool& value) { loggedIn.push_back(value); });

    // States 0, 1, 3 and 4 count as online, the others here as offline, including -1 and 7.
    // Neighbours with the same outcome, such as 0 and 1, must each emit, so repeated values are
    // not merged.
    const std::vector<int32_t> states{-1, 0, 1, 2, 3, 4, 5, 6, 7, 4};
    for (int32_t state : states) {
        fb::ServerConnectionEventT event;
        event.connectionStatus = fb::fromValue<fb::ConnectionState>(state);
        listener.onEventReceived(event);
    }
    // A login prompt reports the user as not logged in and adds nothing to the connectivity
    // stream, while the ten connection events leave the login stream silent.
    listener.onEventReceived(fb::StartLoginEventT{});
    drainEvents();

    EXPECT_EQ(online, (std::vector<bool>{false, true, true, false, true, true, false, false, false, true}));
    EXPECT_EQ(loggedIn, (std::vector<bool>{false}));
}

// Codes come out unchanged and in order, and the listener declines other event types.
TEST(RuntimeErrorEventListenerTest, PassesEveryCode)
{
    RuntimeErrorEventListener listener;
    QObject context;
    std::vector<uint32_t> codes;
    listener.errorCodeStream().subscribe(&context, [&](const uint32_t& code) { codes.push_back(code); });
    listener.onEventReceived(runtimeError(500000031));
    listener.onEventReceived(runtimeError(601000256));
    drainEvents();
    EXPECT_EQ(codes, (std::vector<uint32_t>{500000031, 601000256}));
    EXPECT_FALSE(listener.isSubscribed(fb::StartLoginEventT{}));
}

struct JovFixture : testing::Test
{
    // The callbacks write into members of this fixture, and their subscriptions end with context.
    JovFixture()
    {
        listener.jovStream().subscribe(&context, [&](const TransactionModel& m) { requests.push_back(m); });
        listener.resultStream().subscribe(&context, [&](const TransactionResult& r) { results.push_back(r); });
        listener.triggerRequestStream().subscribe(&context, [&](const JovBannerType& b) { banners.push_back(b.type()); });
        listener.displayMessageResultStream().subscribe(&context,
                                                        [&](const DisplayMessageModel& m) { messages.push_back(m.text); });
    }

    // Total over all four streams, so a test can rule out stray output on one it does not compare.
    std::size_t emitted() const { return requests.size() + results.size() + banners.size() + messages.size(); }

    JovEventListener listener;
    QObject context;
    std::vector<TransactionModel> requests;
    std::vector<TransactionResult> results;
    std::vector<std::string> banners;
    std::vector<std::string> messages;
};

TEST_F(JovFixture, BannerTypesPickTheConstantAndAnUnsupportedOneEmitsNothing)
{
    // Three types go in and two banners come out: v1 is dropped without a placeholder.
    for (auto type : {fb::BannerType::transaction, fb::BannerType::displayMessage, fb::BannerType::v1}) {
        fb::TriggerBannerEventT event;
        event.bannerType = type;
        listener.onEventReceived(event);
    }
    drainEvents();
    EXPECT_EQ(banners, (std::vector<std::string>{"Transaction", "DisplayMessage"}));
    EXPECT_EQ(emitted(), 2u);
}

TEST_F(JovFixture, RequestsAndMessagesWithoutTextAreIgnored)
{
    // The same request is sent three times, with its text absent, then empty, then filled; only
    // the third comes through, as {"Pay 10 EUR", 60}.
    fb::DisplayConfirmationRequestEventT request;
    listener.onEventReceived(request); // absent text
    request.transactionInformation = "";
    listener.onEventReceived(request);
    request.transactionInformation = "Pay 10 EUR";
    request.timerValue = 60;
    listener.onEventReceived(request);

    fb::DisplayMessageEventT message;
    listener.onEventReceived(message);
    message.messageInformation = "";
    listener.onEventReceived(message);
    message.messageInformation = "Hello";
    listener.onEventReceived(message);
    drainEvents();

    EXPECT_EQ(requests, (std::vector<TransactionModel>{{"Pay 10 EUR", 60}}));
    EXPECT_EQ(messages, (std::vector<std::string>{"Hello"}));
}

TEST_F(JovFixture, TransactionEndStatusesAreReadAsNumbers)
{
    // 0 is success, 4 a timeout and 47 a lost connection; 39 and 53 both come out as plain
    // failure.
    for (int32_t status : {0, 4, 47, 39, 53}) {
        fb::TransactionEndEventT event;
        event.status = fb::fromValue<fb::StatusType>(status);
        listener.onEventReceived(event);
    }
    drainEvents();
    EXPECT_EQ(results, (std::vector<TransactionResult>{TransactionResult::success, TransactionResult::timeOut,
                                                       TransactionResult::connectionLost, TransactionResult::failure,
                                                       TransactionResult::failure}));
}

} // namespace
