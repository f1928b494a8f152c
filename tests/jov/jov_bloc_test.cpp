/*
 * Drives a JovBloc from both sides and compares what it shows and sends with fixed lists. SDK
 * signals go in through the streams the holder registered with the fake SDK, user and page events
 * go in through add(), and delays pass only when a test advances the manual clock. State changes
 * are recorded by name and SDK calls as short texts. Taking either record empties it, so a check
 * covers just what happened since the last one, and a forgotten take shows up in the next
 * comparison.
 */
#include "jov/bloc/jov_bloc.h"

#include "bloc/manual_clock.h"
#include "jov/utils/transaction_json_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using jov::JovBannerType;
using jov::TransactionResult;

// Answers nothing by itself: it keeps the listener's streams and notes the calls, and the test
// emits whatever the SDK would have delivered.
class FakeJovSdk : public jov::JovSdk
{
public:
    void addListener(jov::JovEventStreams& listener) override { streams = &listener; }
    void removeListener(jov::JovEventStreams& listener) override
    {
        // Removing some other listener must not cut off the registered one, though the call is
        // still counted.
        if (streams == &listener)
            streams = nullptr;
        ++removed;
    }
    void startTransaction(JovBannerType banner) override
    {
        sent.push_back(banner == JovBannerType::transaction ? "start transaction" : "start display message");
    }
    void triggerDisplayConfirmation(const jov::DisplayConfirmationRequestModel& request) override
    {
        sent.push_back("confirm " + std::to_string(request.confirmationType) + " " + request.text.value_or("<none>"));
    }

    // Null before a listener registers and after it is removed. The fixture's helpers use it
    // unchecked, so they may run only while the holder is registered.
    jov::JovEventStreams* streams = nullptr;
    std::vector<std::string> sent;
    int removed = 0;
};

std::string nameOf(const jov::JovState& state)
{
    // Indexed by the position of the alternative in JovState, so the order here must match the
    // variant's. A new alternative needs its name at the same place; otherwise later states get
    // wrong names or the index runs past the array.
    static const char* const names[] = {"JovInitial",        "TransactionReceived", "TransactionResponseLoading",
                                        "TransactionApproved", "TransactionFailed", "TransactionTimeout",
                                        "TransactionConnectionLost", "DisplayMessageReceived",
                                        "TransactionOutcomeUnknown"};
    return names[state.index()];
}

// Members are built in the order they are declared: sdk, parser, clock and raised must stand above
// holder, whose constructor receives or captures them.
class JovBlocTest : public ::testing::Test
{
protected:
    JovBlocTest()
    {
        // Connected after the holder is built, so states lists changes only and never the initial
        // state.
        QObject::connect(&holder, &bloc::BlocBase::stateChanged, &holder,
                         [this] { states.push_back(nameOf(holder.current())); });
    }

    void banner(JovBannerType type) { emit sdk.streams->bannerArrived(type); }
    void request(const std::string& text, int timeout = 60)
    {
        // The timeout is in seconds and counts on the manual clock, so a test can pass a whole
        // minute at once.
        emit sdk.streams->transactionRequested(jov::TransactionModel{text, timeout});
    }
    void end(TransactionResult result) { emit sdk.streams->transactionEnded(result); }
    void message() { emit sdk.streams->displayMessageArrived({R"({"title": "m", "nonce": "n"})"}); }
    // Runs a started transaction up to its shown state.
    void showTransaction(const std::string& text = "pay 10")
    {
        request(text);
        // A failing ASSERT leaves just this helper; the calling test goes on, so later failures
        // may only follow from this one.
        ASSERT_EQ(nameOf(holder.current()), "TransactionReceived");
    }
    std::vector<std::string> takeStates() { return std::exchange(states, {}); }
    std::vector<std::string> takeSent() { return std::exchange(sdk.sent, {}); }

    FakeJovSdk sdk;
    jov::TransactionJsonParser parser{[] { return std::string("en_US"); }};
    bloc::ManualClock clock;
    int raised = 0;
    jov::JovBloc holder{sdk, parser, clock, [this] { ++raised; }};
    std::vector<std::string> states;
};

using Strings = std::vector<std::string>;

