#include "bloc/bloc.h"

#include "common/errors.h"

#include <QDebug>

namespace bloc {

namespace {

QCoro::Task<void> guarded(QPointer<BlocBase> holder, QCoro::Task<void> handler,
                          void (*report)(BlocBase*, std::exception_ptr))
{
    try {
        co_await std::move(handler);
    } catch (...) {
        if (holder)
            report(holder.data(), std::current_exception());
    }
}

} // namespace

void BlocBase::spawn(Handler<void> handler)
{
    detail::start(std::move(handler), detail::Guard{QPointer<QObject>(this), this}, [](QObject& owner, std::exception_ptr error) {
        emit static_cast<BlocBase&>(owner).handlerFailed(QString::fromStdString(errorText(error)));
    });
}

void spawn(QObject& owner, Handler<void> handler)
{
    detail::start(std::move(handler), detail::Guard{QPointer<QObject>(&owner), nullptr}, [](QObject& who, std::exception_ptr error) {
        // the page has no failure channel: leave a trace (the text of our own errors carries no event fields)
        qWarning().noquote() << "A handler of" << who.metaObject()->className() << "failed:"
                             << QString::fromStdString(errorText(error));
    });
}

namespace detail {

bool Guard::alive() const
{
    return owner && !(holder && holder->isClosed());
}

Relay relay(std::coroutine_handle<> waiting, PromiseBase* promise, Drain drain, void* awaiter)
{
    promise->resumeOrEnd(waiting, drain, awaiter);
    co_return;
}

void start(Handler<void> handler, Guard guard, Reporter report)
{
    const auto handle = handler.release();
    if (!guard.alive()) {
        handle.destroy();
        return;
    }
    handle.promise().bindStarted(std::move(guard), report, handle);
    handle.resume();
}

} // namespace detail

void BlocBase::spawn(QCoro::Task<void> handler)
{
    const auto report = [](BlocBase* holder, std::exception_ptr error) {
        emit holder->handlerFailed(QString::fromStdString(errorText(error)));
    };
    // the handler touches nothing of the holder after a wait (this overload's contract), and the
    // report reaches the holder only through a QPointer
    (void)guarded(QPointer<BlocBase>(this), std::move(handler), report); // detached: by contract, see above
}

std::string errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const common::Error& e) {
        return e.toString();
    } catch (const common::Exception& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace bloc
