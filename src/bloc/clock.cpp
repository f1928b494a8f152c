#include "bloc/clock.h"

#include <coroutine>
#include <QElapsedTimer>
#include <QTimer>

namespace bloc {

namespace {

class QtTimer final : public Timer
{
public:
    QtTimer()
    {
        connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
    }

    void start(std::chrono::milliseconds interval, bool repeating) override
    {
        m_timer.setSingleShot(!repeating);
        m_timer.start(interval);
    }

    void stop() override { m_timer.stop(); }
    [[nodiscard]] bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

// Resumes the coroutine directly from the timeout signal (QCoro's signal awaiter resumes
// through the event loop), so a manual clock's advance() runs the continuation in place.
struct TimeoutAwaiter
{
    Timer* timer;
    QMetaObject::Connection connection;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        connection = QObject::connect(timer, &Timer::timeout, timer, [this, handle] {
            QObject::disconnect(connection);
            handle.resume();
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

struct SystemClock::Private
{
    QElapsedTimer elapsed;
};

SystemClock::SystemClock()
    : d(std::make_unique<Private>())
{
    d->elapsed.start();
}

SystemClock::~SystemClock() = default;

QDateTime SystemClock::nowUtc() const
{
    return QDateTime::currentDateTimeUtc();
}

std::chrono::milliseconds SystemClock::monotonic() const
{
    return std::chrono::milliseconds(d->elapsed.elapsed());
}

std::unique_ptr<Timer> SystemClock::createTimer()
{
    return std::make_unique<QtTimer>();
}

QCoro::Task<void> delay(Clock& clock, std::chrono::milliseconds interval)
{
    const std::unique_ptr<Timer> timer = clock.createTimer();
    timer->start(interval);
    // a named awaiter: GCC 12 destroys a braced temporary of a co_await expression twice
    TimeoutAwaiter awaiter{timer.get()};
    co_await awaiter;
}

void retire(std::unique_ptr<Timer> timer, QObject& keeper)
{
    if (!timer)
        return;
    timer->stop();
    Timer* retired = timer.release();
    retired->setParent(&keeper);
    retired->deleteLater();
}

} // namespace bloc
