/*
 * Drives the running test backend over its REST interface and controls its server process.
 * request() is the one path for HTTP: it builds the URL from TestBackend's serverUrl, sets the
 * application, client and optionally master key headers, and runs a local event loop until the
 * reply finishes. The schema, row, user and session helpers all build on it. Failures land in a
 * file-wide string that lastError() returns, so a caller reads it right after a false, empty or -1
 * result. The stop and start helpers find the server process through /proc, signal it, and rerun
 * the backend start script with the ports it needs.
 */
#include "support/backend_admin.h"

#include "support/test_backend.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Written by fail() and by request() on each non-2xx answer; a later failure overwrites an earlier
// one, and a success never clears it.
QString g_lastError;

QNetworkAccessManager &network()
{
    // Created on first use and kept for the life of the process, so every request in the tests
    // goes through the same manager.
    static QNetworkAccessManager manager;
    return manager;
}

QUrl urlFor(const QString &path)
{
    QString base = TestBackend::get().serverUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QLatin1Char('/') + path);
}

QJsonObject openPermissions()
{
    // Every operation grants "*" access, while addField and protectedFields are sent as empty
    // objects.
    const QJsonObject everyone{{QStringLiteral("*"), true}};
    return {{QStringLiteral("find"), everyone},          {QStringLiteral("get"), everyone},
            {QStringLiteral("count"), everyone},         {QStringLiteral("create"), everyone},
            {QStringLiteral("update"), everyone},        {QStringLiteral("delete"), everyone},
            {QStringLiteral("addField"), QJsonObject()}, {QStringLiteral("protectedFields"), QJsonObject()}};
}

// Stores the message and returns false, so callers can write return fail(...).
bool fail(const QString &message)
{
    g_lastError = message;
    return false;
}

// Renders status and compact JSON body for an error message, for example "HTTP 404: {...}".
QString describe(const BackendAdmin::Answer &answer)
{
    return QStringLiteral("HTTP %1: %2")
        .arg(answer.status)
        .arg(QString::fromUtf8(QJsonDocument(answer.body.toObject()).toJson(QJsonDocument::Compact)));
}

} // namespace

BackendAdmin::Answer BackendAdmin::request(const QByteArray &method, const QString &path, const QJsonValue &body,
                                           bool withMasterKey)
{
    const TestBackend &backend = TestBackend::get();
    QNetworkRequest request(urlFor(path));
    request.setRawHeader("X-Parse-Application-Id", backend.applicationId.toUtf8());
    request.setRawHeader("X-Parse-Client-Key", backend.clientKey.toUtf8());
    // With withMasterKey false the request carries only the application and client keys, as an
    // ordinary client would.
    if (withMasterKey)
        request.setRawHeader("X-Parse-Master-Key", backend.masterKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A transfer idle for 30 seconds is aborted, which finishes the reply and so bounds the wait
    // in loop.exec below.
    request.setTransferTimeout(30000);
    QByteArray data;
    // A null or scalar body sends an empty payload, as a GET or DELETE needs.
    if (body.isObject())
        data = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        data = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = network().sendCustomRequest(request, method, data);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The check skips the loop when the reply is already finished, since exec would otherwise wait
    // for a finished signal that has already been emitted.
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    // With no HTTP response at all (refused connection, timeout) the attribute is invalid and
    // toInt() gives 0, which ok() treats as failure.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    // An empty or unparsable body becomes an empty object, so callers can index it without
    // checking.
    answer.body = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    reply->deleteLater();
    // Only failures touch the last error; a 404 on GET schemas/X stores "GET schemas/X -> HTTP
    // 404: ...".
    if (!answer.ok())
        g_lastError = method + ' ' + path + QStringLiteral(" -> ") + describe(answer);
    return answer;
}

bool BackendAdmin::ensureClass(const QString &className, const QJsonObject &fields)
{
    // Both 400 and 404 are taken to mean the class does not exist yet; any other non-2xx status is
    // a failure.
    const Answer existing = request("GET", QStringLiteral("schemas/") + className);
    if (existing.status == 400 || existing.status == 404) {
        const Answer created = request("POST", QStringLiteral("schemas/") + className,
                                       QJsonObject{{QStringLiteral("className"), className},
                                                   {QStringLiteral("fields"), fields},
                                                   {QStringLiteral("classLevelPermissions"), openPermissions()}});
        // Another test process may have created it meanwhile.
        if (!created.ok() && request("GET", QStringLiteral("schemas/") + className).status != 200)
            return fail(describe(created));
    } else if (!existing.ok()) {
        return fail(describe(existing));
    } else {
        // An existing class keeps its columns here but has its class-level permissions set to open
        // again; missing columns are added afterwards.
        const Answer updated = request("PUT", QStringLiteral("schemas/") + className,
                                       QJsonObject{{QStringLiteral("classLevelPermissions"), openPermissions()}});
        if (!updated.ok())
            return fail(describe(updated));
    }
    // Runs for both a new and an existing class; when every field is already present it ends after
    // a single GET.
    return ensureColumns(className, fields);
}

bool BackendAdmin::ensureColumns(const QString &className, const QJsonObject &fields)
{
    // Reads the current schema and sends only the fields it lacks, so calling again with the same
    // fields costs one GET and no PUT.
    const Answer schema = request("GET", QStringLiteral("schemas/") + className);
    if (!schema.ok())
        return fail(describe(schema));
    const QJsonObject present = schema.body.toObject().value(QStringLiteral("fields")).toObject();
    QJsonObject missing;
    // For example, fields {a, b} against a schema that has a gives missing {b}.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!present.contains(it.key()))
            missing.insert(it.key(), it.value());
    }
    if (missing.isEmpty())
        return true;
    const Answer updated =
        request("PUT", QStringLiteral("schemas/") + className,
                QJsonObject{{QStringLiteral("className"), className}, {QStringLiteral("fields"), missing}});
    if (!updated.ok()) {
        // A concurrent fixture may have added the same columns.
        const QJsonObject now = request("GET", QStringLiteral("schemas/") + className)
                                    .body.toObject()
                                    .value(QStringLiteral("fields"))
                                    .toObject();
        // The PUT failure is forgiven only if every missing column now exists; one still absent,
        // or a failed GET leaving now empty, reports the PUT's answer.
        for (auto it = missing.begin(); it != missing.end(); ++it) {
            if (!now.contains(it.key()))
                return fail(describe(updated));
        }
    }
    return true;
}

