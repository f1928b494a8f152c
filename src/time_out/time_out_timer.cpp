#include "time_out/time_out_timer.h"

#include "common/errors.h"

#include <QLoggingCategory>

namespace time_out {
namespace {
Q_LOGGING_CATEGORY(lcTimeOut, "corvane.timeout", QtInfoMsg)
const char* const kNoTimer = "No active timer, call startTimer to create one";
} // namespace

TimeOutTimer::TimeOutTimer(bloc::Clock& clock) : m_clock(clock) {}

TimeOutTimer::~TimeOutTimer() = default;

void TimeOutTimer::start(std::function<void()> onTimeout, std::optional<std::chrono::seconds> duration)
{
    if (m_timer)
        throw common::Exception("A timer is already active");
    m_duration = duration.value_or(kDefaultTimeOut);
    m_onTimeout = std::move(onTimeout);
    m_timer = m_clock.createTimer();
    QObject::connect(m_timer.get(), &bloc::Timer::timeout, m_timer.get(), [this] {
        qCDebug(lcTimeOut) << "[TimeOutTimer] Timed out!";
        // the callback usually stops this timer: keep the callback alive while it runs
        const auto callback = m_onTimeout;
        if (callback)
            callback();
    });
    m_timer->start(m_duration);
    qCDebug(lcTimeOut) << "[TimeOutTimer] New timer started";
}

void TimeOutTimer::restart()
{
    if (!m_timer)
        throw common::Exception(kNoTimer);
    m_timer->start(m_duration);
    qCDebug(lcTimeOut) << "[TimeOutTimer] Timer restarted";
}

void TimeOutTimer::stop()
{
    if (!m_timer)
        throw common::Exception(kNoTimer);
    m_timer->stop();
    // the timer may be the sender of the signal that led here: it is deleted at the next
    // stop or with this object, never while it emits
    m_retired = std::move(m_timer);
    qCDebug(lcTimeOut) << "[TimeOutTimer] Timer stopped";
}

void TimeOutTimer::dispose()
{
    if (m_timer)
        stop();
}

} // namespace time_out
