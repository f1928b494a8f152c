/*
 * Turns the two streams of the SDK listener into events, and each event into the matching state.
 * Both subscriptions only add events; onEvent alone emits.
 */
#include "network_connectivity_handler/network_connectivity_bloc.h"

#include "sdk_handler/corvane_api.h"

namespace network_connectivity_handler {

NetworkConnectivityBloc::NetworkConnectivityBloc(sdk_handler::CorvaneApi* api, QObject* parent)
    : Bloc(NetworkConnectivityState{NetworkConnectivityInitial{}}, parent)
{
    if (api)
        api->addListener(m_listener);
    // Only a false value counts: it returns the state to initial, while a login leaves the
    // connection state as it was.
    m_listener.userLoggedInStream().subscribe(this, [this](bool loggedIn) {
        if (!loggedIn)
            add(HideNetworkConnectivityStatusEvent{});
    });
    m_listener.networkConnectivityStream().subscribe(this, [this](bool connected) {
        if (connected)
            add(NotifyNetworkConnectedEvent{});
        else
            add(NotifyNetworkDisconnectedEvent{});
    });
}

NetworkConnectivityBloc::~NetworkConnectivityBloc() = default; // the listener leaves the api by itself

void NetworkConnectivityBloc::onEvent(NetworkConnectivityEvent event)
{
    // The last branch takes the hide event, and would also take an event type newly added to the
    // variant without its own branch.
    if (std::holds_alternative<NotifyNetworkConnectedEvent>(event))
        emit_({NetworkConnected{}});
    else if (std::holds_alternative<NotifyNetworkDisconnectedEvent>(event))
        emit_({NetworkDisconnected{}});
    else
        emit_({NetworkConnectivityInitial{}});
}

} // namespace network_connectivity_handler
