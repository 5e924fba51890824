// The add-account and update-token dialogs' view models over the real sign-in services
// against fake hosts, with the accounts stored in an in-memory secure store.
#include "core/services/git_auth_service.h"
#include "core/services/memory_key_value_backend.h"
#include "core/services/secure_storage_service.h"
#include "core/services/storage_error.h"
#include "core/viewmodels/add_account_view_model.h"
#include "core/viewmodels/update_token_view_model.h"
#include "support/fake_git_hosts.h"
#include "support/fake_http_server.h"
#include "support/fake_web_authenticator.h"
#include "support/task_wait.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using testsupport::waitForTask;
// Lets Platform be stored in a QVariant, which QTest::addColumn<Platform> needs for the data rows.
Q_DECLARE_METATYPE(Platform)

namespace {

// Default profile replies; init routes them to the GitLab and Bitbucket user paths for every test.
const QByteArray gitlabProfile = R"({"username":"tanuki","email":"tanuki@example.com"})";
const QByteArray bitbucketProfile = R"({"username":"bucketeer"})";

// A secure store that cannot be written, like a locked Keychain.
class ReadOnlyBackend : public MemoryKeyValueBackend {
public:
    // Throws before any suspension; the co_return only makes the body a coroutine, so the
    // StorageError reaches whoever awaits the write, with the key in its message.
    QCoro::Task<> write(QString key, QString) override
    {
        throw StorageError(QStringLiteral("cannot write the entry ") + key);
        co_return;
    }
};

} // namespace

class AccountViewModelsTest : public QObject {
    Q_OBJECT

private:
    // One server for the whole suite; init clears it before each test sets its routes.
    FakeHttpServer m_server;
    // Made again for each test, so a sign-in a failed test left waiting never resumes later.
    std::unique_ptr<FakeWebAuthenticator> m_web;
    // Holds a reference to *m_web, so it must be destroyed before m_web is replaced.
    std::unique_ptr<GitAuthService> m_auth;
    // A fresh empty store for each test, so storedAccounts starts empty; shared because
    // SecureStorageService takes it as a shared_ptr.
    std::shared_ptr<MemoryKeyValueBackend> m_keys;
    std::unique_ptr<SecureStorageService> m_storage;

    // Reads the accounts back through the service, as the dialogs themselves would see them.
    QList<Account> storedAccounts() { return waitForTask(m_storage->getAccounts()); }

private Q_SLOTS:
    void init()
    {
        m_server.reset();
        // Reset before m_web is replaced, since the old service still refers to the old
        // authenticator.
        m_auth.reset();
        m_web = std::make_unique<FakeWebAuthenticator>();
        m_auth = std::make_unique<GitAuthService>(fakeGitHostSettings(m_server.url()), *m_web);
        m_keys = std::make_shared<MemoryKeyValueBackend>();
        m_storage = std::make_unique<SecureStorageService>(m_keys);
        // Success-path defaults; a test overrides one by routing the same path again, as
        // addAccountOutcomes and updateTokenFailures do.
        m_server.route("/gitlab/user", FakeResponse::json(gitlabProfile));
        m_server.route("/gitlab/projects", FakeResponse::json("[]"));
        m_server.route("/bitbucket/user", FakeResponse::json(bitbucketProfile));
    }

    // With no platform given the model starts on GitHub, which shows a name field but no token
    // field; GitLab shows only the token, and Bitbucket both.
    void fieldsFollowThePlatform()
    {
        AddAccountViewModel byDefault(*m_auth, *m_storage, std::nullopt);
        QCOMPARE(byDefault.selectedPlatform(), Platform::github);
        QVERIFY(byDefault.showsNameField());
        QVERIFY(!byDefault.showsTokenField());
        AddAccountViewModel gitlab(*m_auth, *m_storage, Platform::gitlab);
        QVERIFY(!gitlab.showsNameField());
        QVERIFY(gitlab.showsTokenField());
        // The GitHub user name is the Bitbucket e-mail after the switch.
        byDefault.setName(QStringLiteral("dev@example.com"));
        byDefault.setSelectedPlatform(Platform::bitbucket);
        QVERIFY(byDefault.showsNameField() && byDefault.showsTokenField());
        byDefault.setToken(QStringLiteral("ATATT"));
        // Signing in after the switch shows that the name typed for GitHub is sent as the Basic
        // credential's user, joined to the token with a colon.
        waitForTask(byDefault.authenticate());
        QCOMPARE(m_server.lastRequest().header("Authorization"),
                 "Basic " + QByteArray("dev@example.com:ATATT").toBase64());
    }

