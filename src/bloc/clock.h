#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <memory>

namespace bloc {

// A one-shot or repeating timer made by a Clock. timeout() is a plain Qt signal, so
// holders connect to it, or await bloc::delay().
class Timer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // (Re)starts the timer; a running timer starts over with the new interval.
    virtual void start(std::chrono::milliseconds interval, bool repeating = false) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;

signals:
    void timeout();
};

// Time for state holders: the wall clock, a monotonic clock and timers. Injected
// everywhere, so tests drive every time rule with ManualClock instead of waiting.
class Clock
{
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual QDateTime nowUtc() const = 0;
    // Time since an arbitrary start; never goes back.
    [[nodiscard]] virtual std::chrono::milliseconds monotonic() const = 0;
    // The timer belongs to the caller; it fires on the thread that made it.
    [[nodiscard]] virtual std::unique_ptr<Timer> createTimer() = 0;
};

// The real clock: QDateTime, QElapsedTimer and QTimer.
class SystemClock final : public Clock
{
public:
    SystemClock();
    ~SystemClock() override;

    [[nodiscard]] QDateTime nowUtc() const override;
    [[nodiscard]] std::chrono::milliseconds monotonic() const override;
    [[nodiscard]] std::unique_ptr<Timer> createTimer() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Ends a timer that may be the sender of the slot on the stack (a timer whose own timeout
// ends it): stopped now, freed once control is back in the event loop, or with `keeper` at
// the latest. Deleting it at once would free the sender while its signal is running.
void retire(std::unique_ptr<Timer> timer, QObject& keeper);

// Completes after the interval on the given clock. The caller must keep the clock alive
// until then (clocks live for the whole run, or the whole test).
[[nodiscard]] QCoro::Task<void> delay(Clock& clock, std::chrono::milliseconds interval);

} // namespace bloc
