#pragma once

#include <QObject>

#include <memory>

#include "bloc/clock.h"

namespace jov {

// Counts whole seconds down to 0, one step a second, and ends one second after
// showing 0: a countdown of n seconds ends n + 1 seconds after it starts; one of 0 or
// less ends at once and runs no timer. Stopping it ends nothing.
class CustomCountdown : public QObject
{
    Q_OBJECT

public:
    CustomCountdown(bloc::Clock& clock, int seconds, QObject* parent = nullptr);

    void start();
    void stop(); // cancels without ending
    int remaining() const { return std::max(m_currentSeconds, 0); }
    bool running() const { return m_timer->isActive(); }

signals:
    void changed(int remaining);
    void ended();

private:
    void tick();

    std::unique_ptr<bloc::Timer> m_timer;
    int m_seconds;
    int m_currentSeconds;
};

} // namespace jov
