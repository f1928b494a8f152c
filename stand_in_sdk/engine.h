#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "control_command.h"
#include "scenario.h"
#include "sdk_wrapper/api/ffi_lookup/native_abi.h"

namespace stand_in {

// One event the application handed over; the stand-in owns (and frees) the buffer.
struct Request
{
    int32_t eventId = 0;
    int32_t size = 0;
    uint8_t* buffer = nullptr;
    intptr_t offset = 0;
    int64_t port = 0; // the request's own port; 0 for an asynchronous request
    bool sync = false;
    int entry = 1;    // which of the stand-in's send entry points received it
    int instance = 0; // the factory call whose instance received it

    std::span<const uint8_t> bytes() const
    {
        return {buffer + offset, static_cast<std::size_t>(size)};
    }
};

// A finished event in a buffer of the stand-in's, released when the application is done
// with the message that points at it.
struct EventBuffer
{
    int32_t eventId = 0;
    std::unique_ptr<uint8_t[]> data;
    uint64_t size = 0;
    uint64_t offset = 0;
};

// One message for a port.
struct Outgoing
{
    enum class Kind
    {
        text,
        words,
        event,
    };
    Kind kind = Kind::text;
    std::string text;
    std::vector<uint64_t> words;
    EventBuffer event;
};

class Dispatcher;
class Server;

// The stand-in SDK's state and its worker thread. Entry points are called on the
// application's UI thread and only queue; the worker handles the requests in arrival order
// and posts every answer from its own thread, as the makers' library does.
class Engine
{
public:
    static Engine& instance();

    // A new run: called by the factory before it hands over anything.
    void reset(Scenario scenario, std::string localDirectory, std::string logsDirectory,
               std::vector<ScenarioStep> steps = {});
    Scenario scenario() const;
    void setInFactory(bool inFactory);
    int32_t initNativePortApi(const QvNativePortApi* api);
    bool portApiReceivedDuringFactory() const;

    void enqueue(Request request);

    int32_t logSeverity() const;
    void setLogSeverity(int32_t severity);
    void recordLog(int entry, int32_t severity, std::string tag, std::string message);

    void setReplyPort(int64_t port);

    // The stand-in's observations as a JSON text, for the tests (the "report" echo).
    std::string report() const;

    // The simulated security server; only the worker thread touches it.
    Server& server();

    // Posts a message to the reply port or to a port of a request; from any thread.
    void post(Outgoing message);
    void postTo(int64_t port, Outgoing message);

    // Runs a task on the worker thread and waits for its text; from another thread only.
    std::string runOnWorker(std::function<std::string()> task);
    // Queues a task for the worker thread.
    void enqueueTask(std::function<void()> task);
    // Runs a task on the worker thread after a delay.
    void schedule(std::chrono::milliseconds delay, std::function<void()> task);
    // Runs slow work (an HTTP request) on a thread of its own, joined before the engine goes.
    void runBeside(std::function<void()> work);

    ~Engine();

private:
    Engine() = default;
    void startWorker();
    void run();
    void handle(Request& request);
    void deliver(int64_t port, Outgoing message);
    int64_t destination(const Request& request) const;

    struct Scheduled
    {
        int64_t port;
        Outgoing message;
        std::function<void()> task; // run instead of posting when set
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_worker;
    bool m_stopping = false;
    std::deque<Request> m_queue;
    std::deque<std::function<void()>> m_tasks;
    std::unique_ptr<Server> m_server;
    struct Beside
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_besideMutex;
    std::vector<Beside> m_beside;
    std::multimap<std::chrono::steady_clock::time_point, Scheduled> m_scheduled;

    Scenario m_scenario;
    std::map<int32_t, std::size_t> m_occurrences;
    std::atomic<const QvNativePortApi*> m_portApi{nullptr};
    bool m_inFactory = false;
    int m_factoryCalls = 0;
    int m_portApiCalls = 0;
    int m_portApiCallsDuringFactory = 0;
    int32_t m_severity = 0;
    int m_setSeverityCalls = 0;
    std::atomic<int64_t> m_replyPort{0};
    std::string m_localDirectory;
    std::string m_logsDirectory;

    struct LogLine
    {
        int entry;
        int32_t severity;
        std::string tag;
        std::string message;
    };
    struct Received
    {
        int32_t eventId;
        int32_t size;
        intptr_t offset;
        int64_t port;
        bool sync;
        int entry;
    };
    std::deque<LogLine> m_logs;
    std::deque<Received> m_received;
};

} // namespace stand_in
