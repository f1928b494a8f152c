#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

#include "sdk_wrapper/api/failure.h"

class QSocketNotifier;

namespace sdk_wrapper::api {

class LowMemoryEventProducer;

// Listens for the operating system's memory-pressure notices and passes each one to its
// producer as a LowMemoryEvent. On Linux the notices come from a pressure-stall trigger
// on /proc/pressure/memory where the kernel offers one; elsewhere none arrive.
class AppMemoryObserver : public QObject
{
    Q_OBJECT

public:
    explicit AppMemoryObserver(LowMemoryEventProducer& producer, QObject* parent = nullptr);
    ~AppMemoryObserver() override;

    // One memory-pressure notice.
    void didHaveMemoryPressure();

private:
    LowMemoryEventProducer& m_producer;
    int m_pressureFile = -1;
    QSocketNotifier* m_notifier = nullptr;
};

// Turns memory-pressure notices into LowMemoryEvents for every attached handler. One
// instance per process, created on first use, which needs the Qt application to exist.
class LowMemoryEventProducer
{
public:
    using Handler = std::function<void(const EventPtr& event)>;

    static LowMemoryEventProducer& instance();

    // Adds a handler; handlers are called in the order they were attached and never
    // removed (a handler that outlives its owner must check for it itself).
    static void attach(Handler handler);

    // Calls every handler with the event. A handler attached during the calls is first
    // called for the next event.
    void produce(const EventPtr& event);

    AppMemoryObserver* observer() const noexcept { return m_implementation; }

private:
    LowMemoryEventProducer();

    QPointer<AppMemoryObserver> m_implementation;
    std::vector<Handler> m_handlers;
};

// The message of the LowMemoryEvents the application makes.
inline constexpr const char* kLowMemoryMessage = "didHaveMemoryPressure";

} // namespace sdk_wrapper::api
