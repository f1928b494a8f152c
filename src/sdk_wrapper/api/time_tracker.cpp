/*
 * Records named marks against a start time read at construction and renders them as one line of
 * step times and a total.
 */
#include "sdk_wrapper/api/time_tracker.h"

namespace sdk_wrapper::api {

namespace {

std::chrono::microseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

TimeTracker::TimeTracker(bool disabled, Clock clock) : m_disabled(disabled), m_clock(std::move(clock))
{
    // A disabled tracker never calls its clock, so m_clock may stay empty.
    if (m_disabled)
        return;
    if (!m_clock)
        m_clock = &steadyNow;
    m_started = m_clock();
}

void TimeTracker::track(std::string name)
{
    if (m_disabled)
        return;
    const auto elapsed = m_clock() - m_started;
    // The first mark counts from construction: marks at 120 and 128 μs give deltas of 120 and 8.
    const auto delta = m_lastElapsed ? elapsed - *m_lastElapsed : elapsed;
    m_durations.push_back({std::move(name), elapsed, delta});
    m_lastElapsed = elapsed;
}

std::string TimeTracker::toString() const
{
    if (m_disabled)
        return "disabled";
    if (m_durations.empty())
        return "empty";
    std::string text = "{";
    for (std::size_t i = 0; i < m_durations.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += m_durations[i].name + ": +" + std::to_string(m_durations[i].delta.count()) + " \u03BCs";
    }
    // The total ends at the last mark, not at this call, and drops the fraction: 1999 μs reads 1
    // ms.
    const auto totalMs = m_durations.back().elapsed.count() / 1000;
    return text + "}, total: " + std::to_string(totalMs) + " ms";
}

} // namespace sdk_wrapper::api