    void addAccountOutcomes_data()
    {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<FakeResponse>("response");
        QTest::addColumn<QString>("error");
        // An empty path leaves the default routes in place, so this row expects success and an
        // empty error.
        QTest::newRow("GitLab signed in") << Platform::gitlab << QByteArray() << FakeResponse() << QString();
        // The refusal keeps its first line and says why on the second.
        QTest::newRow("GitLab token refused")
            << Platform::gitlab << QByteArray("/gitlab/user") << FakeResponse::json("{}", 401)
            << AddAccountViewModel::refusedText + QStringLiteral("\nThe token is wrong or has expired.");
        QTest::newRow("GitLab token without read_user")
            << Platform::gitlab << QByteArray("/gitlab/user") << FakeResponse::json("{}", 403)
            << AddAccountViewModel::refusedText + QStringLiteral("\nThe token is missing a scope the sign-in needs.");
        QTest::newRow("GitLab host unreachable")
            << Platform::gitlab << QByteArray("/gitlab/user") << FakeResponse::noReply()
            << AddAccountViewModel::refusedText + QStringLiteral("\nThe host could not be reached.");
        QTest::newRow("Bitbucket credentials refused")
            << Platform::bitbucket << QByteArray("/bitbucket/user") << FakeResponse::json("{}", 401)
            << AddAccountViewModel::refusedText + QStringLiteral("\nThe token is wrong or has expired.");
        // The profile succeeds but the projects listing is refused; this error does not begin with
        // refusedText, unlike the refusals above.
        QTest::newRow("GitLab token without read_api")
            << Platform::gitlab << QByteArray("/gitlab/projects") << FakeResponse::json("{}", 403)
            << QStringLiteral(
                   "Authentication error: Token is missing the read_api scope. Please create a new token with "
                   "read_user and read_api scopes.");
        // A 200 reply whose x-oauth-scopes header lists only one scope; the error names the two
        // other scopes the sign-in still needs.
        QTest::newRow("Bitbucket token without a scope")
            << Platform::bitbucket << QByteArray("/bitbucket/user")
            << FakeResponse{200, {{"x-oauth-scopes", "read:user:bitbucket"}}, bitbucketProfile, false}
            << AddAccountViewModel::refusedText
                + QStringLiteral("\nThe token is missing the scopes read:repository:bitbucket, "
                                 "read:pullrequest:bitbucket.");
        // GitHub goes through the web authenticator, whose script below returns no code, so no
        // route is needed.
        QTest::newRow("GitHub without a code")
            << Platform::github << QByteArray() << FakeResponse()
            << QStringLiteral("Authentication error: Exception: Authorization failed: no code returned");
    }

    void addAccountOutcomes()
    {
        QFETCH(Platform, platform);
        QFETCH(QByteArray, path);
        QFETCH(FakeResponse, response);
        QFETCH(QString, error);
        if (!path.isEmpty())
            m_server.route(path, response);
        // The provider hands back its state but no code.
        m_web->script = [](const QUrl &page) {
            return QUrl(QStringLiteral("korvalen://callback?state=")
                        + QUrlQuery(page).queryItemValue(QStringLiteral("state")));
        };
        // Name and token are set for every platform, even where a field is hidden, so rows differ
        // only by platform and route.
        AddAccountViewModel viewModel(*m_auth, *m_storage, platform);
        viewModel.setName(QStringLiteral("dev@example.com"));
        viewModel.setToken(QStringLiteral("typed-token"));
        QSignalSpy signedIn(&viewModel, &AddAccountViewModel::signedIn);
        waitForTask(viewModel.authenticate());
        QCOMPARE(viewModel.error(), error);
        // Busy may remain only on success; every failing row must leave the model idle.
        QVERIFY(!viewModel.busy() || error.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(signedIn.count(), 0);
            QVERIFY(storedAccounts().isEmpty());
            // The fields stay as typed for another try.
            QCOMPARE(viewModel.token(), QStringLiteral("typed-token"));
            return;
        }
        QCOMPARE(signedIn.count(), 1);
        // The signal carries the Account as its first argument; it must have the GitLab profile's
        // user name and equal the single stored account.
        const Account account = signedIn.first().first().value<Account>();
        QCOMPARE(account.username, QStringLiteral("tanuki"));
        QCOMPARE(storedAccounts(), QList<Account>{account});
    }

    void storeFailureKeepsTheDialogOpen()
    {
        // Sign-in against the fake host succeeds, then saving into a store whose writes throw
        // fails, and the error keeps the storage message with its key.
        SecureStorageService locked(std::make_shared<ReadOnlyBackend>());
        AddAccountViewModel viewModel(*m_auth, locked, Platform::gitlab);
        viewModel.setToken(QStringLiteral("glpat-secret-token"));
        QSignalSpy signedIn(&viewModel, &AddAccountViewModel::signedIn);
        waitForTask(viewModel.authenticate());
        QCOMPARE(signedIn.count(), 0);
        QVERIFY2(viewModel.error().startsWith(QStringLiteral("Authentication error: cannot write the entry accounts")),
                 qPrintable(viewModel.error()));
        // The typed token must never appear in the shown error.
        QVERIFY(!viewModel.error().contains(QStringLiteral("glpat-secret-token")));
        QVERIFY(!viewModel.busy());
    }

