#pragma once

#include <QObject>
#include <coroutine>
#include <deque>

// A lock for coroutines on the UI thread: a second holder waits, without blocking the event
// loop, until the first releases it. Waiters get it in the order they asked.
//
//     const AsyncMutex::Guard guard = co_await m_mutex.lock();
class AsyncMutex {
public:
    class Guard {
    public:
        explicit Guard(AsyncMutex *mutex) : m_mutex(mutex) {}
        Guard(Guard &&other) noexcept : m_mutex(other.m_mutex) { other.m_mutex = nullptr; }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        Guard &operator=(Guard &&) = delete;
        ~Guard()
        {
            if (m_mutex)
                m_mutex->unlock();
        }

    private:
        AsyncMutex *m_mutex;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex *mutex) : m_mutex(mutex) {}
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter) { m_mutex->m_waiters.push_back(waiter); }
        Guard await_resume() noexcept { return Guard(m_mutex); }

    private:
        AsyncMutex *m_mutex;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    [[nodiscard]] LockAwaiter lock() { return LockAwaiter(this); }

private:
    void unlock();

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
    // Context of the queued resumptions: dropped with the mutex, never run on a dead one.
    QObject m_context;
};
