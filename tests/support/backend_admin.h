#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

// Master-key helpers for backend test fixtures: classes and columns, rows in bulk, users,
// sessions, and a restart of the running parse-server. Calls block on a local event loop
// (bounded); a failure is reported through lastError() and a false or empty result.
class BackendAdmin {
public:
    struct Answer {
        int status = 0; // 0: no HTTP answer
        QJsonValue body;
        bool ok() const { return status >= 200 && status < 300; }
    };

    // One REST request with the master key (or, withMasterKey false, only the client key).
    static Answer request(const QByteArray &method, const QString &path, const QJsonValue &body = {},
                          bool withMasterKey = true);

    // Creates the class when it is missing and adds missing columns, each {"type": ...,
    // "targetClass": ...}; the class-level permissions become open to everyone.
    static bool ensureClass(const QString &className, const QJsonObject &fields);
    // Adds the columns a built-in class lacks (for example _User).
    static bool ensureColumns(const QString &className, const QJsonObject &fields);

    // Creates the rows through /batch; their objectIds in order, empty on failure.
    static QStringList createRows(const QString &className, const QList<QJsonObject> &rows);
    static qint64 countRows(const QString &className, const QJsonObject &where);
    // Deletes every row that matches; the number deleted, -1 on failure.
    static qint64 deleteRows(const QString &className, const QJsonObject &where);

    // Makes a user through /users with the master key (not signed in here); its objectId.
    static std::optional<QString> createUser(const QString &username, const QString &password);
    // Ends every session whose token matches (as a revocation elsewhere would).
    static bool revokeSession(const QString &sessionToken);

    // Stops the parse-server process of the running backend and starts it again on the
    // same ports; PostgreSQL keeps running. Blocks until the server answers its health check.
    static bool restartServer();
    // The two halves, for tests that watch the application while the server is away: both
    // run the event loop while they wait, so the application goes on meanwhile.
    static bool stopServer();
    static bool startServer();

    // A TCP port on 127.0.0.1 on which nothing listens.
    static quint16 closedPort();

    static QString lastError();
};
