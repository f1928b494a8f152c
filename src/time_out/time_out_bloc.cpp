/*
 * Turns sign-in, input and transaction events into runs of one timer and reports start, stop and
 * expiry as states. Whether a user is signed in is kept apart from whether the timer runs: a
 * transaction stops the timer but keeps the sign-in, so that the transaction's end, or a fallback
 * timer if no end arrives, can start it again.
 */
#include "time_out/time_out_bloc.h"

#include "common/overloaded.h"

#include "common/errors.h"

#include <QLoggingCategory>

namespace time_out {
namespace {
Q_LOGGING_CATEGORY(lcTimeOutBloc, "corvane.timeout", QtInfoMsg)
} // namespace

TimeOutBloc::TimeOutBloc(bloc::Clock& clock, QObject* parent)
    : Bloc(TimeOutState{TimerInactive{}}, parent), m_clock(clock), m_timer(clock), m_transactionPause(clock.createTimer())
{
    connect(m_transactionPause.get(), &bloc::Timer::timeout, this, [this] {
        // Skipped after a logout, and when a StartTimer during the pause has already set the
        // time-out running.
        if (m_signedIn && !m_timer.isActive())
            startTimer(std::nullopt);
    });
}

TimeOutBloc::~TimeOutBloc()
{
    m_timer.dispose();
}

void TimeOutBloc::onEvent(TimeOutEvent event)
{
    std::visit(common::Overloaded{
                   [this](const StartTimer& start) {
                       m_signedIn = true;
                       startTimer(start.duration);
                   },
                   [this](const StopTimer&) {
                       m_signedIn = false;
                       m_transactionPause->stop();
                       stopTimer();
                   },
                   [this](const StopTimerIfActive&) {
                       // a signed-in screen closing: also while a transaction pauses the timer
                       m_signedIn = false;
                       m_transactionPause->stop();
                       if (isActive())
                           add(StopTimer{});
                   },
                   [this](const RestartTimer&) {
                       try {
                           m_timer.restart();
                       } catch (const common::Exception& error) {
                           qCDebug(lcTimeOutBloc) << "RestartTimer:" << error.message().c_str();
                       }
                   },
                   [this](const NotifyTimeoutReached&) { emit_({TimeoutReached{}}); },
               },
               event);
}

void TimeOutBloc::startTimer(std::optional<std::chrono::seconds> duration)
{
    // start() throws if a timer is already active: a StartTimer with 300 s during a 600 s run
    // changes nothing and emits no state.
    try {
        m_timer.start(
            [this] {
                // StopTimer goes first: it retires the expired timer, so that a later start
                // succeeds, and its TimerInactive must not replace TimeoutReached as the last
                // state.
                add(StopTimer{});
                add(NotifyTimeoutReached{});
            },
            duration);
    } catch (const common::Exception& error) {
        // a running timer keeps running unchanged
        qCDebug(lcTimeOutBloc) << "StartTimer:" << error.message().c_str();
        return;
    }
    emit_({TimerActive{}});
}

void TimeOutBloc::stopTimer()
{
    // Emitted even when no timer runs and stop() throws. m_signedIn is left alone here, which the
    // transaction pause relies on.
    emit_({TimerInactive{}});
    try {
        m_timer.stop();
    } catch (const common::Exception& error) {
        qCDebug(lcTimeOutBloc) << "StopTimer:" << error.message().c_str();
    }
}

void TimeOutBloc::onDisplayConfirmationRequest(bool hasTransactionText, std::chrono::seconds transactionTimeout)
{
    if (!hasTransactionText || isClosed())
        return;
    // no time-out while the user reads a transaction; the sign-in stays
    if (m_signedIn) {
        stopTimer();
        // A 120 s transaction gives 120 + 600 = 720 s; a negative time-out counts as 0 and gives
        // 600 s.
        m_transactionPause->start(std::max(transactionTimeout, std::chrono::seconds{0}) + kTransactionPauseLimit);
    }
}

void TimeOutBloc::onTransactionEnded()
{
    if (isClosed())
        return;
    // Ends the fallback first. If the time-out was never paused, startTimer below leaves its
    // current run unchanged.
    m_transactionPause->stop();
    // nobody signed in (the transaction ended after a logout): nothing to time out
    if (m_signedIn)
        startTimer(std::nullopt);
}

} // namespace time_out
