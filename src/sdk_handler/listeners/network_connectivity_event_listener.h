#pragma once

#include "sdk_handler/event_listener.h"
#include "sdk_handler/event_stream.h"
#include "sdk_wrapper/fb_generated/enumerations_generated.h"

namespace sdk_handler {

// The SDK's connection state as online/offline, and "nobody is logged in" on each login prompt.
class NetworkConnectivityEventListener final : public EventListener
{
public:
    NetworkConnectivityEventListener();

    void onEventReceived(const sdk_wrapper::fb_generated::EventT& event) override;

    // Connection states 0, 1, 3 and 4 are online; every other state is offline.
    static bool isOnline(sdk_wrapper::fb_generated::ConnectionState state) noexcept;

    // One value per connection event, also when it did not change.
    EventStream<bool>& networkConnectivityStream() noexcept { return m_connectivity; }
    // false on every login prompt; nothing adds true.
    EventStream<bool>& userLoggedInStream() noexcept { return m_userLoggedIn; }

private:
    EventStream<bool> m_connectivity;
    EventStream<bool> m_userLoggedIn;
};

} // namespace sdk_handler
