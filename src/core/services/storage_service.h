#pragma once

#include "core/models/account.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// A text key-value store kept on the machine, and the Git accounts stored in it. Every
// operation throws StorageError when the store fails; a missing entry is not a failure.
class StorageService {
public:
    virtual ~StorageService() = default;

    // The accounts of the signed-in backend user (or of nobody), in the stored order.
    virtual QCoro::Task<QList<Account>> getAccounts() = 0;
    // Replaces the account of the same account name, or adds it, at the end of the list.
    virtual QCoro::Task<> saveAccount(Account account) = 0;
    virtual QCoro::Task<> saveAccounts(QList<Account> accounts) = 0;

    virtual QCoro::Task<std::optional<QString>> getString(QString key) = 0;
    virtual QCoro::Task<> saveString(QString key, QString value) = 0;
};
