#pragma once

// What the web-view page's tests and its demo both need: a loopback port that answers nothing,
// and the controls of the page's own message as the user sees them.

#include <QAbstractButton>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace webview_flow::test {

// A loopback port nobody listens on: one the system handed out and that was closed again.
inline int closedPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    return port;
}

// The control below `page` with this label, when the user can see it.
inline QAbstractButton* shownButton(QWidget& page, const QString& label)
{
    for (auto* button : page.findChildren<QAbstractButton*>())
        if (button->text() == label && button->isVisible())
            return button;
    return nullptr;
}

} // namespace webview_flow::test
