#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>

// Runs a coroutine to its end in a nested event loop and gives its result, or rethrows
// what it threw. A task that has not finished after the time-out ends the test process
// loudly: it is a hang, and its suspended frame must not outlive this call.
namespace testsupport {

namespace detail {

template <typename T>
QCoro::Task<> runTo(QCoro::Task<T> &task, std::optional<T> &result, std::exception_ptr &failure, QEventLoop &loop,
                    bool &done)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> runTo(QCoro::Task<> &task, std::exception_ptr &failure, QEventLoop &loop, bool &done)
{
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline void runLoop(QEventLoop &loop, const bool &done, std::chrono::milliseconds timeout)
{
    if (done)
        return;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [] { qFatal("a task did not finish in time"); });
    timer.start(timeout);
    loop.exec();
}

} // namespace detail

template <typename T>
T waitForTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::optional<T> result;
    auto runner = detail::runTo(task, result, failure, loop, done);
    detail::runLoop(loop, done, timeout);
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void waitForTask(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    auto runner = detail::runTo(task, failure, loop, done);
    detail::runLoop(loop, done, timeout);
    if (failure)
        std::rethrow_exception(failure);
}

// The message of the Error the task throws; "" when it completes.
template <typename Error, typename T>
QString thrownMessage(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

} // namespace testsupport
