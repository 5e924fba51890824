#pragma once

#include "core/services/key_value_backend.h"

#include <QHash>

// A KeyValueBackend that keeps its entries in memory for the process's lifetime. Each
// operation returns to the event loop once before it acts, as the Keychain does, so
// overlapping callers interleave the way they would on the real store.
class MemoryKeyValueBackend : public KeyValueBackend {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QHash<QString, QString> &entries() const { return m_entries; }

private:
    QHash<QString, QString> m_entries;
};
