#include "stand_in_support.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include "sdk_wrapper/fb_generated/bridge_events_generated.h"
#include "support/patience.h"

namespace test_support {

namespace api = sdk_wrapper::api;
namespace fb = sdk_wrapper::fb_generated;

namespace {

// One Qt application for the whole test program.
class QtEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // The stand-in keeps its state below the XDG data folder: a fresh one per run, so
        // that no run sees another's users; and the cheapest PIN hashes.
        char folder[] = "/tmp/qv-stand-in-test-XXXXXX";
        // mkdtemp replaces the X's in place, so folder holds the real path afterwards. On failure
        // m_stateFolder stays empty, and TearDown then deletes nothing.
        if (::mkdtemp(folder) != nullptr) {
            m_stateFolder = folder;
            ::setenv("XDG_DATA_HOME", folder, 1);
        }
        ::setenv("QV_STAND_IN_PWHASH", "min", 1);
        // QCoreApplication keeps references to argc and argv, so they must outlive this function;
        // hence the statics.
        static int argc = 1;
        static char name[] = "sdk_wrapper_api_test";
        static char* argv[] = {name, nullptr};
        m_application = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override
    {
        m_application.reset();
        if (!m_stateFolder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_stateFolder, ignored);
        }
    }

private:
    std::unique_ptr<QCoreApplication> m_application;
    std::string m_stateFolder;
};

// Registered during static initialization, before main runs the tests. GoogleTest takes ownership
// of the environment and deletes it.
[[maybe_unused]] testing::Environment* const kQtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

ScopedScenario::ScopedScenario(const std::string& scenario)
{
    ::setenv("QV_STAND_IN_SCENARIO", scenario.c_str(), 1);
}

// Removes the variable instead of restoring an earlier value, so scopes must not be nested.
ScopedScenario::~ScopedScenario()
{
    ::unsetenv("QV_STAND_IN_SCENARIO");
}

void runUntil(const std::function<bool()>& done)
{
    // The timer only wakes the loop, so that the limit is noticed while nothing arrives.
    QTimer wake;
    wake.start(20);
    const QDeadlineTimer limit(test_support::kWaitLimit);
    while (!done()) {
        if (limit.hasExpired()) {
            std::cerr << "The awaited event never came: the test is stopped" << std::endl;
            std::abort();
        }
        // Blocks until at least one event is handled, then the loop tests done again; a condition
        // that already holds returns without processing events.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

api::EventResult awaitEvent(const api::PendingEvent& pending)
{
    runUntil([&] { return pending.isReady(); });
    return pending.result();
}

std::unique_ptr<api::ZrWrapperApi> startWrapper(api::ZrWrapperApiOptions options)
{
    if (!options.preferences)
        options.preferences = std::make_shared<api::JsonFilePreferences>("/nonexistent/preferences.json");
    return awaitTask(api::ZrWrapperApi::init("%AppData%\\local", "%Temp%\\logs", std::move(options)));
}

nlohmann::json standInReport(api::ZrWrapperApi& wrapper)
{
    fb::DevEchoEventT request;
    request.payload = std::vector<uint8_t>{'r', 'e', 'p', 'o', 'r', 't'};
    const auto answer = awaitEvent(wrapper.send(request));
    if (answer.isFailure()) {
        ADD_FAILURE() << "no report: " << answer.failure().toString();
        return {};
    }
    // The reference cast throws std::bad_cast if the answer is another event type. echo points
    // into answer, which must stay alive until the payload is parsed.
    const auto& echo = dynamic_cast<const fb::DevEchoEventT&>(*answer.value());
    return nlohmann::json::parse(echo.payload->begin(), echo.payload->end());
}

std::vector<std::string> standInLogLines(const nlohmann::json& report)
{
    std::vector<std::string> lines;
    for (const auto& line : report.at("logs")) {
        // Entry 1, severity 2, tag "net" and message "up" give "1|2|net|up". A missing key makes
        // at() throw.
        lines.push_back(std::to_string(line.at("entry").get<int>()) + "|"
                        + std::to_string(line.at("severity").get<int>()) + "|" + line.at("tag").get<std::string>()
                        + "|" + line.at("message").get<std::string>());
    }
    return lines;
}

void RecordingReceiver::onReceive(const api::EventPtr& event)
{
    if (!recordsMemoryNotices && event->eventid == sdk_wrapper::fb_generated::EventId::LowMemoryEvent)
        return;
    // Stored before the callback runs, so onEvent already finds the event at the back of events.
    events.push_back(event);
    if (onEvent)
        onEvent(event);
}

} // namespace test_support
