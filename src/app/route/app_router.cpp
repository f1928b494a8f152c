/*
 * Turns route names into Route objects for the navigator, taking path and transition from the
 * fixed table and the page from a hash of registered builders. A page must be registered before it
 * is opened; its widget is made only when the navigator runs the stored closure.
 */
#include "app/route/app_router.h"

#include "common/errors.h"

#include <algorithm>

namespace app {

const RouteInfo* routes::find(std::string_view name)
{
    const auto* it = std::find_if(kTable.begin(), kTable.end(), [name](const RouteInfo& r) { return r.name == name; });
    return it == kTable.end() ? nullptr : it;
}

void AppRouter::registerPage(std::string_view route, PageBuilder builder)
{
    if (!routes::find(route))
        throw common::ArgumentError("Not a route: " + std::string(route));
    // Registering the same route again replaces its earlier builder.
    m_builders.insert(routes::name(route), std::move(builder));
}

bool AppRouter::hasPage(std::string_view route) const
{
    return m_builders.contains(routes::name(route));
}

Route AppRouter::route(std::string_view name, std::any args) const
{
    const RouteInfo* info = routes::find(name);
    const auto builder = m_builders.constFind(routes::name(name));
    if (!info || builder == m_builders.constEnd())
        throw common::StateError("No page registered for " + std::string(name));
    Route route;
    route.name = routes::name(info->name);
    route.path = routes::name(info->path);
    route.transition = info->transition;
    // the branded flow handles its own keys, Escape included
    route.closesOnEscape = info->name != routes::kTarsel;
    // The closure owns copies of builder and arguments, so a later registration leaves a Route
    // already made unchanged.
    route.build = [build = *builder, args = std::move(args)] { return build(args); };
    return route;
}

void AppRouter::replaceAll(std::string_view name, std::any args)
{
    // The route is resolved first: an unregistered name throws here, before the navigator closes
    // any entry.
    QList<Route> list;
    list.append(route(name, std::move(args)));
    m_navigator.replaceAll(std::move(list));
}

void AppRouter::popUntil(std::initializer_list<std::string_view> names)
{
    QStringList list;
    for (std::string_view name : names)
        list.append(routes::name(name));
    m_navigator.popUntilNamed(list);
}

} // namespace app
