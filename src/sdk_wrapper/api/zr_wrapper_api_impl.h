#pragma once

#include <memory>
#include <span>
#include <vector>

#include <QObject>

#include "sdk_wrapper/api/ffi_lookup/native_corvane.h"
#include "sdk_wrapper/api/native_port.h"
#include "sdk_wrapper/api/zr_wrapper_api.h"

namespace sdk_wrapper::api {

class TimeTracker;

// The parts of the transport that do not depend on how answers travel: the entry-point
// table, the log, the log level, the receiver and the start-up measurements.
class ZrWrapperApiImpl : public QObject, public ZrWrapperApi
{
    Q_OBJECT

public:
    void log(fb_generated::LogSeverity severity, const std::string& tag, const std::string& message) override;
    fb_generated::LogSeverity logLevel() const override { return m_logLevel; }
    void setLogLevel(fb_generated::LogSeverity level) override;
    void setEventReceiver(ZrWrapperApiEventReceiver* receiver) override { m_eventReceiver = receiver; }
    ZrWrapperApiEventReceiver* eventReceiver() const override { return m_eventReceiver; }
    void triggerProducedEvent(const EventPtr& event) override;

    const NativeCorvane& native() const noexcept { return m_native; }

protected:
    ZrWrapperApiImpl(const QString& localDirectory, const QString& logsDirectory, const ZrWrapperApiOptions& options);

    // Starts reading the five start-up measurements without waiting for them: those
    // that come from the preferences store are read each on a later turn of the event
    // loop, after a reload of their own. Only values above 0 reach the receiver, and
    // only when it is set by then.
    void extractMeasurementValues();

    NativeCorvane m_native;

private:
    void extractMeasurementValue(int type);
    void deliverMeasurement(int type, int64_t value);

    ZrWrapperApiEventReceiver* m_eventReceiver = nullptr;
    fb_generated::LogSeverity m_logLevel;
    std::shared_ptr<LocalPreferences> m_preferences;
};

// The transport over message ports: one long-lived reply port for asynchronous answers
// and unsolicited events, and a port of its own for each synchronous request.
class ZrWrapperApiImplByPort final : public ZrWrapperApiImpl
{
    Q_OBJECT

public:
    ZrWrapperApiImplByPort(const QString& localDirectory, const QString& logsDirectory,
                           const ZrWrapperApiOptions& options);
    ~ZrWrapperApiImplByPort() override;

    PendingEvent send(const fb_generated::EventT& event) override;

    // Registers the reply port with the SDK (a SetReplyPortEvent, which nothing answers)
    // and starts the start-up measurements.
    void setReplyPortEvent();

    int64_t replyPort() const noexcept { return m_replyPort->nativePort(); }

    // The requests still waiting for an answer, on either road. Every way a request ends
    // (its answer, a failure, its time-out, a cancel, the SDK taking a request that expects
    // no answer) takes it out, so over a long connection this stays at what is in flight.
    std::size_t waitingCount() const noexcept { return m_waiting.size() + m_syncWaiting.size(); }

private:
    struct AsyncWaiter
    {
        std::span<const fb_generated::EventId> answerIds;
        std::shared_ptr<detail::PendingState> state;

        bool waitsFor(int64_t eventId) const;
    };

    PendingEvent sendAsync(const fb_generated::EventT& event, std::span<const fb_generated::EventId> answerIds,
                           TimeTracker& tracker);
    PendingEvent sendSync(const fb_generated::EventT& event, TimeTracker& tracker);

    // One message of the reply port: decoded, offered to the receiver, then handed to the
    // requests waiting for it. The receiver may destroy the transport; nothing of this
    // object is touched after that.
    void receive(const PortMessage& message);
    // The outcome for one event id: an event completes the oldest request waiting for
    // it, a failure every request waiting for it; one that nobody waits for is dropped.
    void answer(int64_t eventId, const EventResult& value);
    // A failure that names no event (a text or a malformed message) fails every request
    // waiting on the reply port.
    void failAll(const Failure& failure);

    ReceivePort* m_replyPort;
    // In the order they were sent.
    std::vector<AsyncWaiter> m_waiting;
    std::vector<std::shared_ptr<detail::PendingState>> m_syncWaiting;
};

} // namespace sdk_wrapper::api
