#include <memory>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "sdk_handler/event_stream.h"
#include "support/scripted_wrapper.h"

namespace {

using sdk_handler::EventStream;
using test_support::drainEvents;

TEST(EventStreamTest, DeliversLaterInOrderOnlyWhatCameAfterSubscribing)
{
    EventStream<int> stream;
    QObject context;
    stream.add(1); // nobody listens yet: not kept
    std::vector<int> seen;
    stream.subscribe(&context, [&](const int& value) { seen.push_back(value); });
    stream.add(2);
    stream.add(3);
    EXPECT_TRUE(seen.empty()) << "delivery waits for the event loop";
    drainEvents();
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
}

TEST(EventStreamTest, SubscriptionEndsWithItsContextOrWhenCancelled)
{
    EventStream<int> stream;
    auto context = std::make_unique<QObject>();
    QObject other;
    int toGone = 0;
    int toCancelled = 0;
    int toKept = 0;
    stream.subscribe(context.get(), [&](const int&) { ++toGone; });
    auto cancelled = stream.subscribe(&other, [&](const int&) { ++toCancelled; });
    stream.subscribe(&other, [&](const int&) { ++toKept; });

    stream.add(1);
    context.reset(); // before the queued delivery runs
    cancelled.cancel();
    drainEvents();
    stream.add(2);
    drainEvents();

    EXPECT_EQ(toGone, 0);
    EXPECT_EQ(toCancelled, 0);
    EXPECT_EQ(toKept, 2);
    EXPECT_EQ(stream.subscriberCount(), 1u);
}

// Pages subscribe to a stream that may carry no value for the whole session (a runtime error):
// the subscriptions of closed pages, and the callbacks with what they hold, go by the next
// subscription already.
TEST(EventStreamTest, EndedSubscriptionsAreLetGoOfBeforeAnyValueComes)
{
    EventStream<int> stream;
    const auto held = std::make_shared<int>(0); // what each page's callback holds
    for (int page = 0; page < 64; ++page) {
        QObject closingPage;
        stream.subscribe(&closingPage, [held](const int&) {});
    }
    QObject openPage;
    stream.subscribe(&openPage, [held](const int&) {}).cancel();

    stream.subscribe(&openPage, [](const int&) {});

    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(stream.subscriberCount(), 1u);
}

TEST(EventStreamTest, ARaisingSubscriberDoesNotStopTheOthers)
{
    EventStream<int> stream;
    QObject context;
    int calls = 0;
    stream.subscribe(&context, [](const int&) { throw std::runtime_error("subscriber fault"); });
    stream.subscribe(&context, [&](const int&) { ++calls; });
    stream.add(1);
    drainEvents();
    EXPECT_EQ(calls, 1);
}

} // namespace
