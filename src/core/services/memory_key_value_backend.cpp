/*
 * Implements the in-memory backend over a QHash. No operation here throws a StorageError, so
 * callers of this backend only ever see success.
 */
#include "core/services/memory_key_value_backend.h"

#include <QCoro/QCoroTimer>

using namespace std::chrono_literals;

QCoro::Task<std::optional<QString>> MemoryKeyValueBackend::read(QString key)
{
    co_await QCoro::sleepFor(0ms);
    const auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemoryKeyValueBackend::write(QString key, QString value)
{
    co_await QCoro::sleepFor(0ms);
    m_entries.insert(key, value);
}

QCoro::Task<> MemoryKeyValueBackend::remove(QString key)
{
    co_await QCoro::sleepFor(0ms);
    // Removing a key that has no entry leaves the hash as it was, which matches the interface's
    // rule that such a remove succeeds.
    m_entries.remove(key);
}
