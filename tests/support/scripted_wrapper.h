#pragma once

// A transport for the SDK access layer's tests: records what is sent and answers from a
// script, the way the real transport does (asynchronous answers reach the event receiver
// first and then the waiting requests; synchronous answers only their request), each on a
// later turn of the event loop. A request without a script stays unanswered.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include "sdk_wrapper/api/zr_wrapper_api.h"

namespace test_support {

class ScriptedWrapper final : public sdk_wrapper::api::ZrWrapperApi
{
public:
    struct Reply
    {
        sdk_wrapper::api::EventPtr answer;                       // the answer, or
        std::optional<sdk_wrapper::api::Failure> failure;        // a failed request, or neither: silence
    };

    // Answers the next request of that id; replies are used in order, and the last one used
    // answers every later request that finds none queued.
    template <typename E>
    void answer(sdk_wrapper::fb_generated::EventId request, E event)
    {
        m_script[request].push_back(Reply{std::make_shared<const E>(std::move(event)), std::nullopt});
    }
    void fail(sdk_wrapper::fb_generated::EventId request, const std::string& message);
    void silence(sdk_wrapper::fb_generated::EventId request);

    // An unsolicited event of the reply port, delivered at once (receiver, then waiting requests).
    template <typename E>
    void push(E event)
    {
        deliverAsync(std::make_shared<const E>(std::move(event)));
    }

    // Makes send() raise, as a transport without an entry point does.
    bool raiseOnSend = false;

    const std::vector<std::shared_ptr<sdk_wrapper::fb_generated::EventT>>& sent() const noexcept { return m_sent; }
    std::vector<int32_t> sentIds() const;
    // The last request of that class, or null.
    template <typename E>
    const E* lastSent() const
    {
        for (auto it = m_sent.rbegin(); it != m_sent.rend(); ++it) {
            if (const auto* event = dynamic_cast<const E*>(it->get()))
                return event;
        }
        return nullptr;
    }

    // The requests sent that have not ended yet (by an answer, a failure, a time-out, a cancel
    // or, for one that expects no answer, being taken).
    std::size_t unfinishedCount() const;

    // "<severity>|<tag>|<message>"
    std::vector<std::string> logLines;

    sdk_wrapper::api::PendingEvent send(const sdk_wrapper::fb_generated::EventT& event) override;
    void log(sdk_wrapper::fb_generated::LogSeverity severity, const std::string& tag, const std::string& message) override;
    sdk_wrapper::fb_generated::LogSeverity logLevel() const override { return m_logLevel; }
    void setLogLevel(sdk_wrapper::fb_generated::LogSeverity level) override { m_logLevel = level; }
    void setEventReceiver(sdk_wrapper::api::ZrWrapperApiEventReceiver* receiver) override { m_receiver = receiver; }
    sdk_wrapper::api::ZrWrapperApiEventReceiver* eventReceiver() const override { return m_receiver; }
    void triggerProducedEvent(const sdk_wrapper::api::EventPtr& event) override;

    // The answers an asynchronous request waits for; empty for a synchronous request.
    static std::vector<sdk_wrapper::fb_generated::EventId> answerIdsOf(sdk_wrapper::fb_generated::EventId request);
    static bool isAsync(sdk_wrapper::fb_generated::EventId request);

private:
    struct Waiter
    {
        std::vector<sdk_wrapper::fb_generated::EventId> answerIds;
        std::shared_ptr<sdk_wrapper::api::detail::PendingState> state;
    };

    void deliverAsync(const sdk_wrapper::api::EventPtr& event);
    void failWaiting(const sdk_wrapper::api::Failure& failure);

    std::map<sdk_wrapper::fb_generated::EventId, std::deque<Reply>> m_script;
    std::map<sdk_wrapper::fb_generated::EventId, Reply> m_lastReply;
    std::vector<std::shared_ptr<sdk_wrapper::fb_generated::EventT>> m_sent;
    std::vector<Waiter> m_waiting;
    sdk_wrapper::api::ZrWrapperApiEventReceiver* m_receiver = nullptr;
    sdk_wrapper::fb_generated::LogSeverity m_logLevel = sdk_wrapper::fb_generated::LogSeverity::v0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // Every request sent, so that those still waiting can be ended with the transport.
    std::vector<std::shared_ptr<sdk_wrapper::api::detail::PendingState>> m_requests;

public:
    // Like the real transport, ends every request still waiting ("transport closed").
    ~ScriptedWrapper() override;
};

// Runs the event loop until the task is done and returns its value (or raises what it raised).
template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr raised;
    bool done = false;
    QEventLoop loop;
    auto runner = [](QCoro::Task<T>& task, std::optional<T>& value, std::exception_ptr& raised, bool& done,
                     QEventLoop& loop) -> QCoro::Task<> {
        try {
            value.emplace(co_await task);
        } catch (...) {
            raised = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner(task, value, raised, done, loop);
    if (!done)
        loop.exec();
    if (raised)
        std::rethrow_exception(raised);
    return std::move(*value);
}

void run(QCoro::Task<> task);

// Lets the event loop handle everything queued so far.
void drainEvents();

} // namespace test_support
