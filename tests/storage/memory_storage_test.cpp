// The storage services' own logic on an in-memory store: account lists, their failures,
// the sidebar state and the session store.
#include "account_list_cases.h"
#include "invalid_object_ids.h"

#include "core/services/keychain_session_store.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/secure_storage_service.h"
#include "core/services/sidebar_service.h"
#include "core/services/storage_error.h"
#include "support/task_wait.h"

#include <QSignalSpy>
#include <QTest>

using testsupport::thrownMessage;
using testsupport::waitForTask;

namespace {

// A store whose operations fail while `failing` is set, as a locked or absent Keychain does.
class FlakyBackend : public MemoryKeyValueBackend {
public:
    // Tests toggle failing between calls. reads counts every read call, including ones that then
    // throw, because the count is taken before the check.
    bool failing = false;
    int reads = 0;

    // Counts the call first, then throws before the in-memory store is touched if failing is set.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        check();
        co_return co_await MemoryKeyValueBackend::read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        check();
        co_await MemoryKeyValueBackend::write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        check();
        co_await MemoryKeyValueBackend::remove(key);
    }

private:
    // The message is the one storeFailuresReachTheCaller expects to reach callers unchanged.
    void check() const
    {
        if (failing)
            throw StorageError(QStringLiteral("Could not use the Keychain: it is locked"));
    }
};

} // namespace

// Runs the shared account cases on an in-memory store, plus failure, user-id, sidebar and
// session-store cases.
class MemoryStorageTest : public AccountListCases {
    Q_OBJECT
protected:
    // A new empty in-memory store for every call, so no state carries over between cases.
    std::shared_ptr<KeyValueBackend> makeBackend() override { return std::make_shared<MemoryKeyValueBackend>(); }

private Q_SLOTS:
    void unreadableAccountsFailClearly_data();
    void unreadableAccountsFailClearly();
    void invalidUserIdChoosesNoEntry_data();
    void invalidUserIdChoosesNoEntry();
    void storeFailuresReachTheCaller();
    void accountKeyIsTakenWhenTheSaveStarts();

    void sidebarInitialize_data();
    void sidebarInitialize();
    void sidebarToggleStoresAndNotifies();

    void sessionRoundTripsBytes();
    void sessionStoreFailuresAreNoneOrFalse();
};

void MemoryStorageTest::unreadableAccountsFailClearly_data()
{
    // Each row is stored text that cannot be read as an account list. Several rows contain
    // "secret-token-1" so the test can check that messages never echo stored content.
    QTest::addColumn<QString>("stored");
    QTest::newRow("not JSON") << QStringLiteral("secret-token-1 [");
    QTest::newRow("an object") << QStringLiteral(R"({"token":"secret-token-1"})");
    QTest::newRow("a number in the list") << QStringLiteral("[1]");
    QTest::newRow("no token") << QStringLiteral(R"([{"username":"ann","refreshToken":"secret-token-1"}])");
    QTest::newRow("token not text") << QStringLiteral(R"([{"username":"ann","token":7}])");
}

void MemoryStorageTest::unreadableAccountsFailClearly()
{
    QFETCH(QString, stored);
    SecureStorageService storage(makeBackend());
    // saveString writes the raw text under "accounts", the key that getAccounts reads from, as the
    // expected message names it.
    waitForTask(storage.saveString(QStringLiteral("accounts"), stored));
    const QString message = thrownMessage<StorageError>(storage.getAccounts());
    QVERIFY2(message.startsWith(QStringLiteral("The Git accounts stored under \"accounts\" are unreadable: ")),
             qPrintable(message));
    QVERIFY(!message.contains(QStringLiteral("secret-token-1")));
    // Saving over an unreadable list would lose the accounts in it: it fails too.
    QVERIFY(!thrownMessage<StorageError>(storage.saveAccount(Account::createGithubAccount(QStringLiteral("ann"))))
                 .isEmpty());
    // After the refused save, the unreadable text is still stored exactly as written.
    QCOMPARE(waitForTask(storage.getString(QStringLiteral("accounts"))), std::optional<QString>(stored));
}

