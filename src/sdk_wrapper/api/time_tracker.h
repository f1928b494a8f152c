#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sdk_wrapper::api {

// Times the steps of one start or one send. A disabled tracker records nothing and reads
// "disabled"; otherwise the text form lists each step with its distance from the one
// before, e.g. "{created: +120 μs, initialized: +8 μs}, total: 0 ms".
class TimeTracker
{
public:
    // A monotonic clock; the tests pass one they move by hand.
    using Clock = std::function<std::chrono::microseconds()>;

    explicit TimeTracker(bool disabled, Clock clock = {});

    void track(std::string name);
    std::string toString() const;

private:
    struct TrackedEvent
    {
        std::string name;
        std::chrono::microseconds elapsed;
        std::chrono::microseconds delta;
    };

    bool m_disabled;
    Clock m_clock;
    std::chrono::microseconds m_started{0};
    std::vector<TrackedEvent> m_durations;
    std::optional<std::chrono::microseconds> m_lastElapsed;
};

} // namespace sdk_wrapper::api