TEST_F(JovBlocTest, BannersWaitForASignedInPageAndStartOneAtATime)
{
    // No signed-in page has been announced yet, so both banners are counted and nothing is sent.
    banner(JovBannerType::transaction);
    banner(JovBannerType::transaction);
    EXPECT_EQ(holder.pendingCount(), 2);
    EXPECT_TRUE(takeSent().empty());

    holder.add(jov::SetOpenForTransactionEvent{true});
    EXPECT_EQ(takeSent(), Strings{"start transaction"});
    // A banner leaves the count when its transaction is started, not when it ends: two pending
    // become one here. The started transaction also makes the holder not open, which holds back
    // the second banner.
    EXPECT_EQ(holder.pendingCount(), 1);
    EXPECT_FALSE(holder.isOpen());

    showTransaction("first");
    // The callback given to the holder runs when a transaction is shown.
    EXPECT_EQ(raised, 1);
    holder.add(jov::AcceptTransaction{});
    EXPECT_EQ(takeSent(), Strings{"confirm 0 first"});
    end(TransactionResult::success);
    // Pins the delay between the end and its outcome at 500 ms: nothing new at 499 ms, the outcome
    // one millisecond later.
    clock.advance(499ms);
    EXPECT_EQ(takeStates(), (Strings{"TransactionReceived", "TransactionResponseLoading"}));
    clock.advance(1ms);
    EXPECT_EQ(takeStates(), Strings{"TransactionApproved"});
    EXPECT_FALSE(holder.isActive());

    // Closing the result is what frees the holder for the waiting banner; the outcome alone does
    // not start it.
    holder.add(jov::TransactionCompleted{});
    EXPECT_EQ(takeSent(), Strings{"start transaction"});
    EXPECT_EQ(holder.pendingCount(), 0);
}

// The signed-in page of the PIN mode left open for 15 minutes while transactions come and end
// (each outcome on its own delay timer), then signed out while an outcome is still due.
TEST_F(JovBlocTest, LeftOpenFifteenMinutesThenClosedWhileAnOutcomeIsDue)
{
    holder.add(jov::SetOpenForTransactionEvent{true});
    for (int minute = 0; minute < 15; ++minute) {
        showTransaction();
        // Even minutes accept and odd ones decline, while every third ends in a time-out. The
        // first four minutes already cover all four pairs: accept with time-out, decline with
        // success, accept with success, decline with time-out.
        holder.add(minute % 2 == 0 ? jov::JovEvent(jov::AcceptTransaction{})
                                   : jov::JovEvent(jov::DeclineTransaction{}));
        end(minute % 3 == 0 ? TransactionResult::timeOut : TransactionResult::success);
        // Steps of one second let the outcome's timer fire in the first step, then run the rest of
        // the minute with the result left on screen.
        for (int second = 0; second < 60; ++second)
            clock.advance(1s);
        holder.add(jov::TransactionCompleted{});
    }
    showTransaction();
    end(TransactionResult::success);
    holder.closeHolder(); // the outcome's delay is still running
    // Goes far past the moment the outcome was due, so a timer that outlived the closing would
    // fire here.
    clock.advance(1min);
    EXPECT_TRUE(holder.isClosed());
}

TEST_F(JovBlocTest, EachEndStatusGivesItsOutcome)
{
    const std::pair<TransactionResult, std::string> cases[] = {
        {TransactionResult::success, "TransactionApproved"},
        {TransactionResult::failure, "TransactionFailed"},
        {TransactionResult::timeOut, "TransactionTimeout"},
        {TransactionResult::connectionLost, "TransactionConnectionLost"},
    };
    holder.add(jov::SetOpenForTransactionEvent{true});
    for (const auto& [result, outcome] : cases) {
        showTransaction();
        // Declining throughout shows that the outcome follows the end status and not the user's
        // answer: a declined transaction that ends in success is still shown as approved.
        holder.add(jov::DeclineTransaction{});
        EXPECT_EQ(takeSent(), Strings{"confirm 1 pay 10"});
        end(result);
        clock.advance(500ms);
        EXPECT_EQ(takeStates(), (Strings{"TransactionReceived", "TransactionResponseLoading", outcome}));
        // Closing the result adds no state of its own; otherwise the next round's list would begin
        // with it.
        holder.add(jov::TransactionCompleted{});
    }
}

