#include "headless_v2/src/domain/cubit/custom_countdown.h"

#include <QDebug>

#include <QLoggingCategory>

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.headless_v2.debug=true")
Q_LOGGING_CATEGORY(lcForms, "corvane.headless_v2", QtInfoMsg)
} // namespace

namespace headless_v2 {

CustomCountdown::CustomCountdown(bloc::Clock& clock, std::int64_t seconds, std::function<void(std::int64_t)> onTick,
                                 std::function<void()> onEnd, std::string label, QObject* parent)
    : QObject(parent)
    , m_countdown(seconds, std::move(onEnd))
    , m_onTick(std::move(onTick))
    , m_timer(clock.createTimer())
    , m_label(std::move(label))
{
    connect(m_timer.get(), &bloc::Timer::timeout, this, [this] {
        // The timer stops before the end is announced, and nothing here runs after a callback:
        // the end's receiver may redraw the field and retire this countdown.
        if (!m_countdown.running() || m_countdown.remaining() == 0)
            m_timer->stop();
        if (m_countdown.tick() && m_onTick)
            m_onTick(m_countdown.remaining());
    });
    m_countdown.start();
    if (m_countdown.running())
        m_timer->start(std::chrono::seconds(1), true);
}

void CustomCountdown::stop()
{
    if (m_timer)
        m_timer->stop();
}

CustomCountdown::~CustomCountdown()
{
    qCDebug(lcForms).noquote() << "Disposing " << m_label.c_str() << "Timer";
    if (m_timer)
        m_timer->stop();
}

} // namespace headless_v2
