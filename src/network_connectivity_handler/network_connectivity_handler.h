#pragma once

#include "network_connectivity_handler/network_connectivity_bloc.h"

#include <QObject>

#include <functional>

namespace network_connectivity_handler {

// Turns a lost connection into what the user sees, depending on where they are: during a
// login dialogue (the login or set-new-PIN page is on the stack) a popup whose action
// cancels the dialogue and restarts the SDK; on the PIN dashboard a no-connection view in
// place of the pages until the connection returns, the SDK asks for a login or the dashboard
// leaves the stack (a sign-out).
class NetworkConnectivityHandler final : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<bool()> isUserLoggedIn;  // "LoginRoute" or "SetNewPinRoute" on the page stack
        std::function<bool()> isDashboardOpen; // "DashboardRoute" on the page stack
        // Shows the popup; the root calls `closed` once the popup has left the screen, by its
        // action or by any change of the stack that takes it away.
        std::function<void(std::function<void()> closed)> showPopup;
        std::function<void(bool visible)> showDisconnectedView;
    };

    NetworkConnectivityHandler(NetworkConnectivityBloc& bloc, Hooks hooks, QObject* parent = nullptr);

    // A login or activation was answered "not reachable": the SDK may send no disconnection
    // event at all, so the popup shows now, unless one is open or this outage already had
    // its popup. The disconnection event that follows for the same outage shows no second
    // one. The caller is in a login dialogue (its page is on the stack).
    void reportNotReachable();

    // The page stack changed (the root calls it after every change): the view follows the
    // dashboard, so that it never stays over the page a sign-out led to.
    void pagesChanged();

private:
    void onState(const NetworkConnectivityState& state);
    void showPopup();

    void showViewWhereItBelongs();

    Hooks m_hooks;
    bool m_disconnected = false; // the last state the connectivity holder told
    // One popup for a lost connection, however many disconnection events arrive while it is
    // open, so the SDK is restarted once.
    bool m_popupOpen = false;
    // The outage in hand (until the connection returns or the SDK asks for a login): a
    // disconnection event had its popup, or an answer reported it before any event came.
    bool m_eventShown = false;
    bool m_reportedAhead = false;
};

} // namespace network_connectivity_handler