QStringList BackendAdmin::createRows(const QString &className, const QList<QJsonObject> &rows)
{
    // Rows go 50 per /batch request: 120 rows make batches of 50, 50 and 20.
    constexpr qsizetype BatchSize = 50;
    QStringList ids;
    // Each sub-request carries only the URL's path, so any mount prefix in serverUrl is kept, as
    // in "/parse/classes/X".
    const QString path = urlFor(QStringLiteral("classes/") + className).path();
    for (qsizetype start = 0; start < rows.size(); start += BatchSize) {
        QJsonArray requests;
        for (qsizetype i = start; i < qMin(rows.size(), start + BatchSize); ++i) {
            requests.append(QJsonObject{{QStringLiteral("method"), QStringLiteral("POST")},
                                        {QStringLiteral("path"), path},
                                        {QStringLiteral("body"), rows.at(i)}});
        }
        const Answer answer =
            request("POST", QStringLiteral("batch"), QJsonObject{{QStringLiteral("requests"), requests}});
        // A refused batch or a non-array answer ends the call with an empty list; rows created by
        // earlier batches are not undone.
        if (!answer.ok() || !answer.body.isArray()) {
            fail(describe(answer));
            return {};
        }
        for (const QJsonValue &item : answer.body.toArray()) {
            // Missing keys index to an undefined value, so an item without success.objectId yields
            // an empty id and stops the whole call.
            const QString id = item[QStringLiteral("success")][QStringLiteral("objectId")].toString();
            if (id.isEmpty()) {
                fail(QStringLiteral("a batch row was refused: ")
                     + QString::fromUtf8(QJsonDocument(item.toObject()).toJson(QJsonDocument::Compact)));
                return {};
            }
            // Ids follow the input order, one per row, across all batches.
            ids.append(id);
        }
    }
    return ids;
}

namespace {
// Joins where, as compact JSON, with the "k=v" pairs of extra; extra "count=1&limit=0" adds the
// items count and limit. _Session is queried at sessions, every other class at classes/<name>.
QString queryPath(const QString &className, const QJsonObject &where, const QString &extra)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("where"), QString::fromUtf8(QJsonDocument(where).toJson(QJsonDocument::Compact)));
    const QStringList parts = extra.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        query.addQueryItem(part.section(QLatin1Char('='), 0, 0), part.section(QLatin1Char('='), 1));
    const QString base =
        className == QLatin1String("_Session") ? QStringLiteral("sessions") : QStringLiteral("classes/") + className;
    // FullyEncoded percent-encodes the braces and quotes of the JSON so the query survives in the
    // URL.
    return base + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}
} // namespace

