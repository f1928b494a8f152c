/*
 * Checks the text TimeTracker produces when disabled, when no step was tracked, and for two steps
 * timed by a hand-driven clock.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "sdk_wrapper/api/time_tracker.h"

namespace {

using namespace std::chrono_literals;
using sdk_wrapper::api::TimeTracker;

TEST(TimeTrackerTest, DisabledReadsDisabledWhateverWasTracked)
{
    TimeTracker tracker(true);
    tracker.track("serialized");
    tracker.track("done");

    EXPECT_EQ(tracker.toString(), "disabled");
}

TEST(TimeTrackerTest, EnabledWithoutStepsReadsEmpty)
{
    const TimeTracker tracker(false);

    EXPECT_EQ(tracker.toString(), "empty");
}

TEST(TimeTrackerTest, StepsShowTheirDistancesAndTheTotalInWholeMilliseconds)
{
    auto now = 40'000us; // the clock's own origin means nothing
    // The lambda captures now by reference, so each later += moves the tracker's clock.
    TimeTracker tracker(false, [&] { return now; });

    now += 1500us;
    tracker.track("a");
    now += 250us;
    tracker.track("b");

    // The steps sum to 1750 microseconds, and the total is cut to 1 ms, not rounded to 2.
    EXPECT_EQ(tracker.toString(), "{a: +1500 \u03BCs, b: +250 \u03BCs}, total: 1 ms");
}

} // namespace
