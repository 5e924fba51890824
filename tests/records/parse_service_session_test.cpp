// The backend client's session against the running backend: sign-in and sign-out with the
// accounts key that follows the user, restored and revoked sessions, sign-up and password
// reset.
#include "support/records_fixture.h"

#include "core/errors/exception.h"
#include "core/models/account.h"
#include "core/services/backend_failure_watch.h"
#include "support/backend_admin.h"
#include "support/fake_http_server.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace records;
using testsupport::waitForTask;

namespace {

// How many wrong passwords in a row lock the account: k wrong tries, then the right password
// (which clears the count when it still signs in), for k = 1, 2, ... up to a bound; 0 when the
// account did not lock.
int wrongTriesUntilLocked(const QString &typed)
{
    TestApp app;
    waitForTask(app->initialize());
    for (int tries = 1; tries <= 12; ++tries) {
        for (int i = 0; i < tries; ++i)
            waitForTask(app->login(typed, QStringLiteral("Wrong-Pass-9")));
        if (!waitForTask(app->login(typed, Password)))
            return tries;
        waitForTask(app->logout());
    }
    return 0;
}

// Password-reset mails to `address` in the mail log. A new account's verification mail is sent
// without the sign-up waiting for it, so it may arrive at any time and is not counted.
qsizetype resetMailsTo(const QString &address)
{
    QFile file(TestBackend::get().mailLog);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QString to = QStringLiteral("\"to\":\"") + address + QLatin1Char('"');
    qsizetype count = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.contains(to) && text.contains(QStringLiteral("Password Reset")))
            ++count;
    }
    return count;
}

} // namespace

class ParseServiceSessionTest : public QObject {
    Q_OBJECT

private:
    SuiteRows m_rows;

    TestUser newUser(const QString &tag) { return m_rows.user(tag); }

private Q_SLOTS:
    void initTestCase() { KORVALEN_REQUIRE_BACKEND(); }

    void cleanupTestCase() { m_rows.removeAll(); }

    void loginAndLogoutSwitchTheAccountsKey()
    {
        const TestUser user = newUser(QStringLiteral("session"));
        QVERIFY(!user.id.isEmpty());
        TestApp app;
        waitForTask(app->initialize());
        QSignalSpy changed(&app.service(), &ParseService::changed);
        QCOMPARE(app.storage()._userAccountsKey(), QStringLiteral("accounts"));

        QVERIFY(waitForTask(app->login(user.email, Password)));
        QCOMPARE(changed.count(), 1);
        QVERIFY(app->currentUser());
        QCOMPARE(app->currentUser()->objectId(), user.id);
        QCOMPARE(app->currentUser()->email(), std::optional(user.email));
        QVERIFY(!app->currentUser()->sessionToken().isEmpty());
        QCOMPARE(app.storage().userId(), std::optional(user.id));
        QCOMPARE(app.storage()._userAccountsKey(), QStringLiteral("accounts_") + user.id);
        waitForTask(app.storage().saveAccount(Account::createGithubAccount(QStringLiteral("signed-in"))));
        QVERIFY(app.keys().entries().contains(QStringLiteral("accounts_") + user.id));

        waitForTask(app->logout());
        QCOMPARE(changed.count(), 2);
        QVERIFY(!app->currentUser());
        QCOMPARE(app.storage().userId(), std::nullopt);
        QCOMPARE(app.storage()._userAccountsKey(), QStringLiteral("accounts"));
        waitForTask(app.storage().saveAccount(Account::createGithubAccount(QStringLiteral("signed-out"))));
        QVERIFY(app.keys().entries().contains(QStringLiteral("accounts")));
        // The session is gone from the local store too.
        QCOMPARE(waitForTask(app.sessionStore().read()), std::nullopt);
    }

    void wrongPasswordChangesNothing()
    {
        const TestUser user = newUser(QStringLiteral("wrong"));
        TestApp app;
        waitForTask(app->initialize());
        QSignalSpy changed(&app.service(), &ParseService::changed);
        const QString wrong = QStringLiteral("Wrong-Pass-9");
        QVERIFY(!waitForTask(app->login(user.email, wrong)));
        const QString unknown = uniqueTag(QStringLiteral("nobody")) + QStringLiteral("@example.com");
        QVERIFY(!waitForTask(app->login(unknown, Password)));
        QVERIFY(!app->currentUser());
        QCOMPARE(app.storage().userId(), std::nullopt);
        QCOMPARE(changed.count(), 0);

        // Signed in, a refused sign-in keeps the signed-in user.
        QVERIFY(waitForTask(app->login(user.email, Password)));
        changed.clear();
        QVERIFY(waitForTask(app->login(user.email, wrong)));
        QCOMPARE(app->currentUser()->objectId(), user.id);
        QCOMPARE(app.storage().userId(), std::optional(user.id));
        QCOMPARE(changed.count(), 0);
    }

