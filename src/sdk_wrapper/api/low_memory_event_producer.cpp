#include "sdk_wrapper/api/low_memory_event_producer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "sdk_wrapper/api/logging.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"

namespace sdk_wrapper::api {

namespace fb = sdk_wrapper::fb_generated;

namespace {

// A notice when tasks stalled on memory for 200 ms within 2 s; windows of whole seconds
// are what the kernel grants to unprivileged processes.
constexpr const char* kPressureTrigger = "some 200000 2000000";

} // namespace

AppMemoryObserver::AppMemoryObserver(LowMemoryEventProducer& producer, QObject* parent)
    : QObject(parent), m_producer(producer)
{
    m_pressureFile = ::open("/proc/pressure/memory", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_pressureFile < 0)
        return;
    const auto length = static_cast<ssize_t>(std::strlen(kPressureTrigger) + 1);
    if (::write(m_pressureFile, kPressureTrigger, static_cast<size_t>(length)) != length) {
        ::close(m_pressureFile);
        m_pressureFile = -1;
        return;
    }
    // The kernel signals a crossed threshold as an exceptional condition (POLLPRI).
    m_notifier = new QSocketNotifier(m_pressureFile, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AppMemoryObserver::didHaveMemoryPressure);
}

AppMemoryObserver::~AppMemoryObserver()
{
    delete m_notifier;
    if (m_pressureFile >= 0)
        ::close(m_pressureFile);
}

void AppMemoryObserver::didHaveMemoryPressure()
{
    auto event = std::make_shared<fb::LowMemoryEventT>();
    event->message = kLowMemoryMessage;
    event->level = fb::LowMemoryLevel::v0;
    m_producer.produce(event);
}

LowMemoryEventProducer::LowMemoryEventProducer()
{
    // The observer belongs to the application object and goes with it.
    m_implementation = new AppMemoryObserver(*this, QCoreApplication::instance());
}

LowMemoryEventProducer& LowMemoryEventProducer::instance()
{
    static auto* producer = new LowMemoryEventProducer();
    return *producer;
}

void LowMemoryEventProducer::attach(Handler handler)
{
    instance().m_handlers.push_back(std::move(handler));
}

void LowMemoryEventProducer::produce(const EventPtr& event)
{
    const auto handlers = m_handlers;
    for (const auto& handler : handlers) {
        try {
            handler(event);
        } catch (...) {
            qCDebug(lcTransport).noquote() << "Error handling a low-memory event:"
                                          << QString::fromStdString(currentExceptionText());
        }
    }
}

} // namespace sdk_wrapper::api
