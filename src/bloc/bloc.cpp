#include "bloc/bloc.h"

#include "common/errors.h"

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

void BlocBase::spawn(QCoro::Task<void> handler)
{
    (void)guarded(QPointer<BlocBase>(this), std::move(handler), [](BlocBase* holder, std::exception_ptr error) {
        emit holder->handlerFailed(errorText(error));
    });
}

QString BlocBase::errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const common::Error& e) {
        return QString::fromStdString(e.toString());
    } catch (const common::Exception& e) {
        return QString::fromStdString(e.toString());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace bloc
