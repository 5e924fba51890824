// The storage services on the real QtKeychain over a Secret Service: the private
// gnome-keyring of scripts/with-session-bus, into which this test runs itself.
#include "account_list_cases.h"

#include "core/services/keychain_key_value_backend.h"
#include "core/services/keychain_session_store.h"
#include "core/services/storage_error.h"
#include "support/session_bus.h"
#include "support/task_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <cstdio>

using testsupport::waitForTask;

namespace {

// Environment variable that turns this binary into probe mode. main checks it before any test
// runs, and the failure test sets it on the child process it starts.
const char probeVariable[] = "KORVALEN_KEYCHAIN_PROBE";

QString uniqueServiceName()
{
    // A fresh random UUID in the 32-hex-digit Id128 form gives each backend a service of its own.
    // Every case therefore starts with an empty store and never sees entries that other cases left
    // in the shared keyring.
    return QStringLiteral("korvalen-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Probe mode: one read, write and remove on the Keychain, each outcome on one line of
// standard output. The exit code is 3 when all three failed with a StorageError.
int runProbe()
{
    KeychainKeyValueBackend backend(QStringLiteral("korvalen-probe"));
    int failures = 0;
    // attempt runs one task to the end. A StorageError counts as a failure, and its message is
    // printed after the operation name, so the parent can match each line by prefix. Only
    // StorageError is caught; any other exception leaves runProbe.
    const auto attempt = [&failures](const char *name, QCoro::Task<> task) {
        try {
            testsupport::waitForTask(std::move(task));
            std::printf("%s: ok\n", name);
        } catch (const StorageError &error) {
            ++failures;
            std::printf("%s: %s\n", name, qPrintable(error.message()));
        }
    };
    // attempt takes a QCoro::Task<>, but read yields an optional, so this coroutine wraps the read
    // and drops its result.
    const auto read = [&backend]() -> QCoro::Task<> { co_await backend.read(QStringLiteral("probe")); };
    attempt("read", read());
    attempt("write", backend.write(QStringLiteral("probe"), QStringLiteral("secret-probe-value")));
    attempt("remove", backend.remove(QStringLiteral("probe")));
    // Pushes the three printed lines into the pipe that the parent reads before the process
    // returns.
    std::fflush(stdout);
    // The exit code is 3 only when every operation failed. If read succeeds and write and remove
    // fail, failures is 2 and the probe returns 0, which the parent's check for 3 rejects.
    return failures == 3 ? 3 : 0;
}

} // namespace

// Runs the shared account-list and string cases on the real Keychain, plus checks that hold only
// for a Secret Service backend.
class KeychainStorageTest : public AccountListCases {
    Q_OBJECT
protected:
    std::shared_ptr<KeyValueBackend> makeBackend() override
    {
        // Each case gets a backend on a new unique service, so the shared cases start from an
        // empty store as AccountListCases requires.
        return std::make_shared<KeychainKeyValueBackend>(uniqueServiceName());
    }

private Q_SLOTS:
    void initTestCase();
    void entriesLiveInTheSecretService();
    void removeDeletesAndToleratesMissing();
    void sessionStoreRoundTrip();
    void withoutSecretServiceEveryOperationFailsClearly_data();
    void withoutSecretServiceEveryOperationFailsClearly();
};

void KeychainStorageTest::initTestCase()
{
    // Fails initTestCase, and with it every case, unless KORVALEN_IN_SESSION_BUS is exactly "1",
    // the mark that the test runs inside the private session bus.
    QCOMPARE(qgetenv("KORVALEN_IN_SESSION_BUS"), QByteArray("1"));
}

void KeychainStorageTest::entriesLiveInTheSecretService()
{
    const QString service = uniqueServiceName();
    KeychainKeyValueBackend backend(service);
    waitForTask(backend.write(QStringLiteral("accounts"), QStringLiteral("[]")));

    // Another Secret Service client finds the item, so it is not in a plain-file fallback.
    QProcess lookup;
    // secret-tool searches by the attributes server=<service> and user=<key>. Exit code 0 with
    // output exactly "[]" shows the item carries those attributes and its value came through the
    // Secret Service.
    lookup.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"),
                  QStringLiteral("accounts")});
    // The 30-second waits only bound a hang. A start failure usually means the secret-tool program
    // is missing.
    QVERIFY2(lookup.waitForStarted(30000), "secret-tool did not start (libsecret-tools, from scripts/setup)");
    QVERIFY(lookup.waitForFinished(30000));
    QCOMPARE(lookup.exitCode(), 0);
    QCOMPARE(lookup.readAllStandardOutput(), QByteArray("[]"));
}

