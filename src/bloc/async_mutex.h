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
    struct State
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

    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return !state->locked; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        Turn await_resume()
        {
            state->locked = true;
            return Turn(state);
        }
    };

    Awaiter lock() { return Awaiter{m_state}; }
    [[nodiscard]] bool isLocked() const { return m_state->locked; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace bloc
