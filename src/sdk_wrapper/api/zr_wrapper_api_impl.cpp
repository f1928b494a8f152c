#include "sdk_wrapper/api/zr_wrapper_api_impl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>

#include <QDebug>
#include <QPointer>

#include "sdk_wrapper/api/ffi_lookup/dynamic_lib_constants.h"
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
    qDebug().noquote() << QString::fromStdString(text);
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
    std::cout << "ZrWrapper API initialized, mode: " << toString(CommunicationMode::byPort)
              << ", durations: " << tracker.toString() << std::endl;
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
}

void ZrWrapperApiImplByPort::setReplyPortEvent()
{
    fb::SetReplyPortEventT event;
    event.port = m_replyPort->nativePort();
    static_cast<void>(send(event)); // nothing answers it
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
        pending = PendingEvent::raised(std::current_exception());
    }
    return pending;
}

PendingEvent ZrWrapperApiImplByPort::sendAsync(const fb::EventT& event, std::span<const fb::EventId> answerIds,
                                               TimeTracker& tracker)
{
    const QvSendEventAsyncFn sendEventAsync = m_native.sendEventAsync.get();
    const int32_t id = fb::enumValue(event.eventid);
    toReleasedFlatBuffer(event, [&](uint8_t* buffer, std::size_t offset, std::size_t size) {
        tracker.track("serialized");
        sendEventAsync(id, eventSize(size), buffer, static_cast<intptr_t>(offset));
        tracker.track("sent");
    });
    auto state = std::make_shared<detail::PendingState>();
    m_waiting.push_back({answerIds, state});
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
    port->setHandler([state, port](const PortMessage& message) {
        const StepScope step; // the sender resumes once the answer is decoded
        port->close();
        port->deleteLater();
        try {
            auto native = NativeResult::fromPortMessage(message);
            PendingEvent::complete(state, convertToFbGeneratedEvent(native));
        } catch (...) {
            PendingEvent::complete(state, Failure::fromCurrentException());
        }
    });
    try {
        toReleasedFlatBuffer(event, [&](uint8_t* buffer, std::size_t offset, std::size_t size) {
            tracker.track("serialized");
            sendEventSync(id, eventSize(size), buffer, static_cast<intptr_t>(offset), port->nativePort());
            tracker.track("sent");
        });
    } catch (...) {
        delete port;
        throw;
    }
    return PendingEvent(std::move(state));
}

void ZrWrapperApiImplByPort::receive(const PortMessage& message)
{
    // Requests completed here resume once the whole message is handled: after the
    // receiver, and with nothing of this object touched after them.
    const StepScope step;
    std::optional<EventResult> value;
    try {
        auto native = NativeResult::fromPortMessage(message);
        EventResult decoded = convertToFbGeneratedEvent(native);
        if (auto* receiver = eventReceiver()) {
            if (decoded.isSuccess())
                receiver->onReceive(decoded.value());
            else
                debugPrint("Error receiving a background event: " + decoded.failure().toString());
        }
        value.emplace(std::move(decoded));
    } catch (...) {
        debugPrint("Error receiving a background event: " + currentExceptionText());
        value.emplace(Failure::fromCurrentException());
    }
    addToStream(*value);
}

void ZrWrapperApiImplByPort::addToStream(const EventResult& value)
{
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& waiter : waiting) {
        const bool answers = value.isFailure()
            || std::find(waiter.answerIds.begin(), waiter.answerIds.end(), value.value()->eventid)
                != waiter.answerIds.end();
        if (answers)
            PendingEvent::complete(waiter.state, value);
        else
            m_waiting.push_back(std::move(waiter));
    }
}

} // namespace sdk_wrapper::api