    void secondPressWhileSigningInStartsNothing()
    {
        // held keeps the web step waiting, so the first authenticate is still busy when the second
        // is started.
        m_web->held = true;
        m_server.route("/login/oauth/access_token", FakeResponse::json(R"({"access_token":"gho_1"})"));
        m_server.route("/api/user", FakeResponse::json(R"({"login":"octocat"})"));
        AddAccountViewModel viewModel(*m_auth, *m_storage, std::nullopt);
        QSignalSpy signedIn(&viewModel, &AddAccountViewModel::signedIn);
        QCoro::Task<> first = viewModel.authenticate();
        QVERIFY(viewModel.busy());
        // The second call returns without opening another page, which the single entry in pages
        // confirms.
        waitForTask(viewModel.authenticate());
        QCOMPARE(m_web->pages.size(), 1);
        m_web->release();
        waitForTask(std::move(first));
        QCOMPARE(signedIn.count(), 1);
        // Two requests, the token exchange and the profile, show that only one sign-in reached the
        // host.
        QCOMPARE(m_server.requests().size(), 2);
    }

    // The dialog may go while the window is open; the sign-in ends without it.
    void viewModelGoneWhileSigningIn()
    {
        m_web->held = true;
        m_server.route("/login/oauth/access_token", FakeResponse::json(R"({"access_token":"gho_1"})"));
        m_server.route("/api/user", FakeResponse::json(R"({"login":"octocat"})"));
        // Made on the heap so it can be deleted while its task is still suspended in the web step.
        auto *viewModel = new AddAccountViewModel(*m_auth, *m_storage, std::nullopt);
        QCoro::Task<> running = viewModel->authenticate();
        delete viewModel;
        m_web->release();
        // Awaiting the task after the delete must still finish rather than hang.
        waitForTask(std::move(running));
        // What the host gave is still kept, as it would have been with the dialog open.
        QCOMPARE(storedAccounts().size(), 1);
    }

    void updateTokenSignsInAgainWithTheTrimmedToken()
    {
        // Saved first with an old token and a known user name, so the update can be checked to
        // keep the name fields and replace only the token.
        Account stored =
            Account::createBitbucketAccount(QStringLiteral("old-token"), QStringLiteral("dev@example.com"));
        stored.username = QStringLiteral("bucketeer");
        waitForTask(m_storage->saveAccount(stored));
        UpdateTokenViewModel viewModel(*m_auth, *m_storage, stored);
        QSignalSpy signedIn(&viewModel, &UpdateTokenViewModel::signedIn);

        // A token of only whitespace is rejected before any request is made.
        viewModel.setToken(QStringLiteral("   \t"));
        waitForTask(viewModel.submit());
        QCOMPARE(viewModel.error(), UpdateTokenViewModel::emptyTokenText);
        QVERIFY(!viewModel.busy());
        QCOMPARE(m_server.requests().size(), 0);

        // Leading and trailing whitespace is trimmed; both the Basic credential and the stored
        // token use the bare token.
        viewModel.setToken(QStringLiteral("  new-token \n"));
        waitForTask(viewModel.submit());
        QCOMPARE(m_server.lastRequest().header("Authorization"),
                 "Basic " + QByteArray("dev@example.com:new-token").toBase64());
        QCOMPARE(signedIn.count(), 1);
        const QList<Account> accounts = storedAccounts();
        // Still one account: the update replaces the stored one instead of adding a second.
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(accounts.first().token, QStringLiteral("new-token"));
        QCOMPARE(accounts.first().email, QStringLiteral("dev@example.com"));
        QCOMPARE(accounts.first().username, QStringLiteral("bucketeer"));
    }

    void updateTokenFailures()
    {
        const Account stored =
            Account::createBitbucketAccount(QStringLiteral("old"), QStringLiteral("dev@example.com"));
        // stored is never saved here, so this test checks only the error paths, not what is kept.
        UpdateTokenViewModel viewModel(*m_auth, *m_storage, stored);
        viewModel.setToken(QStringLiteral("bad-token"));
        m_server.route("/bitbucket/user", FakeResponse::json("{}", 401));
        waitForTask(viewModel.submit());
        // A refused token shows exactly refusedText and leaves the typed token in the field for
        // another try.
        QCOMPARE(viewModel.error(), UpdateTokenViewModel::refusedText);
        QCOMPARE(viewModel.token(), QStringLiteral("bad-token"));

        SecureStorageService locked(std::make_shared<ReadOnlyBackend>());
        // Restoring the profile route makes the host accept the token, so the store write is the
        // only failure left.
        m_server.route("/bitbucket/user", FakeResponse::json(bitbucketProfile));
        UpdateTokenViewModel lockedStore(*m_auth, locked, stored);
        lockedStore.setToken(QStringLiteral("good-token"));
        waitForTask(lockedStore.submit());
        // The store failure is reported here with a Verification error prefix.
        QVERIFY2(lockedStore.error().startsWith(QStringLiteral("Verification error: ")),
                 qPrintable(lockedStore.error()));
        QVERIFY(!lockedStore.busy());
    }
};

QTEST_GUILESS_MAIN(AccountViewModelsTest)
#include "account_view_models_test.moc"
