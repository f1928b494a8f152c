#include "network_connectivity_handler/network_connectivity_handler.h"

#include <QPointer>

namespace network_connectivity_handler {

NetworkConnectivityHandler::NetworkConnectivityHandler(NetworkConnectivityBloc& bloc, Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks))
{
    bloc::listen(bloc, this, [this](const NetworkConnectivityState& state) { onState(state); });
}

void NetworkConnectivityHandler::onState(const NetworkConnectivityState& state)
{
    const bool disconnected = std::holds_alternative<NetworkDisconnected>(state.value);
    const bool loggingIn = m_hooks.isUserLoggedIn();
    if (loggingIn && disconnected && !m_popupOpen) {
        m_popupOpen = true;
        QPointer<NetworkConnectivityHandler> self(this);
        m_hooks.showPopup([self] {
            if (self)
                self->m_popupOpen = false;
        });
    }
    m_hooks.showDisconnectedView(!loggingIn && disconnected && m_hooks.isDashboardOpen());
}

} // namespace network_connectivity_handler
