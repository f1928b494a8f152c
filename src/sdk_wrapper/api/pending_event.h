#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QMetaObject>
#include <QPointer>

#include "sdk_wrapper/api/failure.h"

class QObject;
class QTimer;

namespace sdk_wrapper::api {

namespace detail {

struct TimerDeleter
{
    void operator()(QTimer* timer) const noexcept;
};

// The shared end of a pending request: the transport completes it, the sender awaits it.
struct PendingState
{
    std::optional<EventResult> result;
    std::exception_ptr raised;
    std::coroutine_handle<> waiter;
    // A bound await resumes its coroutine only while `context` lives.
    bool bound = false;
    QPointer<QObject> context;
    QMetaObject::Connection contextWatch;
    std::unique_ptr<QTimer, TimerDeleter> timer;
    // Run once when the request completes, by whatever road: the transport lets go of
    // the request there (its place in the waiting list, its own port).
    std::function<void()> onSettled;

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
// is over (see StepScope), never inside it. Copies share the one request.
//
// A request that gets no answer completes with a RequestEndedError of its own kind:
// TransportClosedError when the transport is destroyed, RequestTimeoutError after the
// time-out set by withTimeout(), RequestCancelledError after cancel() or when the object
// of a bound await goes away, NoAnswerExpectedError once the SDK took a request that
// expects no answer. Nothing times out unless the caller asks for it.
class PendingEvent
{
public:
    PendingEvent();
    explicit PendingEvent(std::shared_ptr<detail::PendingState> state) : m_state(std::move(state)) {}

    static PendingEvent raised(std::exception_ptr error);

    bool isReady() const noexcept { return m_state->done(); }

    // The outcome of a ready request (a copy; the event is shared). Raises a StateError
    // when the request is not complete yet.
    EventResult result() const;

    // Gives the request up: unless it is complete already, it completes now with a
    // RequestCancelledError and the transport forgets it (a later answer goes to the
    // requests still waiting, or to nobody).
    void cancel() const;

    // Completes the request with a RequestTimeoutError unless it is complete `limit`
    // after this call (0: on the next turn of the event loop). A later call replaces the
    // time-out. Returns this request, so that it reads send(event).withTimeout(limit).
    PendingEvent withTimeout(std::chrono::milliseconds limit) const;

    // Completes the request with `value` unless it is complete already, and resumes the
    // awaiting coroutine now, inside this call, whatever step is running and even when its
    // resumption was scheduled already (that one then does nothing). For an owner that goes
    // away and must see the coroutines waiting on its requests finish before it does.
    void endNow(EventResult value) const;

    // Completes the request unless it is complete already; the awaiting coroutine, if
    // any, resumes when the current step is over.
    static void complete(const std::shared_ptr<detail::PendingState>& state, EventResult value);
    static void fail(const std::shared_ptr<detail::PendingState>& state, std::exception_ptr error);

    class Awaiter
    {
    public:
        Awaiter(std::shared_ptr<detail::PendingState> state, QObject* context, bool bound)
            : m_state(std::move(state)), m_context(context), m_bound(bound)
        {
        }
        ~Awaiter();
        Awaiter(Awaiter&&) noexcept = default; // only before it is awaited
        Awaiter& operator=(Awaiter&&) = delete;

        bool await_ready() const noexcept { return m_state->done(); }
        // Raises a StateError when another coroutine already awaits the request.
        bool await_suspend(std::coroutine_handle<> waiter);
        EventResult await_resume() const;

    private:
        std::shared_ptr<detail::PendingState> m_state;
        QObject* m_context;
        bool m_bound;
        std::coroutine_handle<> m_waiter;
    };

    Awaiter operator co_await() const noexcept { return Awaiter(m_state, nullptr, false); }

    // The awaiting form for a coroutine that runs on behalf of `context` (a page, a state
    // holder): `co_await pending.boundTo(this)`. When `context` is destroyed before the
    // coroutine would resume, the request is cancelled and the coroutine is never resumed;
    // its frame stays suspended and is not freed (nothing may run in it any more, and
    // nothing else can safely end it), so keep what such a coroutine holds small.
    Awaiter boundTo(QObject* context) const noexcept { return Awaiter(m_state, context, true); }

private:
    std::shared_ptr<detail::PendingState> m_state;
};

} // namespace sdk_wrapper::api
