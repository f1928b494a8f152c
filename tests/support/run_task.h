#pragma once

// Runs a coroutine to its end on a local event loop, for tests whose tasks cannot fail
// (test_support::run in scripted_wrapper.h also carries errors, but needs the SDK layer).

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <optional>

namespace test_support {

template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> value;
    bool done = false;
    QEventLoop loop;
    auto runner = [&]() -> QCoro::Task<> {
        value.emplace(co_await task);
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    return std::move(*value);
}

} // namespace test_support