    // Addresses are compared without regard to case or surrounding blanks, whatever case the
    // account was made with.
    void loginIgnoresTheCaseOfTheAddress_data()
    {
        QTest::addColumn<bool>("storedInMixedCase");
        QTest::addColumn<QString>("typed"); // %1: the stored address
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("upper case and blanks") << false << QStringLiteral("  %1 ") << true;
        QTest::newRow("made in mixed case, typed so") << true << QStringLiteral(" %1") << true;
    }

    void loginIgnoresTheCaseOfTheAddress()
    {
        QFETCH(bool, storedInMixedCase);
        QFETCH(QString, typed);
        QFETCH(bool, signsIn);
        const QString local = uniqueTag(QStringLiteral("case"));
        const QString stored = storedInMixedCase ? QStringLiteral("Mixed.") + local + QStringLiteral("@Example.COM")
                                                 : local + QStringLiteral("@example.com");
        const auto id = BackendAdmin::createUser(stored, Password);
        QVERIFY2(id, qPrintable(BackendAdmin::lastError()));
        const QString shown = storedInMixedCase ? stored : stored.toUpper();
        TestApp app;
        waitForTask(app->initialize());
        QCOMPARE(waitForTask(app->login(typed.arg(shown), Password)), signsIn);
        QCOMPARE(app->currentUser() ? app->currentUser()->objectId() : QString(), *id);
        deleteUsers({{stored, *id}});
    }

    // A session revoked while the application runs signs the user out on the next request,
    // and the screen's watch tells the empty list from a failure.
    void revokedSessionSignsOutOnTheNextRequest()
    {
        const TestUser user = newUser(QStringLiteral("expired"));
        TestApp app;
        QVERIFY(app.signIn(user));
        QSignalSpy expired(&app.service(), &ParseService::sessionExpired);
        QSignalSpy changed(&app.service(), &ParseService::changed);
        QVERIFY2(BackendAdmin::revokeSession(app->currentUser()->sessionToken()),
                 qPrintable(BackendAdmin::lastError()));

        BackendFailureWatch watch(app.service());
        QVERIFY(waitForTask(app->getRecentUserRepositories()).isEmpty());
        QCOMPARE(expired.count(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!app->currentUser());
        QCOMPARE(app.storage().userId(), std::nullopt);
        QCOMPARE(waitForTask(app.sessionStore().read()), std::nullopt);
        QVERIFY(watch.sessionExpired());
        QCOMPARE(watch.errorText(), std::optional(QStringLiteral("Your session has ended. Please sign in again.")));

        // Signing in again works, and a refusal of another kind signs nobody out.
        QVERIFY(waitForTask(app->login(user.email, Password)));
        QVERIFY(!waitForTask(app->getUserRepositoryById(QStringLiteral("nosuchrow"))));
        QVERIFY(app->currentUser());
        QCOMPARE(expired.count(), 1);
    }

    // An unreachable server gives the same empty list, and the watch reports it.
    void unreachableServerIsToldApartFromAnEmptyList()
    {
        const TestUser user = newUser(QStringLiteral("unreachable"));
        TestApp online;
        QVERIFY(online.signIn(user));
        TestApp offline(unreachableSettings(), &online.sessionStore());
        waitForTask(offline->initialize());
        QVERIFY(waitForTask(offline->userLoggedIn())); // the stored session is kept
        {
            BackendFailureWatch watch(online.service());
            QVERIFY(waitForTask(online->getRecentUserRepositories()).isEmpty());
            QCOMPARE(watch.errorText(), std::nullopt); // really empty
        }
        BackendFailureWatch watch(offline.service());
        QVERIFY(waitForTask(offline->getRecentUserRepositories()).isEmpty());
        QVERIFY(watch.unreachable());
        QVERIFY(watch.errorText()->startsWith(QLatin1String("Could not reach the server: ")));
        QVERIFY(!watch.sessionExpired());
        QVERIFY(offline->currentUser());
    }

    // Signed out, logout asks nothing of the server and tells nobody.
    void logoutWhileSignedOutSendsNothing()
    {
        FakeHttpServer server;
        parse::ClientSettings settings = backendSettings();
        settings.serverUrl = QUrl(server.url() + QStringLiteral("/parse"));
        TestApp app(settings);
        waitForTask(app->initialize());
        QSignalSpy changed(&app.service(), &ParseService::changed);
        waitForTask(app->logout());
        QCOMPARE(changed.count(), 0);
        QVERIFY(server.requests().isEmpty());
    }

    void userLoggedInNotifiesWhenNobodyIsSignedIn()
    {
        TestApp app;
        waitForTask(app->initialize());
        app.storage().setUserId(QStringLiteral("stale"));
        QSignalSpy changed(&app.service(), &ParseService::changed);
        QVERIFY(!waitForTask(app->userLoggedIn()));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!app->currentUser());
        QCOMPARE(app.storage().userId(), std::nullopt);
    }

