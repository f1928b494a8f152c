#pragma once

// Helpers for the bridge's tests: a Qt application for the whole test program, the
// stand-in SDK's scenario, running the event loop until something happened, and the
// stand-in's report of what it observed.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "sdk_wrapper/api/zr_wrapper_api.h"

namespace test_support {

// Sets the stand-in's scenario (read at each factory call) for the life of the object.
class ScopedScenario
{
public:
    explicit ScopedScenario(const std::string& scenario);
    ~ScopedScenario();
    ScopedScenario(const ScopedScenario&) = delete;
    ScopedScenario& operator=(const ScopedScenario&) = delete;
};

// Runs the event loop until `done` holds. A test that would wait for ever is ended
// instead: after a generous limit the program aborts with a message.
void runUntil(const std::function<bool()>& done);

// Waits for a pending request and returns its outcome (or raises what it raised).
sdk_wrapper::api::EventResult awaitEvent(const sdk_wrapper::api::PendingEvent& pending);

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr raised;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await task);
        } catch (...) {
            raised = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    runUntil([&] { return done; });
    if (raised)
        std::rethrow_exception(raised);
    return std::move(*value);
}

// Starts the transport on the stand-in found in the test program's folder, with a
// preferences file that does not exist unless the options name one.
std::unique_ptr<sdk_wrapper::api::ZrWrapperApi> startWrapper(sdk_wrapper::api::ZrWrapperApiOptions options = {});

// What the stand-in observed so far (its "report" over the echo event).
nlohmann::json standInReport(sdk_wrapper::api::ZrWrapperApi& api);

// The log lines the stand-in received, as "<entry>|<severity>|<tag>|<message>".
std::vector<std::string> standInLogLines(const nlohmann::json& report);

class RecordingReceiver : public sdk_wrapper::api::ZrWrapperApiEventReceiver
{
public:
    void onReceive(const sdk_wrapper::api::EventPtr& event) override;

    std::vector<sdk_wrapper::api::EventPtr> events;
    std::function<void(const sdk_wrapper::api::EventPtr&)> onEvent;
    // The machine's own memory pressure reaches every process that runs the transport (a busy
    // build machine has it); only a test about those notices records them.
    bool recordsMemoryNotices = false;
};

} // namespace test_support
