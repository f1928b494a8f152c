/*
 * Watches the whole application's events for user input and adds RestartTimer to the bloc while
 * the time-out is active; in the other direction it answers the bloc's TimeoutReached state by
 * running the callback.
 */
#include "time_out/time_out_listener.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace time_out {

TimeOutListener::TimeOutListener(TimeOutBloc& bloc, QWidget& root, std::function<void()> onTimeout)
    : QObject(&root), m_bloc(&bloc), m_root(root), m_onTimeout(std::move(onTimeout))
{
    qApp->installEventFilter(this);
    bloc::listen(bloc, this, [this](const TimeOutState& state) {
        if (std::holds_alternative<TimeoutReached>(state.value) && m_onTimeout)
            m_onTimeout();
    });
}

TimeOutListener::~TimeOutListener()
{
    qApp->removeEventFilter(this);
}

void TimeOutListener::restartIfActive()
{
    // The pointer is null once the bloc is deleted. While a transaction pauses the time-out the
    // state is inactive, so input does not restart it.
    if (m_bloc && m_bloc->isActive())
        m_bloc->add(RestartTimer{});
}

bool TimeOutListener::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // a press seen again while it travels up to a parent restarts once more: harmless
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && watched->isWidgetType())
            restartIfActive();
        break;
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        if (watched->isWidgetType())
            restartIfActive();
        break;
    // Press and release travel up separately: a control that takes only the press still lets the
    // release restart the time-out.
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (watched == &m_root)
            restartIfActive();
        break;
    default:
        break;
    }
    return false; // input always goes on to the controls
}

} // namespace time_out