    void restoredSessionIsTheSameUser()
    {
        const TestUser user = newUser(QStringLiteral("restore"));
        TestApp first;
        QVERIFY(first.signIn(user));
        const QString token = first->currentUser()->sessionToken();

        // The next launch: a new service over the same stored session.
        TestApp second(backendSettings(), &first.sessionStore());
        waitForTask(second->initialize());
        QSignalSpy changed(&second.service(), &ParseService::changed);
        QVERIFY(waitForTask(second->userLoggedIn()));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(second->currentUser()->objectId(), user.id);
        QCOMPARE(second->currentUser()->sessionToken(), token);
        QCOMPARE(second->currentUser()->email(), std::optional(user.email));
        QCOMPARE(second.storage().userId(), std::optional(user.id));
        // The restored session works: the user's own records can be read.
        QVERIFY(waitForTask(second->getRecentUserRepositories()).isEmpty());
        QCOMPARE(second.storage()._userAccountsKey(), QStringLiteral("accounts_") + user.id);
    }

    // A session the server no longer accepts means signed out, and is forgotten.
    void revokedSessionRestoresAsSignedOut()
    {
        const TestUser user = newUser(QStringLiteral("revoked"));
        TestApp first;
        QVERIFY(first.signIn(user));
        QVERIFY2(BackendAdmin::revokeSession(first->currentUser()->sessionToken()),
                 qPrintable(BackendAdmin::lastError()));

        TestApp second(backendSettings(), &first.sessionStore());
        waitForTask(second->initialize());
        QSignalSpy changed(&second.service(), &ParseService::changed);
        QVERIFY(!waitForTask(second->userLoggedIn()));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!second->currentUser());
        QCOMPARE(second.storage().userId(), std::nullopt);
        QCOMPARE(waitForTask(first.sessionStore().read()), std::nullopt);
    }

    // Without the server the stored session stands (the user works on once it is back), and
    // signing out forgets it here all the same.
    void unreachableServerKeepsTheSessionAndLogoutStillForgets()
    {
        const TestUser user = newUser(QStringLiteral("offline"));
        TestApp first;
        QVERIFY(first.signIn(user));

        TestApp offline(unreachableSettings(), &first.sessionStore());
        waitForTask(offline->initialize());
        QVERIFY(waitForTask(offline->userLoggedIn()));
        QCOMPARE(offline->currentUser()->objectId(), user.id);
        QCOMPARE(offline.storage().userId(), std::optional(user.id));

        QSignalSpy changed(&offline.service(), &ParseService::changed);
        waitForTask(offline->logout());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!offline->currentUser());
        QCOMPARE(offline.storage().userId(), std::nullopt);
        QCOMPARE(waitForTask(first.sessionStore().read()), std::nullopt);

        TestApp next(backendSettings(), &first.sessionStore());
        waitForTask(next->initialize());
        QVERIFY(!waitForTask(next->userLoggedIn()));
    }

    void signUpLeavesTheSignedInUserAndCreatesTheAccount()
    {
        const TestUser signedIn = newUser(QStringLiteral("signup-a"));
        TestApp app;
        QVERIFY(app.signIn(signedIn));
        QSignalSpy changed(&app.service(), &ParseService::changed);

        const QString email = uniqueTag(QStringLiteral("signup-new")) + QStringLiteral("@example.com");
        waitForTask(app->signUp(email, Password, QStringLiteral("New Person")));
        QCOMPARE(app->currentUser()->objectId(), signedIn.id);
        QCOMPARE(app.storage().userId(), std::optional(signedIn.id));
        QCOMPARE(changed.count(), 0);

        TestApp other;
        waitForTask(other->initialize());
        QVERIFY(waitForTask(other->login(email, Password)));
        deleteUsers({{email, other->currentUser()->objectId()}});
        QCOMPARE(other->currentUser()->displayName(), QStringLiteral("New Person"));
        QCOMPARE(other->currentUser()->username(), std::optional(email));
    }

    void signUpWithATakenAddressRaisesTheServersMessage()
    {
        const TestUser taken = newUser(QStringLiteral("taken"));
        // What the server itself answers for the address.
        const auto answer = BackendAdmin::request(
            "POST", QStringLiteral("functions/signUp"),
            QJsonObject{{"email", taken.email}, {"password", Password}, {"displayName", "Again"}}, false);
        QVERIFY(!answer.ok());
        const QString serverMessage = answer.body[QStringLiteral("error")].toString();
        QVERIFY(!serverMessage.isEmpty());

        TestApp app;
        waitForTask(app->initialize());
        const QString displayName = QStringLiteral("Again");
        QCOMPARE(testsupport::thrownMessage<Exception>(app->signUp(taken.email, Password, displayName)), serverMessage);
        // A refusal of the rules comes through the same way.
        const QString weak = QStringLiteral("short");
        const QString fresh = uniqueTag(QStringLiteral("weak")) + QStringLiteral("@example.com");
        QVERIFY(!testsupport::thrownMessage<Exception>(app->signUp(fresh, weak, displayName)).isEmpty());
    }

    void signUpWithoutTheServerRaisesTheClientsMessage()
    {
        TestApp app(unreachableSettings());
        waitForTask(app->initialize());
        const QString email = uniqueTag(QStringLiteral("nowhere")) + QStringLiteral("@example.com");
        const QString displayName = QStringLiteral("Nobody");
        const QString message = testsupport::thrownMessage<Exception>(app->signUp(email, Password, displayName));
        QVERIFY(!message.isEmpty());
        QVERIFY(message != QStringLiteral("Failed to create account."));
    }

    // Any answer of the server completes alike, so nobody learns which addresses have
    // accounts; no answer at all is a failure.
    void resetPasswordRaisesOnlyWithoutTheServer()
    {
        const TestUser user = newUser(QStringLiteral("reset"));
        TestApp app;
        waitForTask(app->initialize());
        waitForTask(app->resetPassword(user.email));
        waitForTask(app->resetPassword(uniqueTag(QStringLiteral("unknown")) + QStringLiteral("@example.com")));
        waitForTask(app->resetPassword(QStringLiteral("not an address")));
        TestApp offline(unreachableSettings());
        waitForTask(offline->initialize());
        QVERIFY(!testsupport::thrownMessage<Exception>(offline->resetPassword(user.email)).isEmpty());
    }

    // The backend finds the account whatever the case of the address: each sign-in is one
    // request, so a wrong password typed in capitals counts once toward the lock-out.
    void wrongPasswordInCapitalsCountsOnce()
    {
        const TestUser control = newUser(QStringLiteral("lock-lower"));
        const TestUser typedInCapitals = newUser(QStringLiteral("lock-upper"));
        const int threshold = wrongTriesUntilLocked(control.email);
        if (threshold == 0)
            QSKIP("the backend locks no account");
        QCOMPARE(wrongTriesUntilLocked(typedInCapitals.email.toUpper()), threshold);
    }

    // A reset for an address typed in capitals is one request: one mail, whose link stays
    // valid.
    void resetInCapitalsSendsOneMail()
    {
        const TestUser user = newUser(QStringLiteral("reset-upper"));
        const qsizetype before = resetMailsTo(user.email);
        TestApp app;
        waitForTask(app->initialize());
        waitForTask(app->resetPassword(QStringLiteral(" ") + user.email.toUpper()));
        // The mail is written before the request is answered.
        QCOMPARE(resetMailsTo(user.email) - before, 1);
    }
};

QTEST_GUILESS_MAIN(ParseServiceSessionTest)
#include "parse_service_session_test.moc"
