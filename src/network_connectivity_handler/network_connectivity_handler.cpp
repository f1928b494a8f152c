/*
 * Chooses between a popup and a standing view from the last connection state and the host's page
 * stack. The flags kept between calls stop an unreachable answer and the disconnection event for
 * the same outage from both raising a popup, whichever comes first.
 */
#include "network_connectivity_handler/network_connectivity_handler.h"

#include <QPointer>

namespace network_connectivity_handler {

NetworkConnectivityHandler::NetworkConnectivityHandler(NetworkConnectivityBloc& bloc, Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks))
{
    bloc::listen(bloc, this, [this](const NetworkConnectivityState& state) { onState(state); });
}

void NetworkConnectivityHandler::reportNotReachable()
{
    if (m_popupOpen || m_eventShown)
        return; // the user has been told of this outage
    m_reportedAhead = true;
    showPopup();
}

void NetworkConnectivityHandler::onState(const NetworkConnectivityState& state)
{
    const bool disconnected = std::holds_alternative<NetworkDisconnected>(state.value);
    m_disconnected = disconnected;
    if (!disconnected) {
        m_eventShown = false; // connected again, or a new login: the outage is over
        m_reportedAhead = false;
    }
    const bool loggingIn = m_hooks.isUserLoggedIn();
    if (loggingIn && disconnected) {
        // Swallows one event only; a further disconnection event raises the popup again if none is
        // open.
        if (m_reportedAhead) {
            m_reportedAhead = false; // the SDK's own report of the outage an answer already told
        } else if (!m_popupOpen) {
            m_eventShown = true;
            showPopup();
        }
    }
    showViewWhereItBelongs();
}

void NetworkConnectivityHandler::pagesChanged()
{
    showViewWhereItBelongs();
}

void NetworkConnectivityHandler::showViewWhereItBelongs()
{
    m_hooks.showDisconnectedView(!m_hooks.isUserLoggedIn() && m_disconnected && m_hooks.isDashboardOpen());
}

void NetworkConnectivityHandler::showPopup()
{
    // Set before the hook runs, so that a host calling `closed` at once still leaves the flag
    // false.
    m_popupOpen = true;
    // The host may keep the callback longer than this object lives; the guarded pointer then makes
    // it do nothing.
    QPointer<NetworkConnectivityHandler> self(this);
    m_hooks.showPopup([self] {
        if (self)
            self->m_popupOpen = false;
    });
}

} // namespace network_connectivity_handler
