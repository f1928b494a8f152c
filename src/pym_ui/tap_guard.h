#pragma once

#include "pym_ui/scale.h"

#include <chrono>
#include <memory>

namespace pym_ui {

// The one-second guard of the kit's primary and outline buttons: the first tap passes,
// further taps are ignored (not queued) until the second has passed. The guard outlives
// nothing: a timer that ends after its button has gone does nothing.
class TapGuard
{
public:
    static constexpr std::chrono::milliseconds kCooldown{1000};

    explicit TapGuard(QObject* owner) : m_scheduler(timerScheduler(owner)) {}

    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    [[nodiscard]] bool isReady() const { return *m_ready; }

    // True when the tap may run its action; the guard is then closed for kCooldown.
    bool pass()
    {
        if (!*m_ready)
            return false;
        *m_ready = false;
        std::weak_ptr<bool> ready = m_ready;
        m_scheduler(kCooldown, [ready] {
            if (const auto flag = ready.lock())
                *flag = true;
        });
        return true;
    }

private:
    std::shared_ptr<bool> m_ready = std::make_shared<bool>(true);
    Scheduler m_scheduler;
};

} // namespace pym_ui
