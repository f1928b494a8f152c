/*
 * Stands in for the SDK transport in tests: each sent event is recorded, then settled from a
 * script kept per event id. Replies are queued on the Qt event loop, so a test sees nothing until
 * that loop turns, through run or drainEvents. Synchronous requests are completed directly, while
 * asynchronous ones wait in m_waiting until an event with a matching answer id is delivered. The
 * Qt application that all this needs is registered as a global test environment.
 */
#include "support/scripted_wrapper.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <gtest/gtest.h>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/enum_info.h"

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
        // An application made elsewhere is left alone; m_application then stays empty and TearDown
        // destroys nothing.
        if (QCoreApplication::instance())
            return;
        // Static because QCoreApplication keeps a reference to argc and the argv pointer for its
        // whole life.
        static int argc = 1;
        static char name[] = "scripted_wrapper_test";
        static char* argv[] = {name, nullptr};
        m_application = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_application.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_application;
};

// Registered during static initialisation, so before the tests run; googletest takes ownership of
// the object.
[[maybe_unused]] testing::Environment* const kQtEnvironment = testing::AddGlobalTestEnvironment(new QtEnvironment);

void later(std::function<void()> step)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

} // namespace

std::vector<fb::EventId> ScriptedWrapper::answerIdsOf(fb::EventId request)
{
    switch (fb::enumValue(request)) {
    case 11: return {fb::fromValue<fb::EventId>(34)};
    case 12: return {fb::fromValue<fb::EventId>(35)};
    case 13: return {fb::fromValue<fb::EventId>(52)};
    case 16: return {fb::fromValue<fb::EventId>(41)};
    case 19: return {fb::fromValue<fb::EventId>(42)};
    case 20: return {fb::fromValue<fb::EventId>(55)};
    case 27: return {fb::fromValue<fb::EventId>(53)};
    case 158: return {fb::fromValue<fb::EventId>(54)};
    case 159: return {fb::fromValue<fb::EventId>(53)};
    default: return {};
    }
}

// Ids 1 and 14 count as asynchronous although they have no answer ids; send relies on that
// combination to end them at once.
bool ScriptedWrapper::isAsync(fb::EventId request)
{
    const int32_t id = fb::enumValue(request);
    return id == 1 || id == 14 || !answerIdsOf(request).empty();
}

// Clearing the shared flag first turns replies still queued on the loop into no-ops; then whatever
// is still pending fails, so no awaiting coroutine is left hanging.
ScriptedWrapper::~ScriptedWrapper()
{
    *m_alive = false;
    const api::StepScope step;
    const auto closed = api::Failure::of(common::StateError("transport closed"));
    for (const auto& state : m_requests)
        api::PendingEvent::complete(state, closed); // no-op for those already complete
}

void ScriptedWrapper::fail(fb::EventId request, const std::string& message)
{
    m_script[request].push_back(Reply{nullptr, api::Failure::of(common::StateError(message))});
}

// An empty Reply leaves the request pending. Like other replies it is remembered, so later sends
// of this id stay silent too until more is scripted.
void ScriptedWrapper::silence(fb::EventId request)
{
    m_script[request].push_back(Reply{});
}

std::vector<int32_t> ScriptedWrapper::sentIds() const
{
    std::vector<int32_t> ids;
    for (const auto& event : m_sent)
        ids.push_back(fb::enumValue(event->eventid));
    return ids;
}

std::size_t ScriptedWrapper::unfinishedCount() const
{
    return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                                                  [](const auto& state) { return !state->done(); }));
}

api::PendingEvent ScriptedWrapper::send(const fb::EventT& event)
{
    if (raiseOnSend)
        throw common::StateError("no entry point for sending");
    m_sent.push_back(std::shared_ptr<fb::EventT>(event.clone()));
    auto state = std::make_shared<api::detail::PendingState>();
    m_requests.push_back(state);
    const bool async = isAsync(event.eventid);
    if (async && answerIdsOf(event.eventid).empty()) {
        // like the real transport: taken, and nothing answers it
        api::PendingEvent::complete(state, api::Failure::of(api::NoAnswerExpectedError()));
        return api::PendingEvent(state);
    }
    if (async)
        m_waiting.push_back({answerIdsOf(event.eventid), state});

    // Scripted replies are used in order and the last one repeats: with A and B scripted, three
    // sends get A, B, B. An id that was never scripted stays pending.
    std::optional<Reply> reply;
    auto found = m_script.find(event.eventid);
    if (found != m_script.end() && !found->second.empty()) {
        reply = found->second.front();
        found->second.pop_front();
        m_lastReply[event.eventid] = *reply;
    } else if (auto last = m_lastReply.find(event.eventid); last != m_lastReply.end()) {
        reply = last->second;
    }
    if (!reply || (!reply->answer && !reply->failure))
        return api::PendingEvent(state);

    // The lambda may run after this object is gone, so it holds its own copy of m_alive and checks
    // it before touching any member.
    later([this, alive = m_alive, async, state, reply = *reply] {
        if (!*alive)
            return;
        if (!async) {
            const api::StepScope step;
            if (reply.failure)
                api::PendingEvent::complete(state, *reply.failure);
            else
                api::PendingEvent::complete(state, reply.answer);
        } else if (reply.failure) {
            // Fails every waiting asynchronous request, not just the one whose script held the
            // failure.
            failWaiting(*reply.failure);
        } else {
            deliverAsync(reply.answer);
        }
    });
    return api::PendingEvent(state);
}

// The receiver sees the event before any waiter completes. One event can complete several
// requests: ids 27 and 159 both wait for 53. A request whose answer ids don't match keeps waiting.
void ScriptedWrapper::deliverAsync(const api::EventPtr& event)
{
    const api::StepScope step;
    if (m_receiver)
        m_receiver->onReceive(event);
    // Taking the list out first lets a send made during completion append to m_waiting without
    // disturbing this iteration.
    auto waiting = std::exchange(m_waiting, {});
    for (auto& waiter : waiting) {
        if (std::find(waiter.answerIds.begin(), waiter.answerIds.end(), event->eventid) != waiter.answerIds.end())
            api::PendingEvent::complete(waiter.state, event);
        else
            m_waiting.push_back(std::move(waiter));
    }
}

void ScriptedWrapper::failWaiting(const api::Failure& failure)
{
    const api::StepScope step;
    for (auto& waiter : std::exchange(m_waiting, {}))
        api::PendingEvent::complete(waiter.state, failure);
}

void ScriptedWrapper::log(fb::LogSeverity severity, const std::string& tag, const std::string& message)
{
    logLines.push_back(std::to_string(fb::enumValue(severity)) + "|" + tag + "|" + message);
}

// Reaches the receiver immediately, without the event loop, and completes no waiting request.
void ScriptedWrapper::triggerProducedEvent(const api::EventPtr& event)
{
    if (m_receiver)
        m_receiver->onReceive(event);
}

void run(QCoro::Task<> task)
{
    std::exception_ptr raised;
    bool done = false;
    QEventLoop loop;
    auto runner = [](QCoro::Task<>& task, std::exception_ptr& raised, bool& done, QEventLoop& loop) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (...) {
            // Kept for rethrowing after the loop has ended, so the test sees the task's own
            // exception.
            raised = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner(task, raised, done, loop);
    // A task that finishes without suspending has already called quit on a loop not yet running,
    // which has no effect; exec would then never return.
    if (!done)
        loop.exec();
    if (raised)
        std::rethrow_exception(raised);
}

void drainEvents()
{
    // Twice: a delivery may queue one further step (the repository's turn of the loop).
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace test_support
