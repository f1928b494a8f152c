/*
 * Turns connection events into an online flag and login prompts into a logged-out signal, each on
 * its own stream. Neither stream keeps its last value, so a late subscriber learns nothing until
 * the next event.
 */
#include "sdk_handler/listeners/network_connectivity_event_listener.h"

#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"
#include "sdk_wrapper/fb_generated/enum_info.h"

namespace sdk_handler {

namespace fb = sdk_wrapper::fb_generated;

NetworkConnectivityEventListener::NetworkConnectivityEventListener()
    : EventListener({typeid(fb::ServerConnectionEventT), typeid(fb::StartLoginEventT)})
{
}

bool NetworkConnectivityEventListener::isOnline(fb::ConnectionState state) noexcept
{
    // The default makes an unlisted number, such as 2, count as offline.
    switch (fb::enumValue(state)) {
    case 0:
    case 1:
    case 3:
    case 4:
        return true;
    default:
        return false;
    }
}

void NetworkConnectivityEventListener::onEventReceived(const fb::EventT& event)
{
    if (const auto* connection = dynamic_cast<const fb::ServerConnectionEventT*>(&event))
        m_connectivity.add(isOnline(connection->connectionStatus));
    else if (dynamic_cast<const fb::StartLoginEventT*>(&event))
        m_userLoggedIn.add(false);
}

} // namespace sdk_handler