void MemoryStorageTest::invalidUserIdChoosesNoEntry_data()
{
    addInvalidObjectIdRows("userId");
}

void MemoryStorageTest::invalidUserIdChoosesNoEntry()
{
    QFETCH(QString, userId);
    const auto backend = std::make_shared<FlakyBackend>();
    SecureStorageService storage(backend);
    // Every id from the shared invalid rows must make key derivation throw.
    storage.setUserId(userId);
    QVERIFY_THROWS_EXCEPTION(StorageError, storage._userAccountsKey());
    QVERIFY(!thrownMessage<StorageError>(storage.getAccounts()).isEmpty());
    QVERIFY(!thrownMessage<StorageError>(storage.saveAccount(Account::createGithubAccount(QStringLiteral("ann"))))
                 .isEmpty());
    // Both getAccounts and saveAccount fail before reaching the store: no read happens and no
    // entry appears.
    QCOMPARE(backend->reads, 0);
    QVERIFY(backend->entries().isEmpty());

    // 64 letters is accepted and produces "accounts_" plus the id. The 65-character row shows the
    // limit sits just above this, and the service adds the underscore even though ids may not
    // contain one.
    storage.setUserId(QString(64, QLatin1Char('Z')));
    QCOMPARE(storage._userAccountsKey(), QStringLiteral("accounts_") + QString(64, QLatin1Char('Z')));
}

void MemoryStorageTest::storeFailuresReachTheCaller()
{
    const auto backend = std::make_shared<FlakyBackend>();
    SecureStorageService storage(backend);
    backend->failing = true;
    const QString expected = QStringLiteral("Could not use the Keychain: it is locked");
    // Every public operation surfaces the store's own message unchanged, with no wrapping.
    QCOMPARE(thrownMessage<StorageError>(storage.getAccounts()), expected);
    QCOMPARE(thrownMessage<StorageError>(storage.saveAccount(Account::createGithubAccount(QStringLiteral("ann")))),
             expected);
    QCOMPARE(thrownMessage<StorageError>(storage.saveAccounts({})), expected);
    QCOMPARE(thrownMessage<StorageError>(storage.getString(QStringLiteral("k"))), expected);
    QCOMPARE(thrownMessage<StorageError>(storage.saveString(QStringLiteral("k"), QStringLiteral("v"))), expected);

    // A failed save lets the next one through.
    backend->failing = false;
    // A failed save leaves nothing behind that blocks the next one, so this save lands and the
    // list holds one account.
    waitForTask(storage.saveAccount(Account::createGithubAccount(QStringLiteral("bob"))));
    QCOMPARE(waitForTask(storage.getAccounts()).size(), 1);
}

void MemoryStorageTest::accountKeyIsTakenWhenTheSaveStarts()
{
    SecureStorageService storage(makeBackend());
    storage.setUserId(QStringLiteral("annId"));
    // The save is created while the user is annId but awaited only after switching to bobId. bobId
    // then sees no accounts and annId sees one, showing the key is fixed when saveAccount is
    // called.
    QCoro::Task<> save = storage.saveAccount(Account::createGithubAccount(QStringLiteral("ann")));
    storage.setUserId(QStringLiteral("bobId"));
    waitForTask(std::move(save));
    QCOMPARE(waitForTask(storage.getAccounts()), QList<Account>());
    storage.setUserId(QStringLiteral("annId"));
    QCOMPARE(waitForTask(storage.getAccounts()).size(), 1);
}

void MemoryStorageTest::sidebarInitialize_data()
{
    // Only the exact text "true" reads as collapsed. Different case, "1" and a trailing blank all
    // read as false, as does a missing entry.
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<bool>("collapsed");
    QTest::newRow("missing") << std::optional<QString>() << false;
    QTest::newRow("true") << std::optional<QString>(QStringLiteral("true")) << true;
    QTest::newRow("TRUE") << std::optional<QString>(QStringLiteral("TRUE")) << false;
    QTest::newRow("false") << std::optional<QString>(QStringLiteral("false")) << false;
    QTest::newRow("1") << std::optional<QString>(QStringLiteral("1")) << false;
    QTest::newRow("true with a blank") << std::optional<QString>(QStringLiteral("true ")) << false;
}

