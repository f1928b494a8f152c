#include "sdk_wrapper/api/zr_wrapper_api_impl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include <QPointer>

#include "sdk_wrapper/api/ffi_lookup/dynamic_lib_constants.h"
#include "sdk_wrapper/api/logging.h"
#include "sdk_wrapper/api/low_memory_event_producer.h"
#include "sdk_wrapper/api/native_result.h"
#include "sdk_wrapper/api/qv_event.h"
#include "sdk_wrapper/api/time_tracker.h"
#include "sdk_wrapper/fb_generated/bridge_events_generated.h"

namespace sdk_wrapper::api {

namespace fb = sdk_wrapper::fb_generated;

namespace {

constexpr const char* kLogTag = "ZrWrapperAPI";

void debugPrint(const std::string& text)
{
    qCDebug(lcTransport).noquote() << QString::fromStdString(text);
}

char* nativeUtf8(const std::string& text)
{
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr)
        throw std::bad_alloc();
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int32_t eventSize(std::size_t size)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw common::RangeError("size", static_cast<int64_t>(size), 0, std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(size);
}

const char* measurementKey(int type)
{
    switch (static_cast<fb::MeasurementType>(type)) {
    case fb::MeasurementType::providerLibLoadDuration:
        return "init_provider_lib_load_duration";
    case fb::MeasurementType::jniInitDuration:
        return "init_jni_duration";
    case fb::MeasurementType::nativeLibSize:
        return "native_lib_size";
    default:
        return nullptr;
    }
}

} // namespace

std::string toString(CommunicationMode mode)
{
    switch (mode) {
    case CommunicationMode::byPort:
        return "CommunicationMode.byPort";
    }
    return "CommunicationMode";
}

QCoro::Task<std::unique_ptr<ZrWrapperApi>> ZrWrapperApi::init(QString localDirectory, QString logsDirectory,
                                                             ZrWrapperApiOptions options)
{
    TimeTracker tracker(false);
    auto wrapper = std::make_unique<ZrWrapperApiImplByPort>(localDirectory, logsDirectory, options);
    // The registration completes without waiting for the SDK.
    wrapper->setReplyPortEvent();
    tracker.track("created");
    tracker.track("initialized");
    LowMemoryEventProducer::attach([target = QPointer<ZrWrapperApiImplByPort>(wrapper.get())](const EventPtr& event) {
        if (target)
            target->triggerProducedEvent(event);
    });
    tracker.track("producers");
    // a debug line: off unless QT_LOGGING_RULES switches "corvane.sdk.loader.debug" on
    qCDebug(lcLoader).noquote() << QString::fromStdString("ZrWrapper API initialized, mode: "
                                                          + toString(CommunicationMode::byPort)
                                                          + ", durations: " + tracker.toString());
    co_return std::unique_ptr<ZrWrapperApi>(std::move(wrapper));
}

ZrWrapperApiImpl::ZrWrapperApiImpl(const QString& localDirectory, const QString& logsDirectory,
                                   const ZrWrapperApiOptions& options)
    : m_native(localDirectory, logsDirectory, NativeLibrarySetup{options.libraryFolder, nullptr})
    , m_logLevel(fb::fromValue<fb::LogSeverity>(m_native.getLogSeverity.get()()))
    , m_preferences(options.preferences ? options.preferences
                                        : std::make_shared<JsonFilePreferences>(JsonFilePreferences::defaultPath()))
{
}

void ZrWrapperApiImpl::log(fb::LogSeverity severity, const std::string& tag, const std::string& message)
{
    if (fb::enumValue(severity) < fb::enumValue(m_logLevel))
        return;
    const QvLogFn sdkLog = m_native.log.get();
    char* nativeTag = nativeUtf8(tag);
    char* nativeMessage = nullptr;
    try {
        nativeMessage = nativeUtf8(message);
    } catch (...) {
        std::free(nativeTag);
        throw;
    }
    sdkLog(fb::enumValue(severity), nativeTag, nativeMessage); // the SDK owns both strings now
}

void ZrWrapperApiImpl::setLogLevel(fb::LogSeverity level)
{
    if (level == m_logLevel)
        return;
    m_native.setLogSeverity.get()(fb::enumValue(level));
    m_logLevel = fb::fromValue<fb::LogSeverity>(m_native.getLogSeverity.get()());
    if (m_logLevel != level) {
        throw common::ArgumentError("Couldn't set logLevel to " + std::to_string(fb::enumValue(level))
                                    + ". Current level is " + std::to_string(fb::enumValue(m_logLevel)));
    }
}

void ZrWrapperApiImpl::triggerProducedEvent(const EventPtr& event)
{
    if (m_eventReceiver == nullptr)
        return;
    try {
        m_eventReceiver->onReceive(event);
    } catch (...) {
        debugPrint("Error receiving a produced event: " + currentExceptionText());
    }
}

void ZrWrapperApiImpl::extractMeasurementValues()
{
    for (int type = 0; type <= 4; ++type)
        extractMeasurementValue(type);
}

void ZrWrapperApiImpl::extractMeasurementValue(int type)
{
    const char* key = measurementKey(type);
    const auto measure = [this, type, key] {
        try {
            int64_t value = 0;
            if (key != nullptr) {
                m_preferences->reload();
                value = m_preferences->getInt(key).value_or(-1);
            } else if (type == static_cast<int>(fb::MeasurementType::libraryOpenTime)) {
                value = DynamicLibConstants::libraryOpenTime();
            }
            deliverMeasurement(type, value);
        } catch (...) {
            // One failed measurement costs nothing else; nobody waits for it.
            debugPrint("Start-up measurement " + std::to_string(type) + " failed: " + currentExceptionText());
        }
    };
    if (key == nullptr) {
        measure(); // known at once, while the start is still running
        return;
    }
    // These wait for a reload of the store of their own, which the event loop runs after
    // the start has completed.
    QMetaObject::invokeMethod(this, measure, Qt::QueuedConnection);
}

void ZrWrapperApiImpl::deliverMeasurement(int type, int64_t value)
{
    if (value <= 0 || m_eventReceiver == nullptr)
        return;
    if (value > std::numeric_limits<int32_t>::max())
        throw common::RangeError("value", value, 1, std::numeric_limits<int32_t>::max());
    auto event = std::make_shared<fb::MeasurementResultEventT>();
    event->type = fb::fromValue<fb::MeasurementType>(type);
    event->value = static_cast<int32_t>(value);
    m_eventReceiver->onReceive(event);
}

ZrWrapperApiImplByPort::ZrWrapperApiImplByPort(const QString& localDirectory, const QString& logsDirectory,
                                               const ZrWrapperApiOptions& options)
    : ZrWrapperApiImpl(localDirectory, logsDirectory, options)
    , m_replyPort(new ReceivePort([this](const PortMessage& message) { receive(message); }, this))
{
}

ZrWrapperApiImplByPort::~ZrWrapperApiImplByPort()
{
    m_replyPort->close(); // before any member goes: nothing reaches receive() any more
    // No request outlives the transport: every one still waiting fails, and its coroutine
    // resumes after the step it is in, or on a later turn of the event loop.
    auto waiting = std::exchange(m_waiting, {});
    auto syncWaiting = std::exchange(m_syncWaiting, {});
    for (const auto& waiter : waiting)
        PendingEvent::complete(waiter.state, Failure::of(TransportClosedError()));
    for (const auto& state : syncWaiting)
        PendingEvent::complete(state, Failure::of(TransportClosedError()));
}

bool ZrWrapperApiImplByPort::AsyncWaiter::waitsFor(int64_t eventId) const
{
    return std::any_of(answerIds.begin(), answerIds.end(),
                       [eventId](fb::EventId id) { return static_cast<int64_t>(fb::enumValue(id)) == eventId; });
}

void ZrWrapperApiImplByPort::setReplyPortEvent()
{
    fb::SetReplyPortEventT event;
    event.port = m_replyPort->nativePort();
    static_cast<void>(send(event)); // ends once the SDK took it: nothing answers it
    extractMeasurementValues();
}

PendingEvent ZrWrapperApiImplByPort::send(const fb::EventT& event)
{
    TimeTracker tracker(true);
    const auto info = asyncEventInfo(event);
    PendingEvent pending;
    try {
        pending = info ? sendAsync(event, info->answerIds, tracker) : sendSync(event, tracker);
    } catch (...) {
        pending = PendingEvent::raised(std::current_exception());
    }
    tracker.track("done");
    try {
        log(fb::LogSeverity::v0, kLogTag,
            "Finished event(id: " + std::to_string(fb::enumValue(event.eventid)) + ", sync: "
                + (info ? "false" : "true") + "). Durations: " + tracker.toString());
    } catch (...) {
        pending.cancel(); // the transport lets go of it
        pending = PendingEvent::raised(std::current_exception());
    }
    return pending;
}

PendingEvent ZrWrapperApiImplByPort::sendAsync(const fb::EventT& event, std::span<const fb::EventId> answerIds,
                                               TimeTracker& tracker)
{
    const QvSendEventAsyncFn sendEventAsync = m_native.sendEventAsync.get();
    const int32_t id = fb::enumValue(event.eventid);
    auto state = std::make_shared<detail::PendingState>();
    const bool expectsAnswer = !answerIds.empty();
    // Made before the hand-over, so that nothing can fail between the SDK taking the
    // event and the request waiting for its answer.
    if (expectsAnswer)
        m_waiting.reserve(m_waiting.size() + 1);
    toReleasedFlatBuffer(event, [&](OutgoingBuffer& buffer) {
        tracker.track("serialized");
        const int32_t size = eventSize(buffer.size());
        const auto offset = static_cast<intptr_t>(buffer.offset());
        sendEventAsync(id, size, buffer.release(), offset);
        if (expectsAnswer)
            m_waiting.push_back({answerIds, state});
        tracker.track("sent");
    });
    if (!expectsAnswer) {
        // Nothing the SDK sends is this request's answer: it ends here, and no message of
        // the reply port ever looks for it.
        PendingEvent::complete(state, Failure::of(NoAnswerExpectedError()));
        return PendingEvent(std::move(state));
    }
    state->onSettled = [self = QPointer<ZrWrapperApiImplByPort>(this), request = state.get()] {
        if (self)
            std::erase_if(self->m_waiting, [request](const AsyncWaiter& waiter) { return waiter.state.get() == request; });
    };
    return PendingEvent(std::move(state));
}

PendingEvent ZrWrapperApiImplByPort::sendSync(const fb::EventT& event, TimeTracker& tracker)
{
    const QvSendEventSyncFn sendEventSync = m_native.sendEventSync.get();
    const int32_t id = fb::enumValue(event.eventid);
    auto state = std::make_shared<detail::PendingState>();
    // The request's own port: its first message is the answer, and then it closes. The
    // answer goes to the request only; no receiver sees it.
    auto* port = new ReceivePort({}, this);
    port->setHandler([state](const PortMessage& message) {
        const StepScope step; // the sender resumes once the answer is decoded
        try {
            auto native = NativeResult::fromPortMessage(message);
            PendingEvent::complete(state, convertToFbGeneratedEvent(native));
        } catch (...) {
            PendingEvent::complete(state, Failure::fromCurrentException());
        }
    });
    try {
        m_syncWaiting.reserve(m_syncWaiting.size() + 1);
        toReleasedFlatBuffer(event, [&](OutgoingBuffer& buffer) {
            tracker.track("serialized");
            const int32_t size = eventSize(buffer.size());
            const auto offset = static_cast<intptr_t>(buffer.offset());
            sendEventSync(id, size, buffer.release(), offset, port->nativePort());
            tracker.track("sent");
        });
    } catch (...) {
        delete port;
        throw;
    }
    m_syncWaiting.push_back(state);
    // However the request ends, its port closes: a late answer is not read.
    state->onSettled = [self = QPointer<ZrWrapperApiImplByPort>(this), port = QPointer<ReceivePort>(port),
                        request = state.get()] {
        if (port) {
            port->close();
            port->deleteLater();
        }
        if (self) {
            std::erase_if(self->m_syncWaiting,
                          [request](const std::shared_ptr<detail::PendingState>& waiting) { return waiting.get() == request; });
        }
    };
    return PendingEvent(std::move(state));
}

void ZrWrapperApiImplByPort::receive(const PortMessage& message)
{
    // Requests completed here resume once the whole message is handled: after the
    // receiver, and with nothing of this object touched after them.
    const StepScope step;
    const QPointer<ZrWrapperApiImplByPort> alive(this);
    NativeResult native;
    try {
        native = NativeResult::fromPortMessage(message);
    } catch (...) {
        qCWarning(lcTransport).noquote() << "Error receiving a background event:"
                                          << QString::fromStdString(currentExceptionText());
        failAll(Failure::fromCurrentException());
        return;
    }
    const int64_t eventId = native.eventId;
    if (!hasEventClass(eventId)) {
        // Only the id: the rest of such a message is not known to be anything.
        qCWarning(lcTransport) << "Dropped a background event with an id that names no event class:" << eventId;
        return;
    }
    EventResult value = [&]() -> EventResult {
        try {
            return convertToFbGeneratedEvent(native);
        } catch (...) {
            return Failure::fromCurrentException();
        }
    }();
    if (value.isFailure()) {
        qCWarning(lcTransport) << "A background event could not be decoded, id:" << eventId;
    } else if (auto* receiver = eventReceiver()) {
        try {
            receiver->onReceive(value.value());
        } catch (...) {
            qCWarning(lcTransport) << "The receiver raised on a background event, id:" << eventId;
            value = Failure::fromCurrentException();
        }
        // A receiver may destroy the transport (a screen that closes on an event): its
        // requests have failed with it, and nothing here may be touched any more.
        if (!alive)
            return;
    }
    answer(eventId, value);
}

void ZrWrapperApiImplByPort::answer(int64_t eventId, const EventResult& value)
{
    // A copy: each completion takes its request out of m_waiting.
    const auto waiting = m_waiting;
    bool waited = false;
    for (const auto& waiter : waiting) {
        if (!waiter.waitsFor(eventId))
            continue;
        waited = true;
        PendingEvent::complete(waiter.state, value);
        if (value.isSuccess())
            break; // one answer each, in the order the requests were sent
    }
    if (!waited && value.isFailure())
        qCWarning(lcTransport) << "Dropped a failed background event that no request waits for, id:" << eventId;
}

void ZrWrapperApiImplByPort::failAll(const Failure& failure)
{
    const auto waiting = m_waiting;
    for (const auto& waiter : waiting)
        PendingEvent::complete(waiter.state, failure);
}

} // namespace sdk_wrapper::api
