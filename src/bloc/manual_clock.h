#pragma once

#include "bloc/clock.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace bloc {

// A clock for tests: time stands still until advance() moves it; the timers that fall due
// on the way fire in the order of their deadlines (equal deadlines in start order), each
// at its own moment, so nowUtc() inside a timeout slot reads the deadline.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~ManualClock() override;

    [[nodiscard]] QDateTime nowUtc() const override;
    [[nodiscard]] std::chrono::milliseconds monotonic() const override;
    [[nodiscard]] std::unique_ptr<Timer> createTimer() override;

    void advance(std::chrono::milliseconds step);
    // Moves the wall clock only (a user changing the system time); timers are not affected.
    void setWallClock(const QDateTime& utc);
    // Timers that are running now (the scheduler's pending actions included).
    [[nodiscard]] int activeTimers() const;

    // Runs an action once, `delay` after the moment it is scheduled, on this clock: the
    // form the controls take their timers in (pym_ui::Scheduler). The clock keeps the
    // timers, so an action still pending when the clock ends simply never runs.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;
    [[nodiscard]] Scheduler scheduler();

private:
    class ManualTimer;
    friend class ManualTimer;

    QDateTime m_wallStart;
    std::chrono::milliseconds m_wallOffset{0};
    std::chrono::milliseconds m_now{0};
    quint64 m_sequence = 0;
    std::vector<QPointer<ManualTimer>> m_timers;
    std::vector<std::unique_ptr<Timer>> m_scheduled;
};

} // namespace bloc
