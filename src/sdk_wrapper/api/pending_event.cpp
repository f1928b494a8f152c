#include "sdk_wrapper/api/pending_event.h"

#include <cassert>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

namespace sdk_wrapper::api {

namespace {

// Requests completed during the current step of the event loop, whose awaiting
// coroutines resume once that step is over.
thread_local int t_stepDepth = 0;
thread_local std::vector<std::shared_ptr<detail::PendingState>> t_completed;

void resumeWaiter(const std::shared_ptr<detail::PendingState>& state)
{
    // The waiter is read now: a coroutine destroyed since the completion has cleared it.
    if (auto waiter = std::exchange(state->waiter, nullptr))
        waiter.resume();
}

void resumeLater(const std::shared_ptr<detail::PendingState>& state)
{
    if (!state->waiter)
        return;
    if (t_stepDepth > 0) {
        t_completed.push_back(state);
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [state] { resumeWaiter(state); }, Qt::QueuedConnection);
}

} // namespace

StepScope::StepScope() noexcept
{
    ++t_stepDepth;
}

StepScope::~StepScope()
{
    if (--t_stepDepth > 0)
        return;
    // A resumed coroutine may complete further requests (or run a step of its own);
    // those wait for the next round of this loop.
    while (!t_completed.empty()) {
        auto completed = std::exchange(t_completed, {});
        for (const auto& state : completed)
            resumeWaiter(state);
    }
}

PendingEvent::PendingEvent() : m_state(std::make_shared<detail::PendingState>()) {}

PendingEvent PendingEvent::raised(std::exception_ptr error)
{
    auto state = std::make_shared<detail::PendingState>();
    state->raised = std::move(error);
    return PendingEvent(std::move(state));
}

EventResult PendingEvent::result() const
{
    assert(isReady());
    if (m_state->raised)
        std::rethrow_exception(m_state->raised);
    return *m_state->result;
}

void PendingEvent::complete(const std::shared_ptr<detail::PendingState>& state, EventResult value)
{
    if (state->done())
        return;
    state->result.emplace(std::move(value));
    resumeLater(state);
}

void PendingEvent::fail(const std::shared_ptr<detail::PendingState>& state, std::exception_ptr error)
{
    if (state->done())
        return;
    state->raised = std::move(error);
    resumeLater(state);
}

PendingEvent::Awaiter::~Awaiter()
{
    if (m_waiter && m_state->waiter == m_waiter)
        m_state->waiter = nullptr;
}

void PendingEvent::Awaiter::await_suspend(std::coroutine_handle<> waiter) noexcept
{
    assert(!m_state->waiter && "a pending event has one awaiting coroutine at most");
    m_waiter = waiter;
    m_state->waiter = waiter;
}

EventResult PendingEvent::Awaiter::await_resume() const
{
    if (m_state->raised)
        std::rethrow_exception(m_state->raised);
    return *m_state->result;
}

} // namespace sdk_wrapper::api
