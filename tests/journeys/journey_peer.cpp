/*
 * Runs a second user of the application in a child process of the same test executable, started
 * with the peer flag. The parent's JourneyPeer writes one compact JSON command per line to the
 * child's standard input and waits for a marked reply line on its standard output. In the child,
 * serve() reads those lines and runs one step at a time against its own JourneyApp. It replies
 * with ok and an optional value. Closing the child's input ends it. The child's process group lets
 * the destructor end any helpers it left behind.
 */
#include "journey_peer.h"

#include "desktop_notification_server.h"
#include "journey_app.h"
#include "journey_steps.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Replies travel on standard output behind this mark; anything else there is the peer's log.
const QByteArray ReplyMark = "@journey-peer ";
const char *PeerFlag = "--journey-peer";

QByteArray encode(const QJsonObject &object)
{
    // Compact JSON contains no raw newlines, so the added '\n' frames exactly one message per
    // line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

JourneyPeer::JourneyPeer()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A D-Bus session and keyring of its own, as on another machine.
    environment.remove(QStringLiteral("KORVALEN_IN_SESSION_BUS"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setReadChannel(QProcess::StandardOutput);
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] {
        const QByteArray text = m_process.readAllStandardError();
        // Each read is split on newlines, so a line that arrives in two reads is printed as two
        // log lines.
        for (const QByteArray &line : text.split('\n')) {
            if (!line.isEmpty())
                std::fprintf(stderr, "[peer] %s\n", line.constData());
        }
    });
    // A process group of its own, so that what it leaves behind (the browser engine's helper
    // processes) can be ended with it.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(PeerFlag)});
    // The pid is 0 if the process never started. The destructor's > 0 check then skips the group
    // kill.
    m_group = m_process.processId();
    if (!m_process.waitForStarted(10000))
        qWarning("journey: the peer process did not start: %s", qPrintable(m_process.errorString()));
}

JourneyPeer::~JourneyPeer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Closing the write channel is what serve() reads as end of input: it drops its app and
        // quits. Only after 20 s without exit is the child terminated, and then killed.
        m_process.closeWriteChannel();
        if (!QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, 20000)) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The browser engine's helper processes can outlive the peer and would keep the test's
    // output open; nothing of the peer's group stays.
    if (m_group > 0) {
        ::kill(-pid_t(m_group), SIGTERM);
        QTest::qWait(200);
        ::kill(-pid_t(m_group), SIGKILL);
    }
}

std::optional<QString> JourneyPeer::run(const QString &step, const QStringList &args, int timeoutMs)
{
    if (!isRunning()) {
        qWarning("journey: the peer is not running (step %s)", qPrintable(step));
        return std::nullopt;
    }
    m_process.write(
        encode({{QStringLiteral("step"), step}, {QStringLiteral("args"), QJsonArray::fromStringList(args)}}));
    std::optional<QJsonObject> reply;
    const bool answered = QTest::qWaitFor(
        [&] {
            // m_buffer keeps partial lines between polls and between calls. The loop stops at the
            // first reply, so lines after it stay buffered for the next run.
            m_buffer += m_process.readAllStandardOutput();
            qsizetype end;
            while (!reply && (end = m_buffer.indexOf('\n')) >= 0) {
                const QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                if (line.startsWith(ReplyMark))
                    reply = QJsonDocument::fromJson(line.mid(ReplyMark.size())).object();
                else if (!line.isEmpty())
                    std::fprintf(stderr, "[peer] %s\n", line.constData());
            }
            // The wait also ends when the child exits, so a crashed peer fails at once instead of
            // after the full timeout.
            return reply.has_value() || !isRunning();
        },
        timeoutMs);
    if (!answered || !reply) {
        qWarning("journey: the peer gave no answer to %s within %d ms", qPrintable(step), timeoutMs);
        return std::nullopt;
    }
    if (!reply->value(QStringLiteral("ok")).toBool()) {
        qWarning("journey: the peer's step %s failed", qPrintable(step));
        return std::nullopt;
    }
    // A step that succeeded with no value, such as start, returns an empty string rather than
    // std::nullopt.
    return reply->value(QStringLiteral("value")).toString();
}

bool JourneyPeer::isPeerInvocation(int argc, char *argv[])
{
    // The flag is recognised only as the first argument.
    return argc > 1 && std::strcmp(argv[1], PeerFlag) == 0;
}

int JourneyPeer::serve()
{
    // This listens on the peer's own session bus, so the desktopNotifications step reports only
    // what the peer's app sent.
    DesktopNotificationServer notifications;
    if (!notifications.listen())
        qWarning("journey peer: no desktop-notification server on this session bus");
    std::unique_ptr<JourneyApp> app;
    bool busy = false;
    QByteArray input;
    QSocketNotifier reader(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&reader, &QSocketNotifier::activated, &reader, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // A result of 0 (end of input) or less (error) both end the peer. The teardown runs later
        // from the event loop, after this handler has returned.
        if (got <= 0) {
            reader.setEnabled(false);
            // Input ended: the test is done with this user.
            QTimer::singleShot(0, qApp, [&] {
                app.reset();
                QCoreApplication::quit();
            });
            return;
        }
        input.append(chunk, got);
        // One step at a time; a step waits for what it needs in a nested loop of its own.
        if (busy)
            return;
        busy = true;
        qsizetype end;
        while ((end = input.indexOf('\n')) >= 0) {
            const QJsonObject command = QJsonDocument::fromJson(input.left(end)).object();
            input.remove(0, end + 1);
            const QString step = command.value(QStringLiteral("step")).toString();
            QStringList args;
            for (const QJsonValue &arg : command.value(QStringLiteral("args")).toArray())
                args.append(arg.toString());
            std::optional<QString> value;
            if (step == QStringLiteral("start")) {
                QHash<QString, QString> settings;
                // Args are key and value pairs. An unpaired trailing key is ignored.
                for (int i = 0; i + 1 < args.size(); i += 2)
                    settings.insert(args[i], args[i + 1]);
                app = std::make_unique<JourneyApp>(settings);
                app->start();
                value = QString();
            } else if (step == QStringLiteral("desktopNotifications")) {
                value = notifications.received().join(u'\n');
            } else if (!app) {
                qWarning("journey peer: step %s before start", qPrintable(step));
            } else {
                value = journeySteps::runNamed(*app, step, args);
            }
            QJsonObject reply{{QStringLiteral("ok"), value.has_value()}};
            if (value)
                reply.insert(QStringLiteral("value"), *value);
            const QByteArray line = ReplyMark + encode(reply);
            // Written and flushed at once, because a piped stdout is buffered and the parent would
            // otherwise wait past its timeout.
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
        }
        busy = false;
    });
    return QCoreApplication::exec();
}
