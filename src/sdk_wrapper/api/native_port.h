#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <QObject>

#include "sdk_wrapper/api/ffi_lookup/native_abi.h"

class QEvent;

namespace sdk_wrapper::api {

// One message of a port: a text, or 64-bit words in machine byte order.
using PortMessage = std::variant<std::string, std::vector<uint64_t>>;

// A message port. Native code posts to its number from any thread (through
// nativePortApi()); the messages reach the handler on the thread that made the port,
// through that thread's Qt event loop, one at a time and in the order they were posted.
// A buffer that a message points at is released (when the poster asked for it) once the
// handler has returned.
class ReceivePort : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const PortMessage&)>;

    explicit ReceivePort(Handler handler, QObject* parent = nullptr);
    ~ReceivePort() override;

    // The handler of later messages (for a handler that needs to know its port).
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    int64_t nativePort() const noexcept { return m_nativePort; }
    bool isOpen() const noexcept { return m_open; }

    // Posts to the port fail from now on, and messages already queued are dropped.
    void close();

protected:
    bool event(QEvent* event) override;

private:
    Handler m_handler;
    int64_t m_nativePort;
    bool m_open = true;
};

// What native code needs to post to the ports: handed to the SDK through its
// initNativePortApi entry point. Valid for the rest of the run.
const QvNativePortApi& nativePortApi() noexcept;

} // namespace sdk_wrapper::api