TEST_F(JovBlocTest, OneAnswerPerShownTransaction)
{
    holder.add(jov::AcceptTransaction{}); // nothing shown yet
    holder.add(jov::SetOpenForTransactionEvent{true});
    showTransaction("t");
    holder.add(jov::AcceptTransaction{});
    // The second accept and the decline come after an answer was given, so neither sends a
    // confirmation or adds another loading state.
    holder.add(jov::AcceptTransaction{});
    holder.add(jov::DeclineTransaction{});
    EXPECT_EQ(takeSent(), Strings{"confirm 0 t"});
    EXPECT_EQ(takeStates(), (Strings{"TransactionReceived", "TransactionResponseLoading"}));
}

TEST_F(JovBlocTest, DisplayMessagesStartAtOnceEvenWhenSignedOut)
{
    banner(JovBannerType::transaction); // waits: no signed-in page
    banner(JovBannerType::displayMessage);
    // A display message needs no signed-in page and is not counted as pending; the transaction
    // banner before it keeps waiting.
    EXPECT_EQ(takeSent(), Strings{"start display message"});
    EXPECT_EQ(holder.pendingCount(), 1);
    emit sdk.streams->displayMessageArrived({"{title: \"x\"}"});
    EXPECT_EQ(takeStates(), Strings{"DisplayMessageReceived"});

    // closing it while signed out starts no transaction over the signed-out screen
    holder.add(jov::TransactionCompleted{});
    EXPECT_TRUE(takeSent().empty());
    EXPECT_FALSE(holder.isOpen());
    // The banner that waited through the message is started now, by the page's arrival.
    holder.add(jov::SetOpenForTransactionEvent{true});
    EXPECT_EQ(takeSent(), Strings{"start transaction"});
}

TEST_F(JovBlocTest, OpeningWithNothingPendingStartsTheNextBannerAtOnce)
{
    holder.add(jov::SetOpenForTransactionEvent{true});
    EXPECT_TRUE(takeSent().empty());
    // Opening with a count of zero leaves the holder open, so the next banner need not wait for
    // another event.
    EXPECT_TRUE(holder.isOpen());
    banner(JovBannerType::transaction);
    EXPECT_EQ(takeSent(), Strings{"start transaction"});
}

TEST_F(JovBlocTest, TheCountNeverGoesNegativeNorDropsForOneTransactionTwice)
{
    // an end event with nothing pending or running changes nothing
    end(TransactionResult::timeOut);
    EXPECT_EQ(holder.pendingCount(), 0);

    // a pending banner that ends before it is started is no longer pending
    banner(JovBannerType::transaction);
    end(TransactionResult::timeOut);
    EXPECT_EQ(holder.pendingCount(), 0);

    // the page goes while a transaction is shown: its end was already counted at the start
    holder.add(jov::SetOpenForTransactionEvent{true});
    // The holder is open, so this banner starts at once and the count is back at 0. The second
    // banner raises it to 1, and the end below must leave that 1 alone, since it belongs to the
    // first transaction.
    banner(JovBannerType::transaction);
    showTransaction();
    banner(JovBannerType::transaction);
    holder.add(jov::SetOpenForTransactionEvent{false});
    end(TransactionResult::success);
    clock.advance(1s);
    EXPECT_EQ(holder.pendingCount(), 1);
    EXPECT_EQ(takeStates(), Strings{"TransactionReceived"});
    // Drops the start of the first transaction, so the next check sees only what reopening sends.
    takeSent();
    holder.add(jov::SetOpenForTransactionEvent{true});
    EXPECT_EQ(takeSent(), Strings{"start transaction"}); // the second banner is not lost
}

TEST_F(JovBlocTest, AnOutcomeDoesNotOpenAfterSigningOut)
{
    holder.add(jov::SetOpenForTransactionEvent{true});
    showTransaction();
    holder.add(jov::AcceptTransaction{});
    end(TransactionResult::success);
    clock.advance(200ms);
    holder.add(jov::SetOpenForTransactionEvent{false});
    // Together with the 200 ms before, this reaches the 500 ms at which the outcome was due. The
    // page went in between, so it must not appear.
    clock.advance(300ms);
    EXPECT_EQ(takeStates(), (Strings{"TransactionReceived", "TransactionResponseLoading"}));
}

