/*
 * Simulated time that stands still until advance() moves it, so timeouts run on the caller's stack
 * without real waiting. A timer's start() turns its interval into a deadline on m_now, and
 * advance() emits the due timeouts in deadline order. Timers join m_timers in createTimer() and
 * erase themselves when destroyed, so they must go before the clock they refer to.
 */
#include "bloc/manual_clock.h"

#include <algorithm>

namespace bloc {

class ManualClock::ManualTimer final : public Timer
{
public:
    explicit ManualTimer(ManualClock& clock)
        : m_clock(clock)
    {
    }

    ~ManualTimer() override
    {
        auto& timers = m_clock.m_timers;
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }

    void start(std::chrono::milliseconds interval, bool repeating) override
    {
        m_interval = std::max(interval, std::chrono::milliseconds(0));
        m_repeating = repeating;
        m_deadline = m_clock.m_now + m_interval;
        // Renewed on every start, so timers due at the same moment fire in the order they were
        // last armed.
        m_order = ++m_clock.m_sequence;
        m_active = true;
    }

    void stop() override { m_active = false; }
    [[nodiscard]] bool isActive() const override { return m_active; }

    ManualClock& m_clock;
    std::chrono::milliseconds m_interval{0};
    std::chrono::milliseconds m_deadline{0};
    quint64 m_order = 0;
    bool m_repeating = false;
    bool m_active = false;
};

ManualClock::ManualClock(QDateTime start)
    : m_wallStart(std::move(start))
{
}

ManualClock::~ManualClock()
{
    // Scheduled timers belong to the clock and go first: each erases itself from m_timers, where
    // the assertion expects no live timer.
    m_scheduled.clear();
    Q_ASSERT_X(std::none_of(m_timers.begin(), m_timers.end(), [](const auto& t) { return !t.isNull(); }),
               "ManualClock", "timers must not outlive their clock");
}

QDateTime ManualClock::nowUtc() const
{
    return m_wallStart.addMSecs((m_now + m_wallOffset).count());
}

std::chrono::milliseconds ManualClock::monotonic() const
{
    return m_now;
}

std::unique_ptr<Timer> ManualClock::createTimer()
{
    auto timer = std::make_unique<ManualTimer>(*this);
    m_timers.emplace_back(timer.get());
    return timer;
}

void ManualClock::advance(std::chrono::milliseconds step)
{
    const auto target = m_now + std::max(step, std::chrono::milliseconds(0));
    for (;;) {
        // A slot may start, stop or delete timers, so the due one is searched afresh each time.
        ManualTimer* due = nullptr;
        for (const auto& timer : m_timers) {
            if (!timer || !timer->m_active || timer->m_deadline > target)
                continue;
            if (!due || timer->m_deadline < due->m_deadline
                || (timer->m_deadline == due->m_deadline && timer->m_order < due->m_order))
                due = timer;
        }
        if (!due)
            break;
        m_now = std::max(m_now, due->m_deadline);
        // Re-armed before the signal, so a stop() or start() in a slot has the last word. A 10 ms
        // repeating timer under advance(25) fires at 10 and 20 and is left due at 30. A zero
        // interval fires once and ends, as its deadline would never pass the target.
        if (due->m_repeating && due->m_interval.count() > 0) {
            due->m_deadline += due->m_interval;
            due->m_order = ++m_sequence;
        } else {
            due->m_active = false;
        }
        emit due->timeout();
    }
    m_now = target;
}

void ManualClock::setWallClock(const QDateTime& utc)
{
    // With m_now at 5 s, a wall time one hour past the start gives an offset of 3595 s; deadlines
    // and monotonic() stay untouched.
    m_wallOffset = std::chrono::milliseconds(m_wallStart.msecsTo(utc)) - m_now;
}

int ManualClock::activeTimers() const
{
    return static_cast<int>(std::count_if(m_timers.begin(), m_timers.end(),
                                          [](const auto& t) { return t && t->m_active; }));
}

ManualClock::Scheduler ManualClock::scheduler()
{
    // Captures the bare clock pointer, so the callable must not be used after the clock is gone.
    return [this](std::chrono::milliseconds delay, std::function<void()> action) {
        // timers that have fired are done; never removed while one of them is firing
        std::erase_if(m_scheduled, [](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
        auto timer = createTimer();
        QObject::connect(timer.get(), &Timer::timeout, timer.get(), [action = std::move(action)] { action(); });
        timer->start(delay);
        m_scheduled.push_back(std::move(timer));
    };
}

} // namespace bloc
