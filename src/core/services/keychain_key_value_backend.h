#pragma once

#include "core/services/key_value_backend.h"

// The system's secure store through QtKeychain: the Keychain on macOS, the Secret Service
// on Linux. There is no plain-file fallback: without a secure store every operation fails.
class KeychainKeyValueBackend : public KeyValueBackend {
public:
    // Entries are stored under this service name (a setting).
    explicit KeychainKeyValueBackend(QString serviceName);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QString &serviceName() const { return m_serviceName; }

private:
    QString m_serviceName;
};
