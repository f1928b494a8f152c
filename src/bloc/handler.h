#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace bloc {

class BlocBase;

template <class T = void>
class Handler;

namespace detail {

// Who a handler works for. The frame goes on after a wait only while the owner exists and,
// for a state holder, is not closed.
struct Guard
{
    QPointer<QObject> owner;
    const BlocBase* holder = nullptr; // the owner as a state holder; read only while owner lives

    [[nodiscard]] bool alive() const;
};

// Called at the end of a started handler that failed, while its owner lives.
using Reporter = void (*)(QObject& owner, std::exception_ptr error);

class PromiseBase;

// Starts a handler's frame for its owner (or drops it when the owner has gone already).
void start(Handler<void> handler, Guard guard, Reporter report);

// The frame that the awaited operation resumes in place of the handler's own: it resumes the
// handler while the owner lives, and otherwise destroys the handler's frames (the started one
// and every handler it awaits), so no line after the wait runs and every local is destroyed.
struct Relay
{
    struct promise_type
    {
        Relay get_return_object() { return Relay{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// Takes the answer of a wait that the handler will not see, so that what it hands over is
// given back (a mutex turn passes on) instead of being lost with the frame.
using Drain = void (*)(void* awaiter);

Relay relay(std::coroutine_handle<> waiting, PromiseBase* promise, Drain drain, void* awaiter);

// The awaiter of a QCoro task, a Qt object QCoro awaits, or a plain awaiter.
template <class Awaitable>
decltype(auto) awaiterOf(Awaitable&& awaitable)
{
    using Plain = std::remove_cvref_t<Awaitable>;
    if constexpr (requires { typename QCoro::detail::awaiter_type_t<Plain>; })
        return QCoro::detail::awaiter_type_t<Plain>{awaitable};
    else if constexpr (requires { std::forward<Awaitable>(awaitable).operator co_await(); })
        return std::forward<Awaitable>(awaitable).operator co_await();
    else if constexpr (requires { operator co_await(std::forward<Awaitable>(awaitable)); })
        return operator co_await(std::forward<Awaitable>(awaitable));
    else
        return std::forward<Awaitable>(awaitable); // the operand lives until the wait ends
}

// Wraps the awaiter of anything a handler waits for: the operation resumes a Relay.
// Trivially destructible when the inner awaiter is (GCC 12 may destroy a co_await
// temporary twice).
template <class Inner>
struct GuardedAwaiter
{
    Inner inner;
    PromiseBase* promise;

    bool await_ready() { return inner.await_ready(); }

    template <class Promise>
    auto await_suspend(std::coroutine_handle<Promise> waiting)
    {
        const std::coroutine_handle<> relayed = relay(waiting, promise, &GuardedAwaiter::drain, this).handle;
        using Answer = decltype(inner.await_suspend(relayed));
        try {
            if constexpr (std::is_void_v<Answer>) {
                inner.await_suspend(relayed);
            } else if constexpr (std::is_same_v<Answer, bool>) {
                if (!inner.await_suspend(relayed)) {
                    relayed.destroy(); // not suspended: the handler goes on at once
                    return false;
                }
                return true;
            } else {
                return inner.await_suspend(relayed);
            }
        } catch (...) {
            relayed.destroy();
            throw;
        }
    }

    decltype(auto) await_resume() { return inner.await_resume(); }

    static void drain(void* self)
    {
        try {
            (void)static_cast<GuardedAwaiter*>(self)->inner.await_resume();
        } catch (...) {
            // nobody is left to hear of it
        }
    }
};

class PromiseBase
{
public:
    std::suspend_always initial_suspend() noexcept { return {}; } // the spawn starts it
    void unhandled_exception() noexcept { m_error = std::current_exception(); }

    struct FinalAwaiter
    {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept
        {
            return static_cast<PromiseBase&>(self.promise()).finish(self);
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    template <class U>
    auto await_transform(Handler<U>&& inner);

    template <class Awaitable>
    auto await_transform(Awaitable&& awaitable)
    {
        using Inner = decltype(awaiterOf(std::forward<Awaitable>(awaitable)));
        return GuardedAwaiter<Inner>{awaiterOf(std::forward<Awaitable>(awaitable)), this};
    }

    // Resumes the waiting frame while the owner lives; otherwise ends the whole chain.
    void resumeOrEnd(std::coroutine_handle<> waiting, Drain drain, void* awaiter)
    {
        if (m_guard.alive()) {
            waiting.resume();
            return;
        }
        const auto started = m_started;
        drain(awaiter);
        started.destroy();
    }

    void bindStarted(detail::Guard guard, Reporter report, std::coroutine_handle<> self)
    {
        m_guard = std::move(guard);
        m_report = report;
        m_started = self;
    }

    void bindInner(const PromiseBase& outer, std::coroutine_handle<> continuation)
    {
        m_guard = outer.m_guard;
        m_started = outer.m_started;
        m_continuation = continuation;
    }

    void rethrowError() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::coroutine_handle<> finish(std::coroutine_handle<> self) noexcept
    {
        if (m_continuation) {
            // an awaited handler: back to the one that waits for it, while the owner lives
            if (m_guard.alive())
                return m_continuation;
            m_started.destroy(); // this frame too: it belongs to a temporary of the chain
            return std::noop_coroutine();
        }
        // the started handler: report a failure, then free the frame
        const auto error = m_error;
        const auto report = m_report;
        const QPointer<QObject> owner = m_guard.owner;
        const bool alive = m_guard.alive();
        self.destroy();
        if (error && alive && owner && report)
            report(*owner, error);
        return std::noop_coroutine();
    }

    detail::Guard m_guard;
    Reporter m_report = nullptr;
    std::coroutine_handle<> m_started;      // the frame a spawn started; ends the chain
    std::coroutine_handle<> m_continuation; // the handler awaiting this one, if any
    std::exception_ptr m_error;
};

template <class T>
class Promise : public PromiseBase
{
public:
    Handler<T> get_return_object();
    template <class U>
    void return_value(U&& value)
    {
        m_value.emplace(std::forward<U>(value));
    }
    T result()
    {
        rethrowError();
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
};

template <>
class Promise<void> : public PromiseBase
{
public:
    Handler<void> get_return_object();
    void return_void() noexcept {}
    void result() { rethrowError(); }
};

} // namespace detail

// The return type of a coroutine that works for a QObject (a state holder or a page) and
// touches it after a wait. It starts only through a spawn (BlocBase::spawn, bloc::spawn),
// which names its owner; every wait in it, and in the handlers it awaits, goes on only while
// the owner exists and is not closed. When the owner has gone, the handler's frames are
// destroyed at that wait: no line after it runs, every local is destroyed, nothing is
// reported. A handler may await QCoro tasks, the Qt objects QCoro awaits, plain awaiters
// and other handlers (which share its owner).
template <class T>
class [[nodiscard]] Handler
{
public:
    using promise_type = detail::Promise<T>;

    explicit Handler(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
    Handler(Handler&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Handler& operator=(Handler&&) = delete;
    Handler(const Handler&) = delete;
    ~Handler()
    {
        // idempotent: see GuardedAwaiter
        if (const auto handle = std::exchange(m_handle, {}))
            handle.destroy();
    }

private:
    friend class detail::PromiseBase;
    friend void detail::start(Handler<void> handler, detail::Guard guard, detail::Reporter report);

    std::coroutine_handle<promise_type> release() { return std::exchange(m_handle, {}); }

    std::coroutine_handle<promise_type> m_handle;
};

namespace detail {

template <class T>
Handler<T> Promise<T>::get_return_object()
{
    return Handler<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Handler<void> Promise<void>::get_return_object()
{
    return Handler<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

template <class U>
auto PromiseBase::await_transform(Handler<U>&& inner)
{
    struct Awaiter
    {
        std::coroutine_handle<Promise<U>> inner;
        PromiseBase* outer;

        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> waiting) noexcept
        {
            inner.promise().bindInner(*outer, waiting);
            return inner;
        }
        U await_resume() { return inner.promise().result(); }
    };
    // the frame stays with the Handler temporary, which lives until the wait ends
    return Awaiter{inner.m_handle, this};
}

} // namespace detail

// Starts a handler for a page or another QObject that is not a state holder. A failure is
// logged (a state holder reports it through handlerFailed instead).
void spawn(QObject& owner, Handler<void> handler);

} // namespace bloc