qint64 BackendAdmin::countRows(const QString &className, const QJsonObject &where)
{
    // limit=0 with count=1 asks for the number of matches without any rows.
    const Answer answer = request("GET", queryPath(className, where, QStringLiteral("count=1&limit=0")));
    if (!answer.ok())
        return -1;
    // A failed request or a body without count both give -1; only the former also sets the last
    // error.
    return answer.body[QStringLiteral("count")].toInteger(-1);
}

qint64 BackendAdmin::deleteRows(const QString &className, const QJsonObject &where)
{
    qint64 deleted = 0;
    const QString path = urlFor(QStringLiteral("classes/") + className).path();
    for (;;) {
        // Only objectId is fetched, which is all the delete paths need.
        const Answer page = request("GET", queryPath(className, where, QStringLiteral("limit=500&keys=objectId")));
        if (!page.ok())
            return -1;
        const QJsonArray results = page.body[QStringLiteral("results")].toArray();
        // The loop ends only when a query finds no match, so rows that begin to match while it
        // runs are deleted as well.
        if (results.isEmpty())
            return deleted;
        QJsonArray requests;
        for (const QJsonValue &row : results) {
            requests.append(QJsonObject{
                {QStringLiteral("method"), QStringLiteral("DELETE")},
                {QStringLiteral("path"), path + QLatin1Char('/') + row[QStringLiteral("objectId")].toString()}});
        }
        if (!request("POST", QStringLiteral("batch"), QJsonObject{{QStringLiteral("requests"), requests}}).ok())
            return -1;
        // The count grows by each page's size: 1200 matches give pages of 500, 500 and 200, then
        // an empty page, and 1200 is returned.
        deleted += results.size();
    }
}

std::optional<QString> BackendAdmin::createUser(const QString &username, const QString &password)
{
    // The username is sent as the email too.
    const Answer answer = request("POST", QStringLiteral("users"),
                                  QJsonObject{{QStringLiteral("username"), username},
                                              {QStringLiteral("password"), password},
                                              {QStringLiteral("email"), username}});
    // The reason is left in lastError() by request().
    if (!answer.ok())
        return std::nullopt;
    return answer.body[QStringLiteral("objectId")].toString();
}

bool BackendAdmin::revokeSession(const QString &sessionToken)
{
    // Finds the session rows by token through the sessions endpoint, then deletes each one by
    // objectId.
    const Answer sessions = request(
        "GET", queryPath(QStringLiteral("_Session"), QJsonObject{{QStringLiteral("sessionToken"), sessionToken}}, {}));
    if (!sessions.ok())
        return false;
    const QJsonArray results = sessions.body[QStringLiteral("results")].toArray();
    // An unknown token counts as a failure, not as nothing to do.
    if (results.isEmpty())
        return fail(QStringLiteral("no session with that token"));
    for (const QJsonValue &row : results) {
        // Stops at the first delete that fails; sessions already deleted stay deleted.
        if (!request("DELETE", QStringLiteral("sessions/") + row[QStringLiteral("objectId")].toString()).ok())
            return false;
    }
    return true;
}

