#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <optional>

namespace parse {

// Where the client keeps the signed-in user (with its session token) across launches.
// The application backs it with the secure store; tests may use MemorySessionStore.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    // None when nothing is stored. A failure to read is also none (and logged by the store).
    virtual QCoro::Task<std::optional<QByteArray>> read() = 0;
    virtual QCoro::Task<bool> write(QByteArray data) = 0;
    virtual QCoro::Task<bool> remove() = 0;
};

class MemorySessionStore final : public SessionStore {
public:
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    QCoro::Task<std::optional<QByteArray>> read() override { co_return std::optional<QByteArray>(m_data); }
    QCoro::Task<bool> write(QByteArray data) override
    {
        m_data = std::move(data);
        co_return true;
    }
    QCoro::Task<bool> remove() override
    {
        m_data.reset();
        co_return true;
    }

private:
    std::optional<QByteArray> m_data;
};

} // namespace parse
