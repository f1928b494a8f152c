#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <qcoro/qcorotask.h>

#include "sdk_wrapper/api/failure.h"
#include "sdk_wrapper/api/local_preferences.h"
#include "sdk_wrapper/api/pending_event.h"
#include "sdk_wrapper/fb_generated/enumerations_generated.h"

namespace sdk_wrapper::api {

// How the transport talks to the SDK; message ports are the one way in use.
enum class CommunicationMode
{
    byPort,
};

// "CommunicationMode.byPort".
std::string toString(CommunicationMode mode);

// The one receiver of the transport's events: every event of the reply port and every
// event the bridge makes itself (start-up measurements, low-memory events). It is called
// on the UI thread, before any request waiting for the event is completed. An error it
// raises turns the event into a failure for the requests waiting for it. It may destroy
// the transport; the requests still waiting then fail with a TransportClosedError.
class ZrWrapperApiEventReceiver
{
public:
    virtual ~ZrWrapperApiEventReceiver() = default;
    virtual void onReceive(const EventPtr& event) = 0;
};

// What the transport is started with beyond the two directories; the defaults are the
// application's own.
struct ZrWrapperApiOptions
{
    // The folder the SDK library is opened from: the application's folder when absent.
    std::optional<std::string> libraryFolder;
    // Where the start-up measurements are read: JsonFilePreferences::defaultPath() when null.
    std::shared_ptr<LocalPreferences> preferences;
};

// The bridge to the native SDK: sends events, pairs answers with requests, hands every
// event of the SDK's reply port to one receiver, and forwards log lines and the log level.
// All of it is used from the UI thread.
class ZrWrapperApi
{
public:
    virtual ~ZrWrapperApi() = default;

    // Opens the SDK library, collects its entry points, registers the reply port and
    // starts the start-up measurements. Raises the loader's error, the StateErrors of the
    // factory and the one of an SDK log severity outside LogSeverity.
    static QCoro::Task<std::unique_ptr<ZrWrapperApi>> init(QString localDirectory, QString logsDirectory,
                                                          ZrWrapperApiOptions options = {});

    // Hands the event to the SDK before it returns. A request with an entry in the table
    // of expected answers goes by the asynchronous road. One whose entry lists no answer
    // (a cancel, the start of a transaction) is complete when send() returns, with a
    // NoAnswerExpectedError; the others wait on the reply port: each
    // event listed for it answers the oldest request still waiting for that event (so
    // requests expecting the same answers are answered in the order they were sent, one
    // answer each); an event of that id that cannot be decoded, or that the receiver
    // raised on, fails every request waiting for the id; a text or malformed message,
    // which names no event, fails every request on the reply port. Any other request goes
    // by the synchronous road and completes with the first message on a port of its own,
    // which no receiver sees. Nothing times out unless the caller sets a time-out on the
    // request (PendingEvent::withTimeout); destroying the transport fails every request
    // still waiting with a TransportClosedError.
    virtual PendingEvent send(const fb_generated::EventT& event) = 0;

    // Passes one line to the SDK's log unless its severity is below the log level.
    virtual void log(fb_generated::LogSeverity severity, const std::string& tag, const std::string& message) = 0;

    virtual fb_generated::LogSeverity logLevel() const = 0;
    // Sets the SDK's log severity and reads it back; raises an ArgumentError when the SDK
    // kept another one (which then is the log level).
    virtual void setLogLevel(fb_generated::LogSeverity level) = 0;

    // The receiver is borrowed: its owner clears it before going away.
    virtual void setEventReceiver(ZrWrapperApiEventReceiver* receiver) = 0;
    virtual ZrWrapperApiEventReceiver* eventReceiver() const = 0;

    // Hands an event the application made itself to the receiver, if one is set; no
    // waiting request sees it.
    virtual void triggerProducedEvent(const EventPtr& event) = 0;
};

} // namespace sdk_wrapper::api
