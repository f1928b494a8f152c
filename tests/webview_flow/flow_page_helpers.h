#pragma once

// What the web-view page's tests and its demo both need: a loopback port that answers nothing,
// a loopback server that never answers, the controls of the page's own message as the user
// sees them, and the dashboard kept below a page over it.

#include <QAbstractButton>
#include <QWidget>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "webview_flow/page/flow_web_page.h"
#include "webview_flow/page/webview_flow_page.h"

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

// A loopback server that takes every request and never answers it: the connection stays open,
// silent, until the server goes. It counts the POSTs and the other requests.
class HangingSite
{
public:
    HangingSite()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_socket, 16) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~HangingSite()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    std::atomic<int> posts{0};
    std::atomic<int> gets{0};
    int port = -1;

private:
    void serve()
    {
        std::vector<int> unread; // connected, the request not seen yet (a browser opens some ahead)
        std::vector<int> held;   // a request read, never to be answered
        while (!m_stop) {
            std::vector<pollfd> waiting{{m_socket, POLLIN, 0}};
            for (const int connection : unread)
                waiting.push_back({connection, POLLIN, 0});
            if (::poll(waiting.data(), waiting.size(), 50) <= 0)
                continue;
            std::vector<int> still;
            for (std::size_t i = 1; i < waiting.size(); ++i) {
                const int connection = waiting[i].fd;
                if (waiting[i].revents == 0) {
                    still.push_back(connection);
                    continue;
                }
                char start[4] = {};
                if (::recv(connection, start, 4, MSG_WAITALL) != 4) {
                    ::close(connection);
                    continue;
                }
                ++(std::string_view(start, 4) == "POST" ? posts : gets);
                held.push_back(connection);
            }
            unread = std::move(still);
            if (waiting[0].revents & POLLIN) {
                const int connection = ::accept(m_socket, nullptr, nullptr);
                if (connection >= 0)
                    unread.push_back(connection);
            }
        }
        for (const int connection : unread)
            ::close(connection);
        for (const int connection : held)
            ::close(connection);
    }

    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The control below `page` with this label, when the user can see it.
inline QAbstractButton* shownButton(QWidget& page, const QString& label)
{
    for (auto* button : page.findChildren<QAbstractButton*>())
        if (button->text() == label && button->isVisible())
            return button;
    return nullptr;
}

// The dashboard's pages of this page: the one on screen and the one kept below it, if any.
inline FlowWebPage* pageBelow(WebviewFlowPage& page)
{
    for (auto* other : page.findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly))
        if (other != &page.webPage())
            return other;
    return nullptr;
}

} // namespace webview_flow::test