void KeychainStorageTest::removeDeletesAndToleratesMissing()
{
    KeychainKeyValueBackend backend(uniqueServiceName());
    waitForTask(backend.write(QStringLiteral("k"), QStringLiteral("v")));
    waitForTask(backend.remove(QStringLiteral("k")));
    // After a remove, a read yields an empty optional and does not throw.
    QCOMPARE(waitForTask(backend.read(QStringLiteral("k"))), std::optional<QString>());
    // A second remove of a key that is already gone must also not throw; waitForTask would rethrow
    // any StorageError and fail the case.
    waitForTask(backend.remove(QStringLiteral("k")));
}

void KeychainStorageTest::sessionStoreRoundTrip()
{
    const auto backend = makeBackend();
    KeychainSessionStore store(backend);
    // The session store reads as none before anything is written, and write and remove report
    // success as true.
    QCOMPARE(waitForTask(store.read()), std::optional<QByteArray>());
    const QByteArray session(R"({"objectId":"u1","sessionToken":"r:0123456789abcdef"})");
    QVERIFY(waitForTask(store.write(session)));
    QCOMPARE(waitForTask(store.read()), std::optional<QByteArray>(session));
    QVERIFY(waitForTask(store.remove()));
    QCOMPARE(waitForTask(store.read()), std::optional<QByteArray>());
}

void KeychainStorageTest::withoutSecretServiceEveryOperationFailsClearly_data()
{
    // Two rows: a bus that no keyring can join, and an address with no bus behind it. reason is
    // checked only as the text after the read message's fixed prefix.
    QTest::addColumn<bool>("busWithoutKeyring");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a session bus without a keyring")
        << true << QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files");
    QTest::newRow("no session bus") << false << QStringLiteral("Could not connect");
}

void KeychainStorageTest::withoutSecretServiceEveryOperationFailsClearly()
{
    QFETCH(bool, busWithoutKeyring);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The default address names a socket file that nothing creates in the empty temporary folder.
    // This is the "no session bus" row.
    QString address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus-here"));
    QProcess bus;
    if (busWithoutKeyring) {
        // A bus of its own with no service files, so nothing can start a keyring on it.
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // A session-type bus that listens in the temporary folder and allows all traffic. The
        // config lists no service folders, so D-Bus cannot activate a Secret Service provider on
        // it.
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
)")
                         .arg(dir.path())
                         .toUtf8());
        config.close();
        // --nofork keeps dbus-daemon as this QProcess's child so kill stops it. --print-address=1
        // writes the bus address to file descriptor 1, the standard output read below.
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted(30000));
        // Waits until a whole address line is available. Each wait is bounded by 30 seconds.
        while (!bus.canReadLine())
            QVERIFY(bus.waitForReadyRead(30000));
        // trimmed drops the trailing newline from the printed address.
        address = QString::fromUtf8(bus.readLine()).trimmed();
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    // A plain-file fallback would write below these folders.
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("home/.config")));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    // Starts this same binary. Because the probe variable is set, its main calls runProbe and does
    // not run the tests.
    probe.start(QCoreApplication::applicationFilePath());
    // A bound against a hang, not a timing goal.
    QVERIFY(probe.waitForFinished(60000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    // Runs on both rows. In the "no session bus" row the bus QProcess never started, so kill and
    // waitForFinished return at once.
    bus.kill();
    bus.waitForFinished();

    // On failure, the probe's standard output and standard error are shown together.
    QVERIFY2(probe.exitCode() == 3, qPrintable(output + QString::fromUtf8(probe.readAllStandardError())));
    // Exactly one line for each of read, write and remove, in that order.
    const QStringList lines = output.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    // Only the read line must carry the row's reason. The write and remove lines are checked only
    // for their prefix.
    QVERIFY2(lines[0].startsWith(QStringLiteral("read: Could not read \"probe\" in the Keychain: ") + reason),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(QStringLiteral("write: Could not write \"probe\" in the Keychain: ")),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(QStringLiteral("remove: Could not remove \"probe\" in the Keychain: ")),
             qPrintable(lines[2]));
    // The secret value must never appear in an error message.
    QVERIFY(!output.contains(QStringLiteral("secret-probe-value")));
    // HOME points at dir/home, which this test never creates. Iterating a missing folder yields
    // nothing, so any file found here was written by some fallback store.
    QDirIterator written(dir.filePath(QStringLiteral("home")), QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
    QVERIFY2(!written.hasNext(), "something was written outside the Keychain");
}

int main(int argc, char *argv[])
{
    ensurePrivateSessionBus(argc, argv);
    QCoreApplication app(argc, argv);
    // Probe mode is chosen after ensurePrivateSessionBus has run and the application object
    // exists, so the probe child passes through both.
    if (qEnvironmentVariableIsSet(probeVariable))
        return runProbe();
    KeychainStorageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "keychain_storage_test.moc"
