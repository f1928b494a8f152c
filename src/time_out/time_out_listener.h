#pragma once

#include "time_out/time_out_bloc.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace time_out {

// Restarts the running time-out on input and calls the root's time-out action when it runs
// out. Pointer presses count anywhere in the application (seen before any control handles
// them, and passed on); key events count only when no control below the root consumed
// them, that is when they travel up to `root`.
class TimeOutListener final : public QObject
{
    Q_OBJECT

public:
    TimeOutListener(TimeOutBloc& bloc, QWidget& root, std::function<void()> onTimeout);
    ~TimeOutListener() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restartIfActive();

    QPointer<TimeOutBloc> m_bloc;
    QWidget& m_root;
    std::function<void()> m_onTimeout;
};

} // namespace time_out
