#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace bloc {

// Lets concurrent handlers take turns over a read-modify-write that spans co_awaits (such
// as updating a stored map), so that no update is lost. Waiters go in arrival order. Single
// thread only (the Qt event loop).
//
//     auto turn = co_await m_entryLock.lock();
//     ... read, change, write ...
//     // the turn ends when `turn` goes out of scope
//
// A turn may outlive the mutex (a handler that resumes after its holder was destroyed):
// the state is shared, so ending that turn stays safe.
class AsyncMutex
{
    struct State : std::enable_shared_from_this<State>
    {
        bool locked = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    class [[nodiscard]] Turn
    {
    public:
        Turn() = default;
        explicit Turn(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Turn(Turn&&) noexcept = default;
        Turn& operator=(Turn&& other) noexcept
        {
            if (this != &other) {
                release();
                m_state = std::move(other.m_state);
            }
            return *this;
        }
        ~Turn() { release(); }

        void release()
        {
            const auto state = std::exchange(m_state, nullptr);
            if (!state)
                return;
            if (state->waiters.empty()) {
                state->locked = false;
                return;
            }
            const auto next = state->waiters.front();
            state->waiters.pop_front();
            next.resume(); // stays locked: the turn passes on
        }

    private:
        std::shared_ptr<State> m_state;
    };

    // Trivially destructible on purpose: GCC 12 may destroy the temporary of a co_await
    // expression twice. The state is alive whenever it is used: the mutex holds it until a
    // waiter is queued, and from then on the turn that will resume the waiter does.
    struct Awaiter
    {
        State* state;
        bool await_ready() const noexcept { return !state->locked; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        Turn await_resume()
        {
            state->locked = true;
            return Turn(state->shared_from_this());
        }
    };

    Awaiter lock() { return Awaiter{m_state.get()}; }
    [[nodiscard]] bool isLocked() const { return m_state->locked; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace bloc
