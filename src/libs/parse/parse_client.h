#pragma once

#include "parse/client_settings.h"
#include "parse/parse_file.h"
#include "parse/parse_object.h"
#include "parse/parse_query.h"
#include "parse/parse_user.h"
#include "parse/rest_transport.h"
#include "parse/result.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <memory>

namespace parse {

class LiveQueryClient;
class SessionStore;

// The backend client: objects, queries, users, files and cloud functions over REST.
// Every request carries the application id, the client key and, while a user is signed
// in, the session token. Operations never throw: a refusal and a network failure both
// come back as an unsuccessful Result carrying a ParseError. All coroutines run on the
// thread of the client; objects are passed as shared pointers so that they outlive the
// request.
class ParseClient : public QObject {
    Q_OBJECT
public:
    // The store keeps the signed-in user with its session token across launches; it must
    // outlive the client.
    ParseClient(ClientSettings settings, SessionStore &sessionStore, QObject *parent = nullptr);
    ~ParseClient() override;

    const ClientSettings &settings() const { return m_settings; }

    // --- objects ---------------------------------------------------------------------
    // Creates a new object or updates a saved one with its changed columns. On success the
    // object carries objectId, createdAt/updatedAt and the columns a server trigger set. A
    // refused update gives the changed columns their previous values back; a refused create
    // leaves the new object as it was.
    QCoro::Task<Result<void>> save(ObjectPtr object);
    // Loads every column again (with the given pointer columns included); the local
    // changes are dropped.
    QCoro::Task<Result<void>> fetch(ObjectPtr object, QStringList includes = {});
    QCoro::Task<Result<void>> deleteObject(ObjectPtr object);

    // --- queries ---------------------------------------------------------------------
    QCoro::Task<Result<QList<ObjectPtr>>> find(ParseQuery query);
    // The first row, or a null pointer when nothing matches.
    QCoro::Task<Result<ObjectPtr>> first(ParseQuery query);
    QCoro::Task<Result<qint64>> count(ParseQuery query);
    // Every matching row, in pages of pageSize, past the server's limit. Without an order
    // it pages by objectId (each row exactly once even while rows are added); with an
    // order it pages by skip, objectId breaking ties. The query's own limit and skip are
    // ignored.
    QCoro::Task<Result<QList<ObjectPtr>>> findAll(ParseQuery query, int pageSize = 100);

    // --- users -----------------------------------------------------------------------
    // The signed-in user, or null.
    UserPtr currentUser() const { return m_currentUser; }
    QString sessionToken() const;
    // Reads the stored session (no request); the current user afterwards, or null.
    QCoro::Task<UserPtr> restoreSession();
    // Signs in; the user (with its session token) becomes the current user and is stored.
    QCoro::Task<Result<UserPtr>> logIn(QString username, QString password);
    // Ends the session at the server and forgets it here, also when the server cannot be
    // reached; the result tells whether the server took it.
    QCoro::Task<Result<void>> logOut();
    // Loads the current user from the server (GET /users/me), keeping the session, and
    // stores it. Also validates a restored session: an invalid or revoked session fails
    // with InvalidSessionToken and is forgotten; an unreachable server fails with
    // ConnectionFailed and keeps the session.
    QCoro::Task<Result<UserPtr>> fetchCurrentUser();
    QCoro::Task<Result<void>> requestPasswordReset(QString email);
    // Asks the server whether it is up (GET /health); succeeds when it answers "ok".
    QCoro::Task<Result<void>> checkHealth();

    // --- files and cloud functions ---------------------------------------------------
    // Stores the bytes under a name; the server's file name and URL.
    QCoro::Task<Result<ParseFile>> uploadFile(QString name, QByteArray data, QString contentType);
    // Runs a cloud function; its "result" or the server's error. timeout 0 = the
    // client's request timeout.
    QCoro::Task<Result<QJsonValue>> callFunction(QString name, QJsonObject parameters = {},
                                                 std::chrono::milliseconds timeout = {});

    // --- LiveQuery --------------------------------------------------------------------
    // A new LiveQuery connection with these settings and the current session token.
    LiveQueryClient *createLiveQueryClient(QObject *parent) const;

Q_SIGNALS:
    // The current user was set, replaced or cleared.
    void currentUserChanged();
    // The server refused the signed-in user's session (revoked or expired) on a request:
    // the user and the stored session are forgotten before this is emitted.
    void sessionInvalidated();
    // A request failed: refused by the server, or the server could not be reached.
    void requestFailed(const parse::ParseError &error);
    // The server answered a request, with a result or a refusal.
    void serverAnswered();

private:
    // One JSON request, with the session token while signed in.
    QCoro::Task<Result<QJsonValue>> send(RestTransport::Method method, QString path,
                                         std::optional<QJsonValue> body = std::nullopt);
    // Sends the request and reports its failure; a refused session signs the user out here.
    QCoro::Task<Result<QJsonValue>> transmit(RestTransport::Request request);
    QCoro::Task<void> storeSession();
    QCoro::Task<void> forgetSession();
    void adoptCurrentUser(UserPtr user);

    ClientSettings m_settings;
    SessionStore &m_sessionStore;
    std::unique_ptr<RestTransport> m_transport;
    UserPtr m_currentUser;
};

} // namespace parse
