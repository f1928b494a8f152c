#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

#include "sdk_wrapper/api/failure.h"

namespace sdk_wrapper::api {

namespace detail {

// The shared end of a pending request: the transport completes it, the sender awaits it.
struct PendingState
{
    std::optional<EventResult> result;
    std::exception_ptr raised;
    std::coroutine_handle<> waiter;

    bool done() const noexcept { return result.has_value() || raised != nullptr; }
};

} // namespace detail

// One step of the event loop that may complete requests, such as the handling of one
// port message. Coroutines awaiting the requests it completes resume when the outermost
// step ends, in the order of completion; a request completed outside any step resumes its
// coroutine on a later turn of the event loop.
class StepScope
{
public:
    StepScope() noexcept;
    ~StepScope();
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;
};

// The pending result of one send: completes with a failure-or-event, or raises what the
// send itself raised (a packing error, an entry point the SDK never handed over). Await
// it from a QCoro::Task; the awaiting coroutine resumes once the step that completed it
// is over (see StepScope), never inside it. A send that nobody awaits costs
// nothing but its place in the transport's list of waiting requests.
class PendingEvent
{
public:
    PendingEvent();
    explicit PendingEvent(std::shared_ptr<detail::PendingState> state) : m_state(std::move(state)) {}

    static PendingEvent raised(std::exception_ptr error);

    bool isReady() const noexcept { return m_state->done(); }

    // The outcome of a ready request (a copy; the event is shared).
    EventResult result() const;

    // Completes the request unless it is complete already; the awaiting coroutine, if
    // any, resumes when the current step is over.
    static void complete(const std::shared_ptr<detail::PendingState>& state, EventResult value);
    static void fail(const std::shared_ptr<detail::PendingState>& state, std::exception_ptr error);

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<detail::PendingState> state) : m_state(std::move(state)) {}
        ~Awaiter();
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;

        bool await_ready() const noexcept { return m_state->done(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept;
        EventResult await_resume() const;

    private:
        std::shared_ptr<detail::PendingState> m_state;
        std::coroutine_handle<> m_waiter;
    };

    Awaiter operator co_await() const noexcept { return Awaiter(m_state); }

private:
    std::shared_ptr<detail::PendingState> m_state;
};

} // namespace sdk_wrapper::api
