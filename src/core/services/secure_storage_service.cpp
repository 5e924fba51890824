/*
 * Keeps the Git accounts as one JSON array text per user entry in the key-value backend and passes
 * plain strings straight through to it. getAccounts decodes the current user's entry. saveAccount
 * and saveAccounts first fix the entry's key and then run under m_accountsMutex. saveAccount reads
 * the whole list, changes it and writes the whole list back.
 */
#include "core/services/secure_storage_service.h"

#include "core/services/storage_error.h"
#include "core/services/stored_json_list.h"
#include "core/utils/object_id.h"

namespace {

QString accountsListName(const QString &key)
{
    return QStringLiteral("The Git accounts stored under \"%1\"").arg(key);
}

} // namespace

SecureStorageService::SecureStorageService(std::shared_ptr<KeyValueBackend> backend, PlatformWebHosts webHosts)
    : m_backend(std::move(backend))
    , m_webHosts(std::move(webHosts))
{}

QString SecureStorageService::_userAccountsKey() const
{
    // With no signed-in user every account goes to the shared "accounts" entry.
    if (!m_userId)
        return QStringLiteral("accounts");
    // The id is checked before the key is built, so a bad id reaches no entry for reading or
    // writing.
    if (!isValidObjectId(*m_userId))
        throw StorageError(QStringLiteral("The signed-in user's id is not a valid backend id"));
    return QStringLiteral("accounts_") + *m_userId;
}

QCoro::Task<QList<Account>> SecureStorageService::getAccounts()
{
    co_return co_await readAccounts(_userAccountsKey());
}

QCoro::Task<> SecureStorageService::saveAccount(Account account)
{
    // The key is taken now: an account added for one user never lands in the next one's list.
    const QString key = _userAccountsKey();
    const AsyncMutex::Guard guard = co_await m_accountsMutex.lock();
    QList<Account> accounts = co_await readAccounts(key);
    const QString name = account.getAccountName(m_webHosts);
    // Accounts are matched by the name they get from m_webHosts, and the new one is appended. For
    // example, saving a new B into [A, B, C] gives [A, C, B].
    accounts.removeIf([&](const Account &stored) { return stored.getAccountName(m_webHosts) == name; });
    accounts.append(std::move(account));
    co_await writeAccounts(key, std::move(accounts));
}

QCoro::Task<> SecureStorageService::saveAccounts(QList<Account> accounts)
{
    const QString key = _userAccountsKey();
    // The whole list is replaced. The lock still matters: without it this write could land between
    // saveAccount's read and write and be lost.
    const AsyncMutex::Guard guard = co_await m_accountsMutex.lock();
    co_await writeAccounts(key, std::move(accounts));
}

QCoro::Task<std::optional<QString>> SecureStorageService::getString(QString key)
{
    co_return co_await m_backend->read(std::move(key));
}

QCoro::Task<> SecureStorageService::saveString(QString key, QString value)
{
    co_await m_backend->write(std::move(key), std::move(value));
}

QCoro::Task<QList<Account>> SecureStorageService::readAccounts(QString key)
{
    const std::optional<QString> text = co_await m_backend->read(key);
    // A missing entry and an empty text both mean no accounts, not an error.
    if (!text || text->isEmpty())
        co_return QList<Account>();
    // The entry is decoded as UTF-8. Any error names the key through accountsListName and never
    // quotes the stored text.
    co_return storedlist::decode<Account>(text->toUtf8(), accountsListName(key));
}

QCoro::Task<> SecureStorageService::writeAccounts(QString key, QList<Account> accounts)
{
    QList<QByteArray> texts;
    for (const Account &account : accounts)
        texts.append(account.toJsonText());
    // The whole entry is overwritten with the joined list. An empty list is stored as "[]".
    co_await m_backend->write(std::move(key), QString::fromUtf8(storedlist::join(texts)));
}
