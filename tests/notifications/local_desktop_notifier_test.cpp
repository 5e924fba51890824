// LocalDesktopNotifier on a private D-Bus session bus of its own (no activatable services),
// against a stand-in notification server registered as org.freedesktop.Notifications.
#include "mac/services/local_desktop_notifier.h"
#include "support/task_wait.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using testsupport::waitForTask;

namespace {

// These are the well-known name and object path at which the notifier looks for a notification
// server.
const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");

// A session bus with no service directories, so nothing is started on demand.
class PrivateBus {
public:
    // Returns false if the temporary directory is unusable, the config cannot be written, or the
    // daemon does not start or print its address within 10 s per wait. The config lists no service
    // directories, so a name nobody owns gives ServiceUnknown instead of starting something.
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QStringList lines{
            QStringLiteral("<busconfig>"),
            QStringLiteral("  <type>session</type>"),
            QStringLiteral("  <listen>unix:dir=%1</listen>").arg(m_dir.path()),
            QStringLiteral("  <auth>EXTERNAL</auth>"),
            QStringLiteral("  <policy context='default'>"),
            QStringLiteral("    <allow send_destination='*' eavesdrop='true'/>"),
            QStringLiteral("    <allow eavesdrop='true'/>"),
            QStringLiteral("    <allow own='*'/>"),
            QStringLiteral("  </policy>"),
            QStringLiteral("</busconfig>"),
        };
        file.write(lines.join(QLatin1Char('\n')).toUtf8());
        file.close();
        // --print-address=1 writes the bus address to standard output, where readLine picks it up.
        // --nofork keeps the daemon as this QProcess's child, so the destructor can stop it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--config-file=") + config});
        if (!m_daemon.waitForStarted(10000))
            return false;
        // Output may arrive in pieces, so this waits until a whole line is buffered before reading
        // the address.
        while (!m_daemon.canReadLine()) {
            if (!m_daemon.waitForReadyRead(10000))
                return false;
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    // The daemon is asked to terminate first and is killed only if it is still running after 5 s.
    ~PrivateBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
    }

    // Each distinct name gives a separate connection to the same daemon. The same name is later
    // used to disconnect it.
    QDBusConnection connect(const QString &name) const { return QDBusConnection::connectToBus(m_address, name); }

private:
    // The directory holds both bus.conf and the daemon's socket.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// Answers Notify and GetCapabilities and keeps what it was sent; a stuck server never replies.
class StandInServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Holds Notify's eight arguments in call order, so a test can check each one.
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };
    QStringList capabilities;
    bool stuck = false;
    QList<Call> calls;

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    // Each call is recorded before anything else, so even a stuck call counts. The returned id is
    // the 1-based number of calls so far. With setDelayedReply(true) the return value is not sent,
    // and no reply follows, so the caller waits until its time-out ends with NoReply.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        if (stuck)
            setDelayedReply(true);
        return uint(calls.size());
    }
};

} // namespace

class LocalDesktopNotifierTest : public QObject {
    Q_OBJECT

private:
    // Created once in initTestCase and shared by every test function, then destroyed in
    // cleanupTestCase.
    std::unique_ptr<PrivateBus> m_bus;
    int m_connections = 0;
    // Every connection name made, so cleanup can disconnect them all. The counter keeps each name
    // unique, for example "server1" and then "client2".
    QStringList m_names;
    // Set only by serve, so cleanup knows whether a name and object must be released.
    std::optional<QDBusConnection> m_server;

    QDBusConnection connection(const QString &role)
    {
        m_names.append(role + QString::number(++m_connections));
        return m_bus->connect(m_names.last());
    }

    // Registers the stand-in on its own connection.
    bool serve(StandInServer &server)
    {
        // The server gets a connection separate from the notifier's, so calls really travel
        // through the daemon. ExportAllSlots exposes GetCapabilities and Notify. This fails if any
        // one of connecting, registering the object or owning the name fails.
        m_server = connection(QStringLiteral("server"));
        return m_server->isConnected() && m_server->registerObject(ObjectPath, &server, QDBusConnection::ExportAllSlots)
            && m_server->registerService(ServiceName);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateBus>();
        QVERIFY2(m_bus->start(), "dbus-daemon did not start");
    }

    // Runs after each test function and each data row. It frees the notification name and every
    // connection, so noServerIsALoggedFailure finds no owner.
    void cleanup()
    {
        // Released with a reply, so the next test finds the name free.
        if (m_server) {
            m_server->unregisterService(ServiceName);
            m_server->unregisterObject(ObjectPath);
            m_server.reset();
        }
        for (const QString &name : std::as_const(m_names))
            QDBusConnection::disconnectFromBus(name);
        m_names.clear();
    }

    void cleanupTestCase() { m_bus.reset(); }

