#include "sdk_wrapper/api/pending_event.h"

#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace sdk_wrapper::api {

namespace {

// Requests completed during the current step of the event loop, whose awaiting
// coroutines resume once that step is over.
thread_local int t_stepDepth = 0;
thread_local std::vector<std::shared_ptr<detail::PendingState>> t_completed;

void resumeWaiter(const std::shared_ptr<detail::PendingState>& state)
{
    // The waiter is read now: a coroutine destroyed since the completion has cleared it.
    auto waiter = std::exchange(state->waiter, nullptr);
    if (!waiter)
        return;
    // A bound coroutine whose object is gone would run on behalf of nothing.
    if (state->bound && !state->context)
        return;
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
    if (auto* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, [state] { resumeWaiter(state); }, Qt::QueuedConnection);
}

// What every completion does after storing the outcome: lets go of the time-out, the
// watch on the bound object and the transport's hold, then schedules the resumption.
void settle(const std::shared_ptr<detail::PendingState>& state)
{
    state->timer.reset();
    QObject::disconnect(std::exchange(state->contextWatch, {}));
    if (auto onSettled = std::exchange(state->onSettled, {}))
        onSettled();
    resumeLater(state);
}

} // namespace

namespace detail {

void TimerDeleter::operator()(QTimer* timer) const noexcept
{
    // The time-out may be let go of from its own signal.
    timer->stop();
    timer->deleteLater();
}

} // namespace detail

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
    if (!isReady())
        throw common::StateError("The request has not completed yet");
    if (m_state->raised)
        std::rethrow_exception(m_state->raised);
    return *m_state->result;
}

void PendingEvent::cancel() const
{
    complete(m_state, Failure::of(RequestCancelledError()));
}

PendingEvent PendingEvent::withTimeout(std::chrono::milliseconds limit) const
{
    if (isReady())
        return *this;
    auto timer = std::unique_ptr<QTimer, detail::TimerDeleter>(new QTimer());
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout,
                     [weak = std::weak_ptr<detail::PendingState>(m_state), limit] {
                         if (auto state = weak.lock())
                             complete(state, Failure::of(RequestTimeoutError(limit)));
                     });
    timer->start(limit);
    m_state->timer = std::move(timer);
    return *this;
}

void PendingEvent::endNow(EventResult value) const
{
    complete(m_state, std::move(value));
    resumeWaiter(m_state);
}

void PendingEvent::complete(const std::shared_ptr<detail::PendingState>& state, EventResult value)
{
    if (state->done())
        return;
    state->result.emplace(std::move(value));
    settle(state);
}

void PendingEvent::fail(const std::shared_ptr<detail::PendingState>& state, std::exception_ptr error)
{
    if (state->done())
        return;
    state->raised = std::move(error);
    settle(state);
}

PendingEvent::Awaiter::~Awaiter()
{
    if (m_waiter && m_state->waiter == m_waiter)
        m_state->waiter = nullptr;
}

bool PendingEvent::Awaiter::await_suspend(std::coroutine_handle<> waiter)
{
    if (m_state->waiter)
        throw common::StateError("A pending request is awaited by one coroutine at most");
    m_waiter = waiter;
    m_state->waiter = waiter;
    if (m_bound) {
        m_state->bound = true;
        m_state->context = m_context;
        if (m_context == nullptr) {
            // Nothing to run on behalf of: the request is given up at once.
            complete(m_state, Failure::of(RequestCancelledError()));
            return true;
        }
        m_state->contextWatch = QObject::connect(
            m_context, &QObject::destroyed, [weak = std::weak_ptr<detail::PendingState>(m_state)] {
                if (auto state = weak.lock())
                    complete(state, Failure::of(RequestCancelledError()));
            });
    }
    return true;
}

EventResult PendingEvent::Awaiter::await_resume() const
{
    if (m_state->raised)
        std::rethrow_exception(m_state->raised);
    return *m_state->result;
}

} // namespace sdk_wrapper::api