namespace {

bool processAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only tests that the pid exists and may be signalled; pids of 0
    // or below are excluded because kill treats them as process groups.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// The PostgreSQL port of the running cluster: from the environment that started the tests,
// else from the cluster's own pid file (its fourth line). The cluster is in the state folder,
// or where its pg.location names when PostgreSQL's user could not enter the checkout.
QString postgresPort(const QString &stateDir)
{
    const QString fromEnvironment = qEnvironmentVariable("KORVALEN_PG_PORT");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // The default data folder; a non-empty pg.location replaces it.
    QString dataDir = stateDir + QStringLiteral("/pg");
    QFile location(stateDir + QStringLiteral("/pg.location"));
    if (location.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString named = QString::fromUtf8(location.readAll().trimmed());
        if (!named.isEmpty())
            dataDir = named;
    }
    QFile pidFile(dataDir + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QList<QByteArray> lines = pidFile.readAll().split('\n');
    // A missing pid file or one with fewer than four lines gives an empty port, which makes
    // startServer fail before running the script.
    return lines.size() > 3 ? QString::fromUtf8(lines.at(3).trimmed()) : QString();
}

// The node process serving the backend of this state folder. server.pid is not enough: when
// the start script runs under job control, setsid forks and the recorded pid is its parent's.
qint64 serverProcess(const QString &stateDir)
{
    // The exact NAME=value entry sought in each environment, which tells this state folder's
    // server from any other.
    const QByteArray stateSetting = "KORVALEN_BACKEND_STATE=" + stateDir.toUtf8();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process whose arguments include none exactly equal to "server.js", or whose command
        // line cannot be read, is skipped.
        if (!commandLine.open(QIODevice::ReadOnly) || !commandLine.readAll().split('\0').contains("server.js"))
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        // An environment that cannot be read is skipped as well.
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(stateSetting))
            return pid;
    }
    // -1 when no process matches.
    return -1;
}

} // namespace

namespace {

// Ends the server process; `pause` passes the time while it goes.
bool stopServerProcess(const std::function<void()> &pause)
{
    const TestBackend &backend = TestBackend::get();
    const qint64 pid = serverProcess(backend.stateDir);
    if (pid <= 0)
        return fail(QStringLiteral("the parse-server process of the backend was not found"));
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Up to 100 pauses after SIGTERM; with the 100 ms pauses used here that is about 10 seconds
    // before SIGKILL.
    for (int i = 0; i < 100 && processAlive(pid); ++i)
        pause();
    // After SIGKILL it returns true at once, without waiting for the process to be gone.
    if (processAlive(pid))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    return true;
}

} // namespace

bool BackendAdmin::restartServer()
{
    // The blocking pause keeps this thread's event loop still while the server stops; startServer
    // runs only if the stop succeeded.
    return stopServerProcess([] { QThread::msleep(100); }) && startServer();
}

bool BackendAdmin::stopServer()
{
    // Each pause runs a nested event loop for 100 ms, so timers and sockets of the application
    // under test keep working.
    return stopServerProcess([] {
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    });
}

bool BackendAdmin::startServer()
{
    const TestBackend &backend = TestBackend::get();
    const QString pgPort = postgresPort(backend.stateDir);
    if (pgPort.isEmpty())
        return fail(QStringLiteral("the PostgreSQL port of the backend is unknown"));
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVALEN_BACKEND_STATE"), backend.stateDir);
    // The same port as serverUrl; QUrl::port() gives -1 when the URL names none.
    environment.insert(QStringLiteral("KORVALEN_BACKEND_PORT"), QString::number(QUrl(backend.serverUrl).port()));
    environment.insert(QStringLiteral("KORVALEN_PG_PORT"), pgPort);
    script.setProcessEnvironment(environment);
    // Merged channels let a failure message include the script's error output along with its
    // normal output.
    script.setProcessChannelMode(QProcess::MergedChannels);
    // The server outlives this process: it must not keep any of its descriptors open (the
    // browser engine's helper sockets, the test runner's output pipe), or those would wait
    // for the server to end.
    script.setChildProcessModifier([] {
        // Runs in the child between fork and exec and leaves descriptors 0 to 2 to the script. The
        // cap bounds the loop when the limit is huge, and a -1 from sysconf leaves the loop empty.
        const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
        for (int fd = 3; fd < limit; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0)
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    });
    // The loop ends on whichever comes first: the script finishing, an error starting it, or the
    // 2-minute timer.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&script, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&script, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    script.start(QStringLiteral(KORVALEN_SOURCE_DIR "/scripts/backend"), {QStringLiteral("start")});
    limit.start(120000);
    if (script.state() != QProcess::NotRunning)
        loop.exec();
    // Still running here means the timer fired; the script is killed and given 5 seconds to end.
    if (script.state() != QProcess::NotRunning) {
        script.kill();
        script.waitForFinished(5000);
        return fail(QStringLiteral("scripts/backend start did not finish within 2 minutes"));
    }
    // A crash or a non-zero exit code fails with the script's merged output.
    if (script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        return fail(QStringLiteral("scripts/backend start failed: ") + QString::fromUtf8(script.readAll()));
    return true;
}

quint16 BackendAdmin::closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, and closing releases it, so nothing listens there
    // until something else binds it.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

QString BackendAdmin::lastError()
{
    return g_lastError;
}
