#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The secure text store under the storage services: the Keychain in the application, an
// in-memory map in tests. Every operation throws StorageError when the store fails.
class KeyValueBackend {
public:
    virtual ~KeyValueBackend() = default;
    // None when the key has no entry.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key without an entry succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};
