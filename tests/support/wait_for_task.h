#pragma once

#include <QEventLoop>
#include <exception>
#include <optional>
#include <utility>

#include <QCoroTask>

// Runs a task to its end in a nested event loop and gives its value, or throws what it
// threw, so that tests can use QVERIFY_THROWS_EXCEPTION on asynchronous operations.
template<typename T>
T waitForTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    const auto runner = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    QCoro::Task<> running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}
