#pragma once

#include <qcoro/qcorotask.h>
#include <exception>
#include <optional>
#include <utility>

// A task's outcome kept for later: its value or what it threw. Tasks start running when
// created, so wrapping two of them in settled() before awaiting either runs both at once,
// and neither one's failure leaves the other unawaited.
template <typename T>
struct Settled {
    std::optional<T> value;
    std::exception_ptr failure;

    // The value, or the failure thrown again.
    T take()
    {
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*value);
    }
};

template <typename T>
QCoro::Task<Settled<T>> settled(QCoro::Task<T> task)
{
    Settled<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}
