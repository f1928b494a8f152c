#pragma once

// Runs the application's start-up steps (setUpLocator, registerServices) to their end on a
// local event loop, for tests. QCoro::waitFor never returns for a task that fails before its
// first suspension, so a start without the SDK library would wait for ever; here it ends at
// once, with the loader's message.

#include "bloc/bloc.h"

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <exception>
#include <string>

namespace test_support {

// The empty text when the steps succeeded, else the text of what they raised.
inline std::string startUpFailure(QCoro::Task<void> steps)
{
    bool done = false;
    std::exception_ptr error;
    QEventLoop loop;
    auto runner = [](QCoro::Task<void>& steps, bool& done, std::exception_ptr& error,
                     QEventLoop& loop) -> QCoro::Task<void> {
        try {
            co_await steps;
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner(steps, done, error, loop);
    if (!done)
        loop.exec();
    return error ? bloc::errorText(error) : std::string();
}

} // namespace test_support
