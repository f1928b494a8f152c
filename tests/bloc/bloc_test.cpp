/*
 * Checks how state holders deliver states, run event handlers and behave once closed or destroyed,
 * and how an async mutex orders coroutines. Small holders turn events into emit_ calls, and the
 * tests observe them through bloc::listen, signals or state(). Waits go through a ManualClock, so
 * a handler started by add runs up to its delay and goes on when the test calls advance. Where a
 * holder keeps a reference to the clock, the clock is declared first and so outlives it.
 */
#include "bloc/bloc.h"
#include "bloc/async_mutex.h"
#include "bloc/manual_clock.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <string>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The defaulted equality is what lets a repeated value be dropped, in contrast to Shown below.
struct Counted
{
    int value = 0;
    bool operator==(const Counted&) const = default;
};

// A page-like state without equality: every emission is delivered.
struct Shown
{
    int value = 0;
};

struct Increment
{
};
struct SlowSet
{
    int value;
    std::chrono::milliseconds after;
};
using CounterEvent = std::variant<Increment, SlowSet>;

class CounterBloc : public bloc::Bloc<CounterEvent, Counted>
{
public:
    explicit CounterBloc(bloc::Clock& clock)
        : Bloc(Counted{})
        , m_clock(clock)
    {
    }

    void set(int value) { emit_(Counted{value}); }

protected:
    void onEvent(CounterEvent event) override
    {
        if (std::holds_alternative<Increment>(event))
            emit_(Counted{state().value + 1});
        else
            slowSet(std::get<SlowSet>(event));
    }

private:
    // Takes the event by value because the coroutine outlives onEvent, whose own copy is gone once
    // it returns at the first wait. The returned task is discarded there, yet the coroutine still
    // runs to its end.
    QCoro::Task<void> slowSet(SlowSet event)
    {
        // Taken before the wait, while this is certainly alive; after it, members may be touched
        // only if the pointer is still set.
        QPointer<CounterBloc> self(this);
        co_await bloc::delay(m_clock, event.after);
        if (!self)
            co_return;
        emit_(Counted{event.value});
    }

    bloc::Clock& m_clock;
};

class ShownCubit : public bloc::Cubit<Shown>
{
public:
    ShownCubit()
        : Cubit(Shown{})
    {
    }
    void show(int value) { emit_(Shown{value}); }
};


// From state 0, set(0) is dropped, the increment gives 1, set(1) is dropped and the last increment
// gives 2. The list starts at 1, so listen does not report the state that was current when it was
// attached.
TEST(BlocTest, EqualStatesAreDroppedWhereStatesHaveEquality)
{
    bloc::ManualClock clock;
    CounterBloc holder(clock);
    QObject context;
    std::vector<int> seen;
    bloc::listen(holder, &context, [&](const Counted& s) { seen.push_back(s.value); });

    holder.set(0); // equal to the initial state
    holder.add(Increment{});
    holder.set(1);
    holder.add(Increment{});

    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(holder.state().value, 2);
}

TEST(BlocTest, StatesWithoutEqualityAreAlwaysDelivered)
{
    ShownCubit holder;
    int deliveries = 0;
    QObject::connect(&holder, &bloc::BlocBase::stateChanged, &holder, [&] { ++deliveries; });

    // Even the first call repeats the initial value 0, so both deliveries are of an unchanged
    // value.
    holder.show(0);
    holder.show(0);

    EXPECT_EQ(deliveries, 2);
}

TEST(BlocTest, HandlersRunAtOnceAndDoNotWaitForEarlierOnes)
{
    bloc::ManualClock clock;
    CounterBloc holder(clock);
    std::vector<int> seen;
    QObject context;
    bloc::listen(holder, &context, [&](const Counted& s) { seen.push_back(s.value); });

    holder.add(SlowSet{10, 500ms});
    holder.add(SlowSet{20, 100ms}); // started later, finishes first
    holder.add(Increment{});        // runs while both wait
    EXPECT_EQ(seen, (std::vector<int>{1}));

    // The second handler is due at 100 ms and the first at 500 ms, so 20 arrives before 10 and the
    // older event has the last word on the state.
    clock.advance(100ms);
    EXPECT_EQ(seen, (std::vector<int>{1, 20}));
    clock.advance(400ms);
    EXPECT_EQ(seen, (std::vector<int>{1, 20, 10}));
}

