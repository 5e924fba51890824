/*
 * Exercises SecureStorageService's account list and plain string entries against a fresh backend
 * from makeBackend in each case. Every case drives the service's coroutine tasks to completion
 * with waitForTask before checking the result. Some cases also read the backend directly, to check
 * the stored text and which key an account list lives under. Accounts are compared whole, or
 * through names(), which shows which token survived a save.
 */
#include "account_list_cases.h"

#include "core/services/secure_storage_service.h"
#include "support/task_wait.h"

#include <QTest>

using testsupport::waitForTask;

namespace {

// Cases give each copy of an account a different token, so a later check can tell which copy the
// service kept.
Account github(const QString &name, const QString &token)
{
    Account account = Account::createGithubAccount(name);
    account.token = token;
    return account;
}

QStringList names(const QList<Account> &accounts)
{
    QStringList out;
    for (const Account &account : accounts)
        out.append(account.getAccountName(PlatformWebHosts{}) + QLatin1Char(' ') + account.token);
    return out;
}

} // namespace

// The Bitbucket token holds a quote and a backslash, and the user name holds a non-ASCII letter,
// so escaping and encoding must survive the round trip.
void AccountListCases::accountsRoundTripInStoredForm()
{
    const auto backend = makeBackend();
    SecureStorageService storage(backend);
    Account full = github(QStringLiteral("octo"), QStringLiteral("gho_1"));
    full.refreshToken = QStringLiteral("ghr_1");
    full.avatarUrl = QStringLiteral("https://avatars.example/u/1");
    Account bitbucket =
        Account::createBitbucketAccount(QStringLiteral("ATAT\"x\\y"), QStringLiteral("ann@example.org"));
    bitbucket.username = QStringLiteral("ann ü");

    // saveAccounts writes the whole list in the given order.
    waitForTask(storage.saveAccounts({full, bitbucket}));

    QCOMPARE(waitForTask(storage.getAccounts()), (QList<Account>{full, bitbucket}));
    // The stored text keeps the keys in their own order and writes absent values as null.
    const QString expected = QStringLiteral(
        R"([{"platform":"Platform.github","authentication":"Authentication.oauth2","username":"octo",)"
        R"("token":"gho_1","refreshToken":"ghr_1","avatarUrl":"https://avatars.example/u/1","email":""},)"
        R"({"platform":"Platform.bitbucket","authentication":"Authentication.basic","username":"ann ü",)"
        R"("token":"ATAT\"x\\y","refreshToken":null,"avatarUrl":null,"email":"ann@example.org"}])");
    // With no user id set, the list lives under the plain "accounts" key.
    QCOMPARE(waitForTask(backend->read(QStringLiteral("accounts"))), std::optional<QString>(expected));
}

// On an empty backend, a missing account list reads as an empty list, while a missing string reads
// as no value.
void AccountListCases::missingEntriesReadAsNone()
{
    SecureStorageService storage(makeBackend());
    QCOMPARE(waitForTask(storage.getAccounts()), QList<Account>());
    QCOMPARE(waitForTask(storage.getString(QStringLiteral("analytics_opt_in"))), std::optional<QString>());
}

void AccountListCases::emptyTextReadsAsNoAccounts()
{
    SecureStorageService storage(makeBackend());
    // An empty string stored under the accounts key must read as an empty list rather than fail to
    // parse.
    waitForTask(storage.saveString(QStringLiteral("accounts"), QString()));
    QCOMPARE(waitForTask(storage.getAccounts()), QList<Account>());
}