TEST_F(JovBlocTest, AfterALostConnectionTheRealEndIsShownAndNotCounted)
{
    holder.add(jov::SetOpenForTransactionEvent{true});
    banner(JovBannerType::transaction);
    showTransaction("first");
    banner(JovBannerType::transaction); // waits
    holder.add(jov::AcceptTransaction{});
    end(TransactionResult::connectionLost);
    clock.advance(500ms);
    // A second end for the same transaction: it replaces the lost connection on screen, but must
    // not be taken as the end of the waiting banner, or the count would drop from 1 to 0.
    end(TransactionResult::success); // the bank's answer after all
    clock.advance(1s);
    EXPECT_EQ(takeStates(), (Strings{"TransactionReceived", "TransactionResponseLoading",
                                     "TransactionConnectionLost", "TransactionApproved"}));
    EXPECT_EQ(holder.pendingCount(), 1);

    takeSent();
    holder.add(jov::TransactionCompleted{}); // the user closes the result: the next one starts
    EXPECT_EQ(takeSent(), Strings{"start transaction"});
    showTransaction("second");
    holder.add(jov::AcceptTransaction{});
    EXPECT_EQ(takeSent(), Strings{"confirm 0 second"});
    end(TransactionResult::success);
    clock.advance(500ms);
    EXPECT_EQ(takeStates(), (Strings{"TransactionReceived", "TransactionResponseLoading", "TransactionApproved"}));
}

TEST_F(JovBlocTest, AConnectionLostThatTheUserClosedTakesItsLateEndWithIt)
{
    holder.add(jov::SetOpenForTransactionEvent{true});
    banner(JovBannerType::transaction);
    showTransaction("first");
    holder.add(jov::AcceptTransaction{});
    end(TransactionResult::connectionLost);
    clock.advance(500ms);
    holder.add(jov::TransactionCompleted{});
    end(TransactionResult::success); // after the user closed it: not shown again, not counted
    clock.advance(1s);
    EXPECT_EQ(takeStates(), (Strings{"TransactionReceived", "TransactionResponseLoading",
                                     "TransactionConnectionLost"}));
    EXPECT_EQ(holder.pendingCount(), 0);
    takeSent();
    // Shows that the swallowed late end left nothing behind that would hold back a new banner.
    banner(JovBannerType::transaction); // the next one starts as usual
    EXPECT_EQ(takeSent(), Strings{"start transaction"});
}

