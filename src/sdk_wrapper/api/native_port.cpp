#include "sdk_wrapper/api/native_port.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include <QCoreApplication>
#include <QEvent>

#include "sdk_wrapper/api/logging.h"

namespace sdk_wrapper::api {

namespace {

// Port numbers in use, and the next one to give out. Numbers are never reused, so a
// post to a closed port fails instead of reaching a newer one. Posting threads hold the
// lock while they queue, and a port leaves the table before it is destroyed, so a post
// never reaches a destroyed port.
struct PortTable
{
    std::mutex mutex;
    std::unordered_map<int64_t, ReceivePort*> ports;
    int64_t next = 0x51'0000;
};

PortTable& portTable()
{
    static auto* table = new PortTable(); // outlives every thread that may still post
    return *table;
}

QEvent::Type portMessageType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A queued message. Destroying it (after its handler ran, or when its port goes away
// with the message still queued) tells the poster that the buffer is no longer read.
class PortMessageEvent final : public QEvent
{
public:
    PortMessageEvent(PortMessage message, QvReleaseFn release, void* peer)
        : QEvent(portMessageType()), m_message(std::move(message)), m_release(release), m_peer(peer)
    {
    }
    ~PortMessageEvent() override
    {
        if (m_release != nullptr)
            m_release(m_peer);
    }
    PortMessageEvent(const PortMessageEvent&) = delete;
    PortMessageEvent& operator=(const PortMessageEvent&) = delete;

    const PortMessage& message() const noexcept { return m_message; }

private:
    PortMessage m_message;
    QvReleaseFn m_release;
    void* m_peer;
};

int32_t post(int64_t port, PortMessage&& message, QvReleaseFn release, void* peer)
{
    try {
        auto& table = portTable();
        const std::lock_guard lock(table.mutex);
        const auto it = table.ports.find(port);
        if (it == table.ports.end())
            return 0;
        auto* event = new PortMessageEvent(std::move(message), release, peer);
        QCoreApplication::postEvent(it->second, event);
        return 1;
    } catch (...) {
        return 0; // out of memory: the message is not queued and its buffer stays the poster's
    }
}

// The functions native code calls, on any thread. Their types are exactly those of
// QvNativePortApi's members (hence no noexcept), and nothing raised in them leaves them.

int32_t postText(int64_t port, const char* text, size_t length)
{
    if (text == nullptr && length > 0)
        return 0;
    try {
        return post(port, PortMessage(std::in_place_index<0>, text, length), nullptr, nullptr);
    } catch (...) {
        return 0;
    }
}

int32_t postWords(int64_t port, const uint64_t* words, size_t count)
{
    if (words == nullptr && count > 0)
        return 0;
    try {
        return post(port, PortMessage(std::in_place_index<1>, words, words + count), nullptr, nullptr);
    } catch (...) {
        return 0;
    }
}

int32_t postWordsWithRelease(int64_t port, const uint64_t* words, size_t count, QvReleaseFn release,
                             void* peer)
{
    if (words == nullptr && count > 0)
        return 0;
    try {
        return post(port, PortMessage(std::in_place_index<1>, words, words + count), release, peer);
    } catch (...) {
        return 0;
    }
}

const QvNativePortApi kNativePortApi{QV_NATIVE_PORT_API_VERSION, &postText, &postWords, &postWordsWithRelease};

} // namespace

ReceivePort::ReceivePort(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler))
{
    auto& table = portTable();
    const std::lock_guard lock(table.mutex);
    m_nativePort = table.next++;
    table.ports.emplace(m_nativePort, this);
}

ReceivePort::~ReceivePort()
{
    close();
}

void ReceivePort::close()
{
    if (!m_open)
        return;
    m_open = false;
    auto& table = portTable();
    const std::lock_guard lock(table.mutex);
    table.ports.erase(m_nativePort);
}

bool ReceivePort::event(QEvent* event)
{
    if (event->type() != portMessageType())
        return QObject::event(event);
    if (m_open && m_handler) {
        // The handler may destroy this port (through its owner): it runs from a copy, and
        // nothing of the port is touched after it.
        const Handler handler = m_handler;
        try {
            handler(static_cast<PortMessageEvent*>(event)->message());
        } catch (const std::exception& error) {
            qCWarning(lcTransport).noquote() << "A port message handler raised:" << error.what();
        } catch (...) {
            qCWarning(lcTransport).noquote() << "A port message handler raised";
        }
    }
    return true;
}

const QvNativePortApi& nativePortApi() noexcept
{
    return kNativePortApi;
}

} // namespace sdk_wrapper::api
