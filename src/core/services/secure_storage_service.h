#pragma once

#include "core/services/key_value_backend.h"
#include "core/services/storage_service.h"
#include "core/utils/async_mutex.h"

#include <memory>

// The storage service over the secure store. Git accounts are kept per backend user:
// "accounts_" + the user's objectId, or "accounts" while nobody is signed in.
class SecureStorageService : public StorageService {
public:
    // The locator passes the configured hosts; none are the public sites.
    explicit SecureStorageService(std::shared_ptr<KeyValueBackend> backend, PlatformWebHosts webHosts = {});

    // The hosts that the stored accounts are named by.
    const PlatformWebHosts &webHosts() const { return m_webHosts; }

    // The signed-in backend user's objectId, or none. The backend client keeps it current.
    const std::optional<QString> &userId() const { return m_userId; }
    void setUserId(std::optional<QString> userId) { m_userId = std::move(userId); }

    // The entry of the current user's accounts. Throws StorageError for a user id that is
    // not 1-64 letters and digits, which must never choose another entry.
    QString _userAccountsKey() const;

    QCoro::Task<QList<Account>> getAccounts() override;
    QCoro::Task<> saveAccount(Account account) override;
    QCoro::Task<> saveAccounts(QList<Account> accounts) override;
    QCoro::Task<std::optional<QString>> getString(QString key) override;
    QCoro::Task<> saveString(QString key, QString value) override;

private:
    QCoro::Task<QList<Account>> readAccounts(QString key);
    QCoro::Task<> writeAccounts(QString key, QList<Account> accounts);

    std::shared_ptr<KeyValueBackend> m_backend;
    PlatformWebHosts m_webHosts;
    std::optional<QString> m_userId;
    // Account-list writes read, change and write one entry; one at a time, so overlapping
    // saves cannot drop an account.
    AsyncMutex m_accountsMutex;
};
