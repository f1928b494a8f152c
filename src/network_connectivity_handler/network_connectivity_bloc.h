#pragma once

#include "bloc/bloc.h"
#include "sdk_handler/listeners/network_connectivity_event_listener.h"

#include <variant>

namespace sdk_handler {
class CorvaneApi;
}

namespace network_connectivity_handler {

struct NotifyNetworkConnectedEvent
{
};
struct NotifyNetworkDisconnectedEvent
{
};
struct HideNetworkConnectivityStatusEvent
{
};
using NetworkConnectivityEvent =
    std::variant<NotifyNetworkConnectedEvent, NotifyNetworkDisconnectedEvent, HideNetworkConnectivityStatusEvent>;

struct NetworkConnectivityInitial
{
};
struct NetworkConnected
{
};
struct NetworkDisconnected
{
};
// Plain states: every event emits, also the same state twice in a row.
struct NetworkConnectivityState
{
    std::variant<NetworkConnectivityInitial, NetworkConnected, NetworkDisconnected> value;
};

// The server connection as the SDK reports it; a login prompt hides what was shown.
class NetworkConnectivityBloc final : public bloc::Bloc<NetworkConnectivityEvent, NetworkConnectivityState>
{
    Q_OBJECT

public:
    // Registers its own listener on `api` (none in tests, which feed listener() directly).
    explicit NetworkConnectivityBloc(sdk_handler::CorvaneApi* api, QObject* parent = nullptr);
    ~NetworkConnectivityBloc() override;

    sdk_handler::NetworkConnectivityEventListener& listener() { return m_listener; }
    [[nodiscard]] bool isDisconnected() const { return std::holds_alternative<NetworkDisconnected>(state().value); }

protected:
    void onEvent(NetworkConnectivityEvent event) override;

private:
    sdk_handler::NetworkConnectivityEventListener m_listener;
};

} // namespace network_connectivity_handler