// The outcome shown is the bank's: once the user has answered, a countdown decides
// nothing; a lost connection is shown until the real end replaces it; without any end
// the holder gives up as "outcome unknown", never as a time-out. Times are from the
// confirmation request of a transaction with a 2 s time-out.
TEST_F(JovBlocTest, TheBanksEndDecidesTheOutcome)
{
    enum class Do { accept, countdownEnds, lost, ok, failure, complete };
    struct Step
    {
        // An absolute time from the request, so the steps of a case must be in ascending order.
        std::chrono::milliseconds at;
        Do what;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        Strings shown; // after TransactionReceived and TransactionResponseLoading
    };
    // In the first case the 2 s countdown is over before the success at 3.2 s, yet no time-out is
    // shown. In the third, the failure comes 300 ms after the lost connection, within its 500 ms
    // delay, so the lost connection never appears.
    const Case cases[] = {
        {"the countdown passes before the bank's answer",
         {{500ms, Do::accept}, {3000ms, Do::countdownEnds}, {3200ms, Do::ok}},
         {"TransactionApproved"}},
        {"a lost connection, then the real end",
         {{200ms, Do::accept}, {1000ms, Do::lost}, {3000ms, Do::ok}},
         {"TransactionConnectionLost", "TransactionApproved"}},
        {"the real end during the delay of a lost connection",
         {{200ms, Do::accept}, {1000ms, Do::lost}, {1300ms, Do::failure}},
         {"TransactionFailed"}},
        {"a lone lost connection", {{200ms, Do::accept}, {1000ms, Do::lost}}, {"TransactionConnectionLost"}},
        {"no end at all", {{500ms, Do::accept}, {3000ms, Do::countdownEnds}}, {"TransactionOutcomeUnknown"}},
        {"the real end after the holder gave up, before the user closed it",
         {{500ms, Do::accept}, {200s, Do::ok}},
         {"TransactionOutcomeUnknown", "TransactionApproved"}},
        {"the late end after the user closed the unknown outcome",
         {{500ms, Do::accept}, {200s, Do::complete}, {201s, Do::ok}},
         {"TransactionOutcomeUnknown"}},
    };
    holder.add(jov::SetOpenForTransactionEvent{true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        request("pay", 2);
        std::chrono::milliseconds now{0};
        for (const Step& step : c.steps) {
            // Turns absolute times into advances: 500, 3000 and 3200 ms become 500, 2500 and 200
            // ms.
            clock.advance(step.at - now);
            now = step.at;
            switch (step.what) {
            case Do::accept:
                holder.add(jov::AcceptTransaction{});
                break;
            case Do::countdownEnds:
                holder.add(jov::EmitTimeout{});
                break;
            case Do::lost:
                end(TransactionResult::connectionLost);
                break;
            case Do::ok:
                end(TransactionResult::success);
                break;
            case Do::failure:
                end(TransactionResult::failure);
                break;
            case Do::complete:
                holder.add(jov::TransactionCompleted{});
                break;
            }
        }
        // Long enough for a pending outcome delay and for the holder's giving up, so the list read
        // next is final.
        clock.advance(1000s);
        Strings expected{"TransactionReceived", "TransactionResponseLoading"};
        expected.insert(expected.end(), c.shown.begin(), c.shown.end());
        EXPECT_EQ(takeStates(), expected);
        // Clears up for the next case, as all of them share one holder. Cases such as the lone
        // lost connection still have an end due; it is delivered after the result is closed, so it
        // cannot be taken for the next transaction's end.
        holder.add(jov::TransactionCompleted{});
        end(TransactionResult::success); // whatever end is still due from this transaction
        clock.advance(1s);
        takeStates();
        takeSent();
    }
}

TEST_F(JovBlocTest, TheHolderGivesUpOnlyWellAfterTheTransactionsOwnTimeOut)
{
    holder.add(jov::SetOpenForTransactionEvent{true});
    request("pay", 60);
    clock.advance(59s);
    holder.add(jov::AcceptTransaction{});
    // Now 179 s after the request. The limit runs from the time-out, 60 + 120 = 180 s; counted
    // from the answer at 59 s it would already have passed.
    clock.advance(1s + 119s); // the time-out, and nearly the whole limit after it
    EXPECT_EQ(nameOf(holder.current()), "TransactionResponseLoading");
    clock.advance(1s);
    EXPECT_EQ(nameOf(holder.current()), "TransactionOutcomeUnknown");
}

TEST_F(JovBlocTest, ThePanelsCountdownEndsAnUnansweredTransactionAndTheSdkEndIsNotShown)
{
    holder.add(jov::SetOpenForTransactionEvent{true});
    holder.add(jov::EmitTimeout{}); // no transaction: decides nothing
    showTransaction();
    // Before an answer the countdown does decide: the time-out is shown, and it closes the
    // transaction to a later accept.
    holder.add(jov::EmitTimeout{});
    holder.add(jov::AcceptTransaction{}); // too late
    // The SDK's own time-out must not bring a second time-out state or an outcome after the delay.
    end(TransactionResult::timeOut);
    clock.advance(1s);
    EXPECT_EQ(takeStates(), (Strings{"TransactionReceived", "TransactionTimeout"}));
    EXPECT_TRUE(takeSent().empty());
}

TEST_F(JovBlocTest, ADisplayMessageOverATransactionGivesItBackWhenClosed)
{
    holder.add(jov::SetOpenForTransactionEvent{true});
    banner(JovBannerType::transaction);
    showTransaction("pay 10");
    clock.advance(10s);
    banner(JovBannerType::displayMessage);
    message();
    banner(JovBannerType::transaction); // waits behind the shown one
    // The transaction's time runs on under the message: 10 s before it and 5.5 s beneath it.
    clock.advance(5500ms);
    EXPECT_EQ(takeSent(), (Strings{"start transaction", "start display message"}));

    // closing the message shows the same transaction with the seconds it has left,
    // and starts nothing over it
    holder.add(jov::TransactionCompleted{});
    EXPECT_EQ(takeStates(), (Strings{"TransactionReceived", "DisplayMessageReceived", "TransactionReceived"}));
    const auto& again = std::get<jov::TransactionReceived>(holder.current());
    EXPECT_EQ(again.model.text, "pay 10");
    // Of the 15.5 s that passed, only the 15 full seconds are taken off, which leaves 45.
    EXPECT_EQ(again.timeout, 60 - 15);
    EXPECT_FALSE(again.answered);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(holder.pendingCount(), 1);

    holder.add(jov::AcceptTransaction{});
    EXPECT_EQ(takeSent(), Strings{"confirm 0 pay 10"});
    end(TransactionResult::success);
    clock.advance(500ms);
    holder.add(jov::TransactionCompleted{});
    EXPECT_EQ(takeStates(), (Strings{"TransactionResponseLoading", "TransactionApproved"}));
    EXPECT_EQ(takeSent(), Strings{"start transaction"}); // the waiting one is not lost
}

TEST_F(JovBlocTest, WhatAMessageCoveredFollowsItInOrder)
{
    holder.add(jov::SetOpenForTransactionEvent{true});
    // answered, then covered: shown again with its answer sent; the outcome decided
    // under the message waits for it to close
    banner(JovBannerType::transaction);
    showTransaction("a");
    holder.add(jov::AcceptTransaction{});
    message();
    holder.add(jov::TransactionCompleted{});
    EXPECT_TRUE(std::get<jov::TransactionReceived>(holder.current()).answered);
    holder.add(jov::AcceptTransaction{}); // sends nothing a second time
    message();
    end(TransactionResult::failure);
    // The failure's 500 ms pass while the message covers the transaction, so the result is held
    // back and the message stays the last state.
    clock.advance(1s);
    EXPECT_EQ(takeStates(), (Strings{"TransactionReceived", "TransactionResponseLoading", "DisplayMessageReceived",
                                     "TransactionReceived", "DisplayMessageReceived"}));
    // The transaction counts as finished although its result has not been shown yet.
    EXPECT_FALSE(holder.isActive());
    holder.add(jov::TransactionCompleted{});
    EXPECT_EQ(takeStates(), Strings{"TransactionFailed"});
    EXPECT_EQ(takeSent(), (Strings{"start transaction", "confirm 0 a"}));

    // a result page under two messages comes back once, then the holder opens again
    message();
    message();
    // One close is enough for both messages. The result page is then on top again and needs a
    // close of its own before the holder opens.
    holder.add(jov::TransactionCompleted{});
    EXPECT_EQ(takeStates(), (Strings{"DisplayMessageReceived", "DisplayMessageReceived", "TransactionFailed"}));
    EXPECT_FALSE(holder.isOpen());
    holder.add(jov::TransactionCompleted{});
    EXPECT_TRUE(holder.isOpen());
    EXPECT_TRUE(takeStates().empty());

    // started but not yet on screen: closing the message starts no second one
    banner(JovBannerType::transaction);
    // The first banner started at once and its request has not arrived yet; this second one must
    // wait even when the message in between is closed.
    banner(JovBannerType::transaction);
    EXPECT_EQ(takeSent(), Strings{"start transaction"});
    message();
    holder.add(jov::TransactionCompleted{});
    EXPECT_TRUE(takeSent().empty());
    showTransaction("b");

    // signed out meanwhile: nothing comes back over the signed-out screen
    message();
    holder.add(jov::SetOpenForTransactionEvent{false});
    holder.add(jov::TransactionCompleted{});
    EXPECT_EQ(takeStates(), (Strings{"DisplayMessageReceived", "TransactionReceived", "DisplayMessageReceived"}));
}

TEST_F(JovBlocTest, TellsWhetherTheTextParsedAndClosesCleanly)
{
    holder.add(jov::SetOpenForTransactionEvent{true});
    request(R"({"dataSummary_en": []})", 30);
    // Points into the holder's current state, so it is read before the next request changes that
    // state.
    const auto* received = std::get_if<jov::TransactionReceived>(&holder.current());
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->isParsed);
    EXPECT_EQ(received->timeout, 30);
    // Not JSON, so the transaction is still shown but marked as unparsed.
    request("plain \\btext\\b");
    EXPECT_FALSE(std::get<jov::TransactionReceived>(holder.current()).isParsed);

    // Gives the parser a stored transaction, so that closing the holder can be seen to clear it.
    ASSERT_TRUE(parser.fetchAndParseJson(R"({"dataSummary_en": []})"));
    holder.closeHolder();
    EXPECT_EQ(sdk.removed, 1);
    EXPECT_EQ(sdk.streams, nullptr);
    EXPECT_FALSE(parser.tokenConfirmationTransaction().has_value());
    holder.add(jov::SetOpenForTransactionEvent{false}); // dropped: the holder is closed
    // A handled event would have made this false.
    EXPECT_TRUE(holder.isOpen());
}

} // namespace
