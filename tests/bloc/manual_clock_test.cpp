#include "bloc/manual_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ManualClockTest, TimersFireInDeadlineOrderEachAtItsOwnMoment)
{
    bloc::ManualClock clock;
    const QDateTime start = clock.nowUtc();
    std::vector<std::pair<std::string, qint64>> fired;
    auto late = clock.createTimer();
    auto early = clock.createTimer();
    auto tie = clock.createTimer();
    QObject::connect(late.get(), &bloc::Timer::timeout, [&] { fired.emplace_back("late", start.msecsTo(clock.nowUtc())); });
    QObject::connect(early.get(), &bloc::Timer::timeout, [&] { fired.emplace_back("early", clock.monotonic().count()); });
    QObject::connect(tie.get(), &bloc::Timer::timeout, [&] { fired.emplace_back("tie", clock.monotonic().count()); });

    late->start(300ms);
    early->start(100ms);
    tie->start(300ms); // same deadline as late, started after it

    clock.advance(299ms);
    EXPECT_EQ(fired.size(), 1u);
    clock.advance(1ms);

    const std::vector<std::pair<std::string, qint64>> expected{{"early", 100}, {"late", 300}, {"tie", 300}};
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(late->isActive());
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(ManualClockTest, RepeatingTimerFiresOncePerIntervalWithinOneAdvance)
{
    bloc::ManualClock clock;
    auto timer = clock.createTimer();
    int ticks = 0;
    QObject::connect(timer.get(), &bloc::Timer::timeout, [&] { ++ticks; });

    timer->start(1000ms, true);
    clock.advance(3500ms);
    EXPECT_EQ(ticks, 3);
    timer->stop();
    clock.advance(10s);
    EXPECT_EQ(ticks, 3);
}

TEST(ManualClockTest, RestartingOrDeletingATimerInsideASlotIsSafe)
{
    bloc::ManualClock clock;
    auto restarted = clock.createTimer();
    auto victim = clock.createTimer();
    int restarts = 0;
    int victimCalls = 0;
    QObject::connect(restarted.get(), &bloc::Timer::timeout, [&] {
        if (++restarts < 3)
            restarted->start(100ms); // counts from the moment it fired
        victim.reset();
    });
    QObject::connect(victim.get(), &bloc::Timer::timeout, [&] { ++victimCalls; });

    restarted->start(100ms);
    victim->start(150ms);
    clock.advance(1s);

    EXPECT_EQ(restarts, 3);
    EXPECT_EQ(victimCalls, 0);
}

TEST(ManualClockTest, WallClockCanJumpWithoutMovingTimers)
{
    bloc::ManualClock clock;
    auto timer = clock.createTimer();
    timer->start(100ms);
    const QDateTime later = clock.nowUtc().addDays(2);
    clock.setWallClock(later);

    EXPECT_EQ(clock.nowUtc(), later);
    EXPECT_EQ(clock.monotonic(), 0ms);
    EXPECT_TRUE(timer->isActive());
    clock.advance(50ms);
    EXPECT_EQ(clock.nowUtc(), later.addMSecs(50));
}

} // namespace

TEST(ManualClockTest, ScheduledActionsRunOnceAtTheirMomentAndMayScheduleMore)
{
    std::vector<std::pair<std::string, qint64>> ran;
    {
        bloc::ManualClock clock;
        const auto schedule = clock.scheduler();
        schedule(200ms, [&] {
            ran.emplace_back("first", clock.monotonic().count());
            schedule(50ms, [&] { ran.emplace_back("chained", clock.monotonic().count()); });
        });
        schedule(1000ms, [&] { ran.emplace_back("never", clock.monotonic().count()); });
        EXPECT_EQ(clock.activeTimers(), 2);

        clock.advance(300ms);
        clock.advance(300ms);

        const std::vector<std::pair<std::string, qint64>> expected{{"first", 200}, {"chained", 250}};
        EXPECT_EQ(ran, expected);
        EXPECT_EQ(clock.activeTimers(), 1) << "the last one still waits";
    }
    EXPECT_EQ(ran.size(), 2u) << "an action still pending when its clock ends never runs";
}
