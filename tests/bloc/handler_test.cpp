/*
 * Checks that coroutines started with spawn stop when their owner is destroyed or closed, and that
 * otherwise their values and errors come back. Holder starts handlers that wait on a ManualClock,
 * on each other, on a plain QCoro task or on a mutex, and records progress in a shared Probe.
 * Tests start handlers, optionally end the owner, then advance the clock and read the counters.
 * The Probe and the clock must outlive the handlers, which refer to both.
 */
#include "bloc/async_mutex.h"
#include "bloc/bloc.h"
#include "bloc/manual_clock.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the handlers did: lines run after a wait, and locals destroyed.
struct Probe
{
    int linesAfterWait = 0;
    int localsAlive = 0;
};

// Stands for any local in a coroutine: the count returns to zero only if the coroutine's locals
// are really destroyed, even when its remaining lines are skipped. Copying is disabled because a
// copy would decrement without having incremented.
struct Local
{
    explicit Local(Probe& p) : probe(p) { ++probe.localsAlive; }
    ~Local() { --probe.localsAlive; }
    Local(const Local&) = delete;
    Probe& probe;
};

// Unlike a bare QCoro task, these handlers use members after a wait without checking that the
// holder still exists. They rely on spawn not to resume them once it has ended.
class Holder : public bloc::Cubit<int>
{
public:
    Holder(bloc::Clock& clock, Probe& probe) : Cubit(0), m_clock(clock), m_probe(probe) {}

    void waitThenCount() { spawn(countAfter(10ms)); }
    void awaitInnerHandler() { spawn(outer()); }
    void awaitTask() { spawn(valueOfTask()); }
    void failAfterWait() { spawn(fail()); }
    void failInInnerHandler() { spawn(outerOfFailing()); }
    void takeTurn(bloc::AsyncMutex& mutex) { spawn(turn(mutex)); }

private:
    bloc::Handler<> countAfter(std::chrono::milliseconds after)
    {
        const Local local(m_probe);
        co_await bloc::delay(m_clock, after);
        ++m_probe.linesAfterWait;
        emit_(state() + 1);
    }

    bloc::Handler<int> inner(int value)
    {
        const Local local(m_probe);
        co_await bloc::delay(m_clock, 10ms);
        ++m_probe.linesAfterWait;
        // Reads a member after the wait, so resuming on a destroyed holder would be an invalid
        // access. With the 7 passed by outer the result is 7 * 2 = 14.
        co_return value * m_factor;
    }

    bloc::Handler<> outer()
    {
        const Local local(m_probe);
        const int value = co_await inner(7);
        ++m_probe.linesAfterWait;
        emit_(value);
    }

    // A plain task rather than a Handler, so the test covers a handler that awaits something spawn
    // does not manage directly.
    QCoro::Task<int> slowSix()
    {
        co_await bloc::delay(m_clock, 10ms);
        co_return 6;
    }

    bloc::Handler<> valueOfTask()
    {
        const int value = co_await slowSix();
        ++m_probe.linesAfterWait;
        emit_(value);
    }

    bloc::Handler<> fail()
    {
        co_await bloc::delay(m_clock, 10ms);
        throw common::Exception("late");
    }

    bloc::Handler<int> failing()
    {
        co_await bloc::delay(m_clock, 10ms);
        throw common::Exception("inner");
    }

    bloc::Handler<> outerOfFailing()
    {
        // The exception from failing is rethrown at this co_await, so emit_ is skipped and the
        // error leaves through the outer handler.
        const int value = co_await failing();
        emit_(value);
    }

    bloc::Handler<> turn(bloc::AsyncMutex& mutex)
    {
        const Local local(m_probe);
        // Declared after local, so the turn is released first when the coroutine ends.
        auto held = co_await mutex.lock();
        ++m_probe.linesAfterWait;
        co_await bloc::delay(m_clock, 10ms);
        ++m_probe.linesAfterWait;
    }

    bloc::Clock& m_clock;
    Probe& m_probe;
    int m_factor = 2;
};

// How the holder ends while its handler waits.
enum class Ending { destroyed, closed };

