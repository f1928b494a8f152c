/*
 * Drives the countdown from a one-second timer: start() resets the count, and tick() lowers it or
 * ends the run.
 */
#include "jov/ui/custom_countdown.h"

namespace jov {

using namespace std::chrono_literals;

CustomCountdown::CustomCountdown(bloc::Clock& clock, int seconds, QObject* parent)
    : QObject(parent)
    , m_timer(clock.createTimer())
    , m_seconds(seconds)
    , m_currentSeconds(seconds)
{
    connect(m_timer.get(), &bloc::Timer::timeout, this, &CustomCountdown::tick);
}

void CustomCountdown::start()
{
    // Calling start() again restarts from the full count.
    m_timer->stop();
    m_currentSeconds = m_seconds;
    if (m_currentSeconds < 1) {
        emit ended();
        return;
    }
    m_timer->start(1s, true);
}

void CustomCountdown::stop()
{
    m_timer->stop();
}

void CustomCountdown::tick()
{
    // From 2, the ticks report 1, then 0, and the third emits ended(); the starting value is never
    // signalled.
    if (m_currentSeconds > 0) {
        --m_currentSeconds;
        emit changed(m_currentSeconds);
        return;
    }
    m_timer->stop();
    emit ended();
}

} // namespace jov
