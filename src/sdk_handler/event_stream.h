#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace sdk_handler {

namespace detail {
// Reports a subscriber that raised; the stream drops the error so one subscriber cannot stop
// the others or escape into the event loop.
void reportFailedSubscriber() noexcept;
} // namespace detail

// A handle on one subscription; dropping the handle keeps the subscription, cancel() ends it.
// A subscription also ends by itself when its context object is destroyed.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<bool> active) : m_active(std::move(active)) {}

    void cancel() noexcept
    {
        if (m_active)
            *m_active = false;
    }
    bool isActive() const noexcept { return m_active && *m_active; }

private:
    std::shared_ptr<bool> m_active;
};

// A broadcast stream of values from the SDK's listeners to state holders. Values go only to
// the subscribers present when they are added (nothing is kept for late subscribers) and are
// delivered on a later turn of the Qt event loop, in the order added, each in the thread of
// its subscriber's context. Because the transport resumes a request waiting for an event only
// after the event was handed to the listeners, and the repository lets the event loop turn
// once before it hands its answer back, a subscriber sees an event before the request that
// awaited it continues.
template <typename T>
class EventStream
{
public:
    EventStream() = default;
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // `onValue` runs for each later value until the subscription is cancelled or `context`
    // is destroyed. `context` must not be null.
    Subscription subscribe(QObject* context, std::function<void(const T&)> onValue)
    {
        Q_ASSERT(context);
        // Those that ended go now, not only with the next value: a stream may carry none for
        // a whole session while page after page subscribes to it.
        dropEnded();
        auto active = std::make_shared<bool>(true);
        m_subscribers.push_back({QPointer<QObject>(context), std::make_shared<std::function<void(const T&)>>(std::move(onValue)), active});
        return Subscription(active);
    }

    void add(const T& value)
    {
        dropEnded();
        for (const auto& subscriber : m_subscribers) {
            // Queued on the context: Qt drops the call when the context goes first.
            QMetaObject::invokeMethod(
                subscriber.context.data(),
                [callback = subscriber.callback, active = subscriber.active, value] {
                    if (!*active)
                        return;
                    try {
                        (*callback)(value);
                    } catch (...) {
                        detail::reportFailedSubscriber();
                    }
                },
                Qt::QueuedConnection);
        }
    }

    std::size_t subscriberCount() const
    {
        return std::count_if(m_subscribers.begin(), m_subscribers.end(),
                             [](const Subscriber& s) { return s.context && *s.active; });
    }

private:
    struct Subscriber
    {
        QPointer<QObject> context;
        std::shared_ptr<std::function<void(const T&)>> callback;
        std::shared_ptr<bool> active;
    };

    // So the stream holds its live subscriptions and at most those that ended since the last
    // subscription or value.
    void dropEnded()
    {
        std::erase_if(m_subscribers, [](const Subscriber& s) { return !s.context || !*s.active; });
    }

    std::vector<Subscriber> m_subscribers;
};

// A value-less stream element, for streams that only signal.
struct Signal
{
    bool operator==(const Signal&) const = default;
};

} // namespace sdk_handler