// The holder is closed but still alive, so the QPointer check in slowSet passes and emit_(7) is
// reached. The state staying 0 shows that closing itself blocks the emission.
TEST(BlocTest, ClosedHolderTakesNoEventsAndNoLateEmissions)
{
    bloc::ManualClock clock;
    CounterBloc holder(clock);
    holder.add(SlowSet{7, 50ms});
    holder.close();

    holder.add(Increment{});
    clock.advance(50ms);

    EXPECT_EQ(holder.state().value, 0);
    EXPECT_TRUE(holder.isClosed());
}

TEST(BlocTest, HandlerResumingAfterItsHolderIsGoneDoesNothing)
{
    bloc::ManualClock clock;
    {
        CounterBloc holder(clock);
        holder.add(SlowSet{7, 50ms});
    }
    clock.advance(50ms); // the coroutine resumes, finds its holder gone
    SUCCEED();
}

TEST(BlocTest, ListenerStopsWithItsContext)
{
    bloc::ManualClock clock;
    CounterBloc holder(clock);
    int calls = 0;
    {
        QObject context;
        bloc::listen(holder, &context, [&](const Counted&) { ++calls; });
        holder.add(Increment{});
    }
    // The state still moves from 1 to 2 here; the count stays at 1 because destroying the context
    // ended the subscription.
    holder.add(Increment{});
    EXPECT_EQ(calls, 1);
}

} // namespace

namespace {

using namespace std::chrono_literals;

// Two concurrent read-modify-write handlers over one stored value: with the mutex, neither
// update is lost.
TEST(AsyncMutexTest, ConcurrentUpdatesTakeTurnsInArrivalOrder)
{
    bloc::ManualClock clock;
    bloc::AsyncMutex mutex;
    std::vector<std::string> stored;
    std::vector<std::string> order;
    // The captures live in the lambda object, not in the coroutine, so update has to stay in scope
    // until all three tasks have finished.
    auto update = [&](std::string item, std::chrono::milliseconds readTime) -> QCoro::Task<void> {
        auto turn = co_await mutex.lock();
        auto copy = stored;                       // read
        co_await bloc::delay(clock, readTime);    // the SDK answers later
        copy.push_back(item);
        stored = copy;                            // write back
        order.push_back(item);
    };
    auto first = update("a", 100ms);
    auto second = update("b", 10ms);
    auto third = update("c", 10ms);
    EXPECT_TRUE(mutex.isLocked());
    // The turns run back to back, 100 + 10 + 10 = 120 ms, so this one call also has to serve waits
    // that begin while it is running. Without the mutex all three would copy an empty list, and
    // "a", writing last, would leave only itself.
    clock.advance(1s);

    EXPECT_EQ(stored, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutexTest, ATurnMayEndAfterItsMutexIsGone)
{
    bloc::ManualClock clock;
    auto mutex = std::make_unique<bloc::AsyncMutex>();
    bool finished = false;
    auto handler = [&]() -> QCoro::Task<void> {
        auto turn = co_await mutex->lock();
        co_await bloc::delay(clock, 10ms);
        finished = true;
    };
    auto running = handler();
    // The handler already holds its turn and is in its delay, so the turn is released after the
    // mutex has been destroyed.
    mutex.reset();
    clock.advance(10ms);
    EXPECT_TRUE(finished);
}

// Errors travel from the handler's coroutine to spawn, which reports them through handlerFailed
// instead of letting them escape from add.
class FailingBloc : public bloc::Bloc<int, int>
{
public:
    FailingBloc()
        : Bloc(0)
    {
    }

protected:
    void onEvent(int event) override { spawn(handle(event)); }

private:
    QCoro::Task<void> handle(int event)
    {
        if (event < 0)
            throw common::Exception("negative");
        emit_(event);
        co_return;
    }
};

TEST(BlocTest, HandlerErrorsAreReportedAndKeepTheState)
{
    FailingBloc holder;
    std::vector<QString> errors;
    QObject::connect(&holder, &bloc::BlocBase::handlerFailed, [&](const QString& m) { errors.push_back(m); });
    holder.add(3);
    holder.add(-1);
    // The throw comes before emit_, so the 3 from the previous event stays.
    EXPECT_EQ(holder.state(), 3);
    EXPECT_EQ(errors, (std::vector<QString>{"Exception: negative"}));
}

} // namespace