class HandlerEndingTest : public ::testing::TestWithParam<Ending>
{
protected:
    // In the destroyed case holder is null afterwards, so tests must not use it past this call.
    void end()
    {
        if (GetParam() == Ending::destroyed)
            holder.reset();
        else
            holder->close();
    }

    bloc::ManualClock clock;
    Probe probe;
    // Declared last so that it is destroyed first, while the clock and probe its handlers refer to
    // still exist.
    std::unique_ptr<Holder> holder = std::make_unique<Holder>(clock, probe);
};

TEST_P(HandlerEndingTest, NoLineAfterTheWaitRunsAndEveryLocalIsDestroyed)
{
    holder->waitThenCount();
    holder->awaitInnerHandler(); // the inner handler waits, its caller waits for it
    holder->awaitTask();
    // One each for countAfter, outer and inner; valueOfTask has no Local.
    EXPECT_EQ(probe.localsAlive, 3);

    end();
    // The locals are checked after this step, so the test does not fix whether they go at the end
    // of the holder or when the wait completes.
    clock.advance(1s); // every awaited operation ends now

    EXPECT_EQ(probe.linesAfterWait, 0);
    EXPECT_EQ(probe.localsAlive, 0);
}

// The ended handler is still queued when the other holder releases its turn. If it resumed, the
// line count would reach 3; if it kept the turn, the mutex would stay locked.
TEST_P(HandlerEndingTest, AHandlerWaitingForATurnPassesItOn)
{
    bloc::AsyncMutex mutex;
    Holder other(clock, probe);
    other.takeTurn(mutex); // holds the turn for 10 ms
    holder->takeTurn(mutex);
    end();
    clock.advance(10ms);

    EXPECT_EQ(probe.linesAfterWait, 2); // the other holder's two lines only
    EXPECT_FALSE(mutex.isLocked());
    EXPECT_EQ(probe.localsAlive, 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, HandlerEndingTest, ::testing::Values(Ending::destroyed, Ending::closed));

TEST(HandlerTest, ValuesComeBackFromAwaitedHandlersAndTasks)
{
    bloc::ManualClock clock;
    Probe probe;
    Holder holder(clock, probe);
    std::vector<int> states;
    QObject context;
    bloc::listen(holder, &context, [&](int state) { states.push_back(state); });

    holder.awaitInnerHandler();
    holder.awaitTask();
    clock.advance(10ms);

    // Both waits end at 10 ms and the results arrive in start order. The three counted lines are
    // one each in inner, outer and valueOfTask.
    EXPECT_EQ(states, (std::vector<int>{14, 6}));
    EXPECT_EQ(probe.linesAfterWait, 3);
    EXPECT_EQ(probe.localsAlive, 0);
}

TEST(HandlerTest, ErrorsAfterAWaitAreReportedWhileTheHolderLives)
{
    bloc::ManualClock clock;
    Probe probe;
    Holder holder(clock, probe);
    std::vector<QString> errors;
    QObject::connect(&holder, &bloc::BlocBase::handlerFailed, [&](const QString& m) { errors.push_back(m); });

    holder.failAfterWait();
    holder.failInInnerHandler();
    clock.advance(10ms);

    EXPECT_EQ(errors, (std::vector<QString>{"Exception: late", "Exception: inner"}));
    EXPECT_EQ(holder.state(), 0);
}

TEST(HandlerTest, APageHandlerStopsWithItsPage)
{
    bloc::ManualClock clock;
    int linesAfterWait = 0;
    auto page = std::make_unique<QObject>();
    // Captures nothing and takes its data as reference parameters, so the coroutine does not
    // depend on the lambda object, only on the clock and counter of the test.
    auto work = [](bloc::Clock& clock, int& lines) -> bloc::Handler<> {
        co_await bloc::delay(clock, 10ms);
        ++lines;
    };
    bloc::spawn(*page, work(clock, linesAfterWait));
    bloc::spawn(*page, work(clock, linesAfterWait));
    clock.advance(10ms);
    EXPECT_EQ(linesAfterWait, 2);

    // Two handlers on one page have both finished by now; this third one is still waiting when the
    // page goes, so the count stays at 2.
    bloc::spawn(*page, work(clock, linesAfterWait));
    page.reset();
    clock.advance(10ms);
    EXPECT_EQ(linesAfterWait, 2);
}

} // namespace
