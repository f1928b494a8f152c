/*
 * Reports a mode's missing services in one error at start-up and defers stack changes to the event
 * loop.
 */
#include "app/main/modes/mode_wiring.h"

#include "common/errors.h"

#include <QTimer>

#include <string>

namespace app {

void requireServices(const ServiceLocator& locator, std::string_view mode,
                     std::initializer_list<RequiredService> services)
{
    std::string missing;
    for (const RequiredService& service : services) {
        if (service.isRegistered(locator))
            continue;
        if (!missing.empty())
            missing += ", ";
        missing += service.name;
    }
    if (!missing.empty())
        throw common::StateError("The " + std::string(mode) + " cannot start: these services are not registered: "
                                 + missing);
}

void later(AppRouter& router, std::function<void()> change)
{
    // The navigator is the timer's context object, so a change still waiting when it is destroyed
    // is dropped.
    QTimer::singleShot(0, &router.navigator(), std::move(change));
}

} // namespace app