void MemoryStorageTest::sidebarInitialize()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(bool, collapsed);
    SecureStorageService storage(makeBackend());
    if (stored)
        waitForTask(storage.saveString(QStringLiteral("sidebar_collapsed"), *stored));
    SidebarService sidebar(storage);
    QSignalSpy changed(&sidebar, &SidebarService::changed);
    waitForTask(sidebar.initialize());
    QCOMPARE(sidebar.isCollapsed(), collapsed);
    // initialize emits changed exactly once, including when nothing was stored.
    QCOMPARE(changed.count(), 1);
}

void MemoryStorageTest::sidebarToggleStoresAndNotifies()
{
    // A FlakyBackend is used so the test can look at the stored entries and make writes fail.
    const auto backend = std::make_shared<FlakyBackend>();
    SecureStorageService storage(backend);
    SidebarService sidebar(storage);
    QSignalSpy changed(&sidebar, &SidebarService::changed);
    QCOMPARE(sidebar.isCollapsed(), false);

    waitForTask(sidebar.toggleCollapsed());
    QCOMPARE(sidebar.isCollapsed(), true);
    // The state is stored as the text "true" or "false" under "sidebar_collapsed".
    QCOMPARE(backend->entries().value(QStringLiteral("sidebar_collapsed")), QStringLiteral("true"));
    waitForTask(sidebar.toggleCollapsed());
    QCOMPARE(backend->entries().value(QStringLiteral("sidebar_collapsed")), QStringLiteral("false"));
    QCOMPARE(changed.count(), 2);

    // The window still follows the toggle when the state cannot be stored.
    backend->failing = true;
    // With the store failing, the toggle throws, yet the state still flips from false to true and
    // changed fires a third time.
    QVERIFY(!thrownMessage<StorageError>(sidebar.toggleCollapsed()).isEmpty());
    QCOMPARE(sidebar.isCollapsed(), true);
    QCOMPARE(changed.count(), 3);
}

void MemoryStorageTest::sessionRoundTripsBytes()
{
    const auto backend = makeBackend();
    KeychainSessionStore store(backend);
    QCOMPARE(waitForTask(store.read()), std::optional<QByteArray>());
    // The explicit length of 26 keeps the NUL and the 0xff byte after the 24 JSON characters. The
    // backend holds QString values, so these non-text bytes must survive being carried as text.
    const QByteArray session("{\"sessionToken\":\"r:abc\"}\0\xff", 26);
    QVERIFY(waitForTask(store.write(session)));
    QCOMPARE(waitForTask(store.read()), std::optional<QByteArray>(session));
    QVERIFY(waitForTask(store.remove()));
    QCOMPARE(waitForTask(store.read()), std::optional<QByteArray>());
    // Removing a session that is already gone still reports true.
    QVERIFY(waitForTask(store.remove()));
}

void MemoryStorageTest::sessionStoreFailuresAreNoneOrFalse()
{
    const auto backend = std::make_shared<FlakyBackend>();
    KeychainSessionStore store(backend);
    // Writes straight into the backend under the session's key, bypassing the store. Content that
    // cannot be decoded then reads as none rather than as an error.
    waitForTask(backend->write(QStringLiteral("parse_session"), QStringLiteral("not base64 !")));
    QCOMPARE(waitForTask(store.read()), std::optional<QByteArray>());

    backend->failing = true;
    // With the store failing, the session store does not throw: read gives none, and write and
    // remove give false.
    QCOMPARE(waitForTask(store.read()), std::optional<QByteArray>());
    QVERIFY(!waitForTask(store.write("x")));
    QVERIFY(!waitForTask(store.remove()));
}

QTEST_GUILESS_MAIN(MemoryStorageTest)
#include "memory_storage_test.moc"
