#pragma once

#include "app/locator/service_locator.h"
#include "app/route/app_router.h"

#include <functional>
#include <initializer_list>
#include <string_view>

namespace app {

// A service that a sign-in mode's pages look up while they run, with the name a start-up
// error gives it (the type names the compiler keeps are mangled).
struct RequiredService
{
    std::string_view name;
    bool (*isRegistered)(const ServiceLocator& locator);
};

template <class T>
[[nodiscard]] constexpr RequiredService requiredService(std::string_view name)
{
    return {name, [](const ServiceLocator& locator) { return locator.isRegistered<T>(); }};
}

// Checked once, when a mode registers its pages: a registration that is missing stops the
// start-up there, rather than leaving a page whose buttons quietly do nothing. Throws
// common::StateError naming the mode and every missing service.
void requireServices(const ServiceLocator& locator, std::string_view mode,
                     std::initializer_list<RequiredService> services);

// Runs a stack change from the event loop: the page or holder that asks for it may be one
// that the change deletes, and must have returned from its handler first.
void later(AppRouter& router, std::function<void()> change);

} // namespace app
