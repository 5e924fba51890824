#include "core/utils/async_mutex.h"

#include <QMetaObject>

bool AsyncMutex::LockAwaiter::await_ready() noexcept
{
    if (m_mutex->m_locked)
        return false;
    m_mutex->m_locked = true;
    return true;
}

void AsyncMutex::unlock()
{
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // The lock passes straight to the next waiter. It resumes from the event loop, so the
    // releasing coroutine finishes first and a long queue never nests resumptions.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    QMetaObject::invokeMethod(
        &m_context, [next] { next.resume(); }, Qt::QueuedConnection);
}
