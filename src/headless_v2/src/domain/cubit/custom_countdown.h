#pragma once

#include "bloc/clock.h"
#include "headless_v2/src/domain/field_rules.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace headless_v2 {

// The countdown of the one-time-code field: whole seconds on a 1 s periodic timer of
// the given clock. The shown count runs from `seconds` to 0 and the end comes one
// second after 0 was shown; a countdown of 0 or less ends at once.
class CustomCountdown : public QObject
{
public:
    CustomCountdown(bloc::Clock& clock, std::int64_t seconds, std::function<void(std::int64_t)> onTick,
                    std::function<void()> onEnd, std::string label, QObject* parent = nullptr);
    ~CustomCountdown() override;

    // Stops counting; no tick and no end follow.
    void stop();
    [[nodiscard]] std::int64_t remaining() const { return m_countdown.remaining(); }
    [[nodiscard]] bool running() const { return m_timer && m_timer->isActive(); }

private:
    field_rules::Countdown m_countdown;
    std::function<void(std::int64_t)> m_onTick;
    std::unique_ptr<bloc::Timer> m_timer;
    std::string m_label;
};

} // namespace headless_v2
