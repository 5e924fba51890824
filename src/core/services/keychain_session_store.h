#pragma once

#include "core/services/key_value_backend.h"

#include <parse/session_store.h>

#include <memory>

// Keeps the backend client's signed-in session in the secure store, under its own entry,
// so the session token never lands in a plain file.
class KeychainSessionStore : public parse::SessionStore {
public:
    explicit KeychainSessionStore(std::shared_ptr<KeyValueBackend> backend,
                                  QString key = QStringLiteral("parse_session"));

    QCoro::Task<std::optional<QByteArray>> read() override;
    QCoro::Task<bool> write(QByteArray data) override;
    QCoro::Task<bool> remove() override;

private:
    std::shared_ptr<KeyValueBackend> m_backend;
    QString m_key;
};
