#pragma once

#include "bloc/handler.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace bloc {

// The QObject side of every state holder: templates cannot declare signals, so the
// notification lives here. Receivers read the new state from the holder itself
// (or use bloc::listen, which hands it over typed).
class BlocBase : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A closed holder drops further events and emissions, so a handler that resumes
    // after its page went away changes nothing.
    [[nodiscard]] bool isClosed() const { return m_closed; }
    // Subclasses that hold subscriptions end them here, then call this.
    virtual void close() { m_closed = true; }

signals:
    // Emitted once per accepted emission, after state() has the new value.
    void stateChanged();
    // A handler ended with an error; the state stays as the handler left it. The message is
    // the error's text form ("Exception: ..." for a plain exception).
    void handlerFailed(const QString& message);

protected:
    // Starts a handler for this holder: it runs up to its first wait at once, and after each
    // wait goes on only while the holder exists and is not closed (see Handler). An error it
    // raises is reported through handlerFailed (while the holder exists) instead of being lost.
    void spawn(Handler<void> handler);
    // Runs a coroutine that touches nothing of the holder after a wait.
    void spawn(QCoro::Task<void> handler);

    bool m_closed = false;
};

// The text form of an error: "Exception: ..." for a plain exception, "Bad state: ..." for a
// state error, what() for any other exception.
[[nodiscard]] std::string errorText(const std::exception_ptr& error);

// A state holder without typed events: methods of the subclass compute states and emit them.
// Where State has equality, an emission equal to the current state is dropped; states
// without equality (popups, page states that must re-render) are always delivered.
template <class State>
class Cubit : public BlocBase
{
public:
    explicit Cubit(State initial, QObject* parent = nullptr)
        : BlocBase(parent)
        , m_state(std::move(initial))
    {
    }

    [[nodiscard]] const State& state() const { return m_state; }

protected:
    // Returns whether the state was taken (false when closed or equal to the current one).
    bool emit_(State next)
    {
        if (m_closed)
            return false;
        if constexpr (std::equality_comparable<State>) {
            if (next == m_state)
                return false;
        }
        m_state = std::move(next);
        emit stateChanged();
        return true;
    }

private:
    State m_state;
};

// Events in, states out. add() runs the event's handler at once, on the caller's thread
// (the Qt event loop): a handler does not wait for an earlier one to finish. Handlers
// that wait for something are coroutines started from onEvent; anything after their
// first co_await must check that the holder still exists (QPointer) and may find it closed.
template <class Event, class State>
class Bloc : public Cubit<State>
{
public:
    using Cubit<State>::Cubit;

    void add(Event event)
    {
        if (this->m_closed)
            return;
        onEvent(std::move(event));
    }

protected:
    virtual void onEvent(Event event) = 0;
};

// Connects a typed receiver: callback(const State&) runs for each new state while
// context lives (the usual Qt rule for a connection with a context object).
template <class Holder, class Callback>
QMetaObject::Connection listen(Holder& holder, const QObject* context, Callback callback)
{
    QPointer<Holder> source(&holder);
    return QObject::connect(&holder, &BlocBase::stateChanged, context,
                            [source, callback = std::move(callback)]() mutable {
                                if (source)
                                    callback(source->state());
                            });
}

} // namespace bloc
