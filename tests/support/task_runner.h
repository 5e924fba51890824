#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <optional>

// Runs a coroutine to its end in a nested event loop and gives its result or rethrows
// its exception (QCoro::waitFor would wait forever on a task that throws). A task that
// does not end within the time-out stops the test run.
template <typename T> T runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = body();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        qFatal("a task did not finish within %d ms", timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
