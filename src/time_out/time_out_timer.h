#pragma once

#include "bloc/clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace time_out {

inline constexpr std::chrono::seconds kDefaultTimeOut{600};

// One restartable timer: it fires once when its duration has passed since it was started
// or last restarted.
class TimeOutTimer
{
public:
    explicit TimeOutTimer(bloc::Clock& clock);
    ~TimeOutTimer();

    // Throws common::Exception "A timer is already active" while one runs.
    void start(std::function<void()> onTimeout, std::optional<std::chrono::seconds> duration = std::nullopt);
    // Both throw common::Exception "No active timer, call startTimer to create one" when none runs.
    void restart();
    void stop();
    void dispose();
    [[nodiscard]] bool isActive() const { return m_timer != nullptr; }

private:
    bloc::Clock& m_clock;
    std::unique_ptr<bloc::Timer> m_timer;
    std::unique_ptr<bloc::Timer> m_retired;
    std::chrono::milliseconds m_duration{};
    std::function<void()> m_onTimeout;
};

} // namespace time_out