void AccountListCases::accountsFollowTheSignedInUser()
{
    const auto backend = makeBackend();
    SecureStorageService storage(backend);
    const Account signedOut = github(QStringLiteral("nobody"), QStringLiteral("t0"));
    const Account ofAnn = github(QStringLiteral("ann"), QStringLiteral("t1"));
    const Account ofBob = github(QStringLiteral("bob"), QStringLiteral("t2"));

    // Before any user id is set, the accounts key has no suffix.
    QCOMPARE(storage._userAccountsKey(), QStringLiteral("accounts"));
    waitForTask(storage.saveAccount(signedOut));

    // Setting a user id switches to "accounts_" plus that id, and each user starts with an empty
    // list.
    storage.setUserId(QStringLiteral("annId01"));
    QCOMPARE(storage._userAccountsKey(), QStringLiteral("accounts_annId01"));
    QCOMPARE(waitForTask(storage.getAccounts()), QList<Account>());
    waitForTask(storage.saveAccount(ofAnn));

    storage.setUserId(QStringLiteral("bobId02"));
    QCOMPARE(waitForTask(storage.getAccounts()), QList<Account>());
    waitForTask(storage.saveAccount(ofBob));

    storage.setUserId(QStringLiteral("annId01"));
    QCOMPARE(waitForTask(storage.getAccounts()), QList<Account>{ofAnn});
    // Clearing the user id returns to the unsuffixed key, and the signed-out account is still
    // there.
    storage.setUserId(std::nullopt);
    QCOMPARE(waitForTask(storage.getAccounts()), QList<Account>{signedOut});
    // Switching users leaves the other users' lists in the backend.
    QVERIFY(waitForTask(backend->read(QStringLiteral("accounts_bobId02"))).has_value());
}

void AccountListCases::saveAccountReplacesAndMovesToTheEnd()
{
    SecureStorageService storage(makeBackend());
    waitForTask(storage.saveAccount(github(QStringLiteral("ann"), QStringLiteral("old"))));
    waitForTask(storage.saveAccount(github(QStringLiteral("bob"), QStringLiteral("b"))));
    // A save for the same platform and user name drops the old entry and appends the new one, so
    // the order becomes bob, then ann with the token "new".
    waitForTask(storage.saveAccount(github(QStringLiteral("ann"), QStringLiteral("new"))));
    QCOMPARE(names(waitForTask(storage.getAccounts())),
             (QStringList{QStringLiteral("bob@github.com b"), QStringLiteral("ann@github.com new")}));
}

void AccountListCases::sameUserNameOnTwoPlatformsIsKept()
{
    SecureStorageService storage(makeBackend());
    // Same user name on another platform: both entries stay, because platform is part of an
    // account's identity.
    Account onGitlab = Account::createGitlabAccount(QStringLiteral("glpat"));
    onGitlab.username = QStringLiteral("ann");
    waitForTask(storage.saveAccount(github(QStringLiteral("ann"), QStringLiteral("gho"))));
    waitForTask(storage.saveAccount(onGitlab));
    QCOMPARE(names(waitForTask(storage.getAccounts())),
             (QStringList{QStringLiteral("ann@github.com gho"), QStringLiteral("ann@gitlab.com glpat")}));
}

void AccountListCases::overlappingSavesKeepEveryAccount()
{
    SecureStorageService storage(makeBackend());
    // Started together: each reads the list before the other has written it back.
    QCoro::Task<> first = storage.saveAccount(github(QStringLiteral("ann"), QStringLiteral("a")));
    QCoro::Task<> second = storage.saveAccount(github(QStringLiteral("bob"), QStringLiteral("b")));
    QCoro::Task<> third = storage.saveAccount(github(QStringLiteral("ann"), QStringLiteral("a2")));
    // The expected list equals applying the three saves one after another, with the third
    // replacing the first. So no overlapping read-then-write loses an account.
    waitForTask(std::move(first));
    waitForTask(std::move(second));
    waitForTask(std::move(third));
    QCOMPARE(names(waitForTask(storage.getAccounts())),
             (QStringList{QStringLiteral("bob@github.com b"), QStringLiteral("ann@github.com a2")}));
}

void AccountListCases::stringsRoundTrip()
{
    SecureStorageService storage(makeBackend());
    const QString key = QStringLiteral("analytics_distinct_id");
    // The second save overwrites the first, and a newline and non-ASCII text come back unchanged.
    waitForTask(storage.saveString(key, QStringLiteral("first")));
    waitForTask(storage.saveString(key, QStringLiteral("zweite Zeile\nmit ü")));
    QCOMPARE(waitForTask(storage.getString(key)), std::optional<QString>(QStringLiteral("zweite Zeile\nmit ü")));
    // Empty text is a value, not a missing entry.
    waitForTask(storage.saveString(key, QString()));
    // Saving an empty string yields an empty value, not a missing one.
    QCOMPARE(waitForTask(storage.getString(key)), std::optional<QString>(QString()));
}