    // Columns are the capabilities the server reports, whether initialize runs first, the body
    // passed in, and the body the server must receive. With body-markup, and also when initialize
    // is skipped, the text is escaped. A plain "body" server after initialize gets it unchanged.
    // "&amp;" becomes "&amp;amp;", so every ampersand is escaped once, even when the text already
    // looks escaped.
    void notifyCall_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<bool>("initialize");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentBody");
        const QString typed = QStringLiteral("Ann commented on \"<b>Fix</b> a & b > c\"");
        const QString escaped = QStringLiteral("Ann commented on \"&lt;b&gt;Fix&lt;/b&gt; a &amp; b &gt; c\"");
        QTest::newRow("server renders markup")
            << QStringList{"body", "body-markup", "sound"} << true << typed << escaped;
        QTest::newRow("plain-text server") << QStringList{"body"} << true << typed << typed;
        // A review title is typed by another user and reaches everyone chosen for the review.
        QTest::newRow("review title with a link and an image")
            << QStringList{"body", "body-markup", "body-hyperlinks", "body-images"} << true
            << QStringLiteral("Ada added you as a reviewer on \"<a href=\"https://x.test\">Fix</a><img "
                              "src=\"https://x.test/p.png\">\"")
            << QStringLiteral("Ada added you as a reviewer on \"&lt;a href=\"https://x.test\"&gt;Fix&lt;/a&gt;&lt;img "
                              "src=\"https://x.test/p.png\"&gt;\"");
        QTest::newRow("capabilities not asked") << QStringList{"body"} << false << typed << escaped;
        QTest::newRow("already escaped text stays literal")
            << QStringList{"body-markup"} << true << QStringLiteral("a &amp; b") << QStringLiteral("a &amp;amp; b");
    }

    void notifyCall()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(bool, initialize);
        QFETCH(QString, body);
        QFETCH(QString, sentBody);
        StandInServer server;
        server.capabilities = capabilities;
        QVERIFY(serve(server));

        // The client connection is made after serve, so the name is already owned when the
        // notifier first calls.
        LocalDesktopNotifier notifier(connection(QStringLiteral("client")));
        if (initialize)
            waitForTask(notifier.initialize());
        // Besides the body, the checks below fix the other arguments. App name and summary are
        // both "Korvalen", replacesId is 0, there are no actions, the time-out is -1, and the
        // hints carry sound-name with suppress-sound set to false.
        waitForTask(notifier.showNotification(body, QStringLiteral("Korvalen")));

        QCOMPARE(server.calls.size(), 1);
        const StandInServer::Call &call = server.calls.first();
        QCOMPARE(call.appName, QStringLiteral("Korvalen"));
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.summary, QStringLiteral("Korvalen"));
        QCOMPARE(call.body, sentBody);
        QVERIFY(call.actions.isEmpty());
        QCOMPARE(call.expireTimeout, -1);
        QCOMPARE(call.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
        QVERIFY(call.hints.contains(QStringLiteral("suppress-sound")));
        QCOMPARE(call.hints.value(QStringLiteral("suppress-sound")).toBool(), false);
    }

    // No server owns the name here. Both initialize and showNotification must each log their own
    // ServiceUnknown failure, in that order. An expected message that never appears fails the
    // test.
    void noServerIsALoggedFailure()
    {
        LocalDesktopNotifier notifier(connection(QStringLiteral("client")));
        QTest::ignoreMessage(
            QtCriticalMsg,
            QRegularExpression(
                "^Desktop notifications are unavailable: org\\.freedesktop\\.DBus\\.Error\\.ServiceUnknown"));
        waitForTask(notifier.initialize());
        QTest::ignoreMessage(
            QtCriticalMsg,
            QRegularExpression(
                "^Failed to show a desktop notification: org\\.freedesktop\\.DBus\\.Error\\.ServiceUnknown"));
        waitForTask(notifier.showNotification(QStringLiteral("body"), QStringLiteral("Korvalen")));
    }

    void noSessionBusIsALoggedFailure()
    {
        // The address points at a path that does not exist, so the connection never connects. Only
        // the "no session bus" line is expected from showNotification.
        LocalDesktopNotifier notifier(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere")));
        QTest::ignoreMessage(QtCriticalMsg, "Failed to show a desktop notification: no session bus");
        waitForTask(notifier.showNotification(QStringLiteral("body"), QStringLiteral("Korvalen")));
    }

    void stuckServerIsGivenUpOn()
    {
        StandInServer server;
        server.stuck = true;
        QVERIFY(serve(server));
        // The 200 ms time-out bounds the wait on a server that never replies. The single recorded
        // call shows the request did reach the server.
        LocalDesktopNotifier notifier(connection(QStringLiteral("client")), std::chrono::milliseconds(200));
        QTest::ignoreMessage(
            QtCriticalMsg,
            QRegularExpression("^Failed to show a desktop notification: org\\.freedesktop\\.DBus\\.Error\\.NoReply"));
        waitForTask(notifier.showNotification(QStringLiteral("body"), QStringLiteral("Korvalen")));
        QCOMPARE(server.calls.size(), 1);
    }

    // The application quits while both calls wait on a stuck server: the notifier is gone when
    // their time-outs end, and the late endings must not touch it.
    void callsEndingAfterTheNotifierWentTouchNothing()
    {
        StandInServer server;
        server.stuck = true;
        QVERIFY(serve(server));
        // Both tasks are started before the notifier is destroyed, and each waits on the stuck
        // server with a 100 ms time-out.
        auto notifier = std::make_unique<LocalDesktopNotifier>(connection(QStringLiteral("client")),
                                                               std::chrono::milliseconds(100));
        QCoro::Task<> initializing = notifier->initialize();
        QCoro::Task<> showing = notifier->showNotification(QStringLiteral("body"), QStringLiteral("Korvalen"));
        // Ensures Notify has actually reached the server, so the showing call is pending when the
        // notifier goes.
        QTRY_COMPARE(server.calls.size(), 1);
        // The notifier is destroyed while both calls are still pending. The waits below then drive
        // each call to its time-out with no notifier left.
        notifier.reset();
        waitForTask(std::move(initializing));
        waitForTask(std::move(showing));
    }
};

// A core application without a GUI is enough, since only D-Bus and processes are used.
QTEST_GUILESS_MAIN(LocalDesktopNotifierTest)
#include "local_desktop_notifier_test.moc"
