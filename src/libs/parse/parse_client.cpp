/*
 * Builds the backend's REST requests for objects, queries, users, files and cloud functions.
 * Nearly every request goes through send and transmit, which forward to RestTransport, emit
 * serverAnswered and requestFailed, and sign the user out when the current session is refused. The
 * signed-in user lives in m_currentUser, which only adoptCurrentUser replaces. storeSession and
 * forgetSession mirror that user into the SessionStore. Because the client may be deleted while a
 * coroutine is suspended, coroutines check a QPointer after their awaits before touching members.
 */
#include "parse/parse_client.h"

#include "parse/live_query_client.h"
#include "parse/object_registry.h"
#include "parse/rest_transport.h"
#include "parse/session_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>

namespace parse {

Q_LOGGING_CATEGORY(lcClient, "parse.client", QtInfoMsg)

// Arguments of a co_await are built as locals first: GCC 12 miscompiles temporaries
// (QStringLiteral among them) inside a co_await expression.

namespace {

using Method = RestTransport::Method;

const QString ObjectIdKey = QStringLiteral("objectId");
const QString SessionTokenKey = QStringLiteral("sessionToken");
const QString PasswordKey = QStringLiteral("password");

// Percent-encodes the text so it stays a single path segment; for example, "a/b c" becomes
// "a%2Fb%20c".
QString segment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The REST path of a class; the built-in classes have their own.
QString classPath(const QString &className)
{
    if (className == ParseUser::ClassName)
        return QStringLiteral("users");
    if (className == QLatin1String("_Session"))
        return QStringLiteral("sessions");
    if (className == QLatin1String("_Role"))
        return QStringLiteral("roles");
    if (className == QLatin1String("_Installation"))
        return QStringLiteral("installations");
    // For example, "Game Score" becomes "classes/Game%20Score".
    return QStringLiteral("classes/") + segment(className);
}

QString objectPath(const ParseObject &object)
{
    return classPath(object.className()) + QLatin1Char('/') + segment(object.objectId());
}

ParseError localError(int code, QString message)
{
    return ParseError{code, std::move(message), 0};
}

// A client can be deleted while one of its requests waits for the Keychain, which lives on
// its own; the coroutine then resumes without its client.
ParseError closedError()
{
    return localError(ParseError::ConnectionFailed, QStringLiteral("The connection to the server was closed."));
}

// A find goes as POST with the method override, so long where clauses need no URL.
QJsonObject findBody(const ParseQuery &query)
{
    QJsonObject body = query.toJson();
    body.insert(QStringLiteral("_method"), QStringLiteral("GET"));
    return body;
}

// A factory registered for the user class could make an object that is not a ParseUser. The cast
// then yields null and a plain ParseUser is used instead.
UserPtr makeUser()
{
    UserPtr user = std::dynamic_pointer_cast<ParseUser>(ObjectRegistry::create(ParseUser::ClassName));
    return user ? user : std::make_shared<ParseUser>();
}

} // namespace

// m_transport is built from m_settings after the move, which relies on m_settings being declared
// before m_transport.
ParseClient::ParseClient(ClientSettings settings, SessionStore &sessionStore, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_sessionStore(sessionStore)
    , m_transport(std::make_unique<RestTransport>(m_settings))
{}

ParseClient::~ParseClient() = default;

QString ParseClient::sessionToken() const
{
    return m_currentUser ? m_currentUser->sessionToken() : QString();
}

QCoro::Task<Result<void>> ParseClient::save(ObjectPtr object)
{
    if (!object)
        co_return localError(ParseError::OtherCause, QStringLiteral("No object to save."));
    // A saved object with no changes succeeds without a request.
    const bool creating = object->isNew();
    if (!creating && !object->isDirty())
        co_return Result<void>::success();

    // The snapshot is taken before the request and handed afterwards to failSave or finishSave.
    const ParseObject::SaveSnapshot snapshot = object->beginSave();
    const Method method = creating ? Method::Post : Method::Put;
    const QString path = creating ? classPath(object->className()) : objectPath(*object);
    const QJsonObject body = object->saveBody();
    const Result<QJsonValue> answer = co_await send(method, path, body);
    if (!answer.ok()) {
        // A refused update puts the stored values back; a refused create keeps what was
        // set, as nothing is stored yet.
        if (!creating)
            object->failSave(snapshot);
        co_return answer.error();
    }
    QJsonObject answerObject = answer.value().toObject();
    // A create that comes back without the new row's id stored nothing we could find again.
    if (creating && answerObject.value(ObjectIdKey).toString().isEmpty())
        co_return localError(ParseError::InvalidJson, QStringLiteral("The server's answer holds no objectId."));
    const bool isUser = object->className() == ParseUser::ClassName;
    if (isUser) {
        answerObject.remove(SessionTokenKey); // a sign-up's session is not adopted here
        answerObject.remove(PasswordKey);
    }
    object->finishSave(snapshot, answerObject);
    // The password just sent is not kept in the object, unless dirtyKeys still lists it after
    // finishSave.
    if (isUser && !object->dirtyKeys().contains(PasswordKey))
        object->discardColumn(PasswordKey);
    // Saving the signed-in user refreshes its stored copy as well.
    if (m_currentUser && object.get() == m_currentUser.get())
        co_await storeSession();
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> ParseClient::fetch(ObjectPtr object, QStringList includes)
{
    if (!object || object->isNew())
        co_return localError(ParseError::MissingObjectId, QStringLiteral("The object has not been saved."));
    // A GET through the method override in a POST body, like findBody.
    QJsonObject body{{QStringLiteral("_method"), QStringLiteral("GET")}};
    if (!includes.isEmpty())
        body.insert(QStringLiteral("include"), includes.join(QLatin1Char(',')));
    const QString path = objectPath(*object);
    const Result<QJsonValue> answer = co_await send(Method::Post, path, body);
    if (!answer.ok())
        co_return answer.error();
    QJsonObject json = answer.value().toObject();
    // The id is checked before setFromJson, so a wrong answer never overwrites the object with
    // another row.
    if (json.value(ObjectIdKey).toString() != object->objectId())
        co_return localError(ParseError::ObjectNotFound, QStringLiteral("The server answered with another object."));
    object->setFromJson(json);
    if (m_currentUser && object.get() == m_currentUser.get())
        co_await storeSession();
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> ParseClient::deleteObject(ObjectPtr object)
{
    if (!object || object->isNew())
        co_return localError(ParseError::MissingObjectId, QStringLiteral("The object has not been saved."));
    const QString path = objectPath(*object);
    // The body of a successful delete answer is ignored.
    const Result<QJsonValue> answer = co_await send(Method::Delete, path);
    if (!answer.ok())
        co_return answer.error();
    co_return Result<void>::success();
}

QCoro::Task<Result<QList<ObjectPtr>>> ParseClient::find(ParseQuery query)
{
    const QString path = classPath(query.className());
    const QJsonObject body = findBody(query);
    const Result<QJsonValue> answer = co_await send(Method::Post, path, body);
    if (!answer.ok())
        co_return answer.error();
    const QJsonValue results = answer.value().toObject().value(QStringLiteral("results"));
    // For example, {"results": []} gives an empty list, while an answer without an array is an
    // error.
    if (!results.isArray())
        co_return localError(ParseError::InvalidJson, QStringLiteral("The server's answer holds no results."));
    QList<ObjectPtr> objects;
    const QJsonArray rows = results.toArray();
    objects.reserve(rows.size());
    for (const QJsonValue &row : rows)
        objects.append(ParseObject::fromJson(query.className(), row.toObject()));
    co_return objects;
}

QCoro::Task<Result<ObjectPtr>> ParseClient::first(ParseQuery query)
{
    // Only one row is requested, and an empty page becomes a successful null pointer.
    query.setLimit(1);
    Result<QList<ObjectPtr>> rows = co_await find(std::move(query));
    if (!rows.ok())
        co_return rows.error();
    co_return rows.value().isEmpty() ? ObjectPtr() : rows.value().first();
}

QCoro::Task<Result<qint64>> ParseClient::count(ParseQuery query)
{
    // Limit 0 with no skip asks the server for no rows alongside the count that "count": 1
    // requests.
    query.setLimit(0);
    query.m_skip.reset();
    QJsonObject body = findBody(query);
    body.insert(QStringLiteral("count"), 1);
    const QString path = classPath(query.className());
    const Result<QJsonValue> answer = co_await send(Method::Post, path, body);
    if (!answer.ok())
        co_return answer.error();
    const QJsonValue count = answer.value().toObject().value(QStringLiteral("count"));
    // QJsonValue holds every JSON number as a double, hence the isDouble check before toInteger.
    if (!count.isDouble())
        co_return localError(ParseError::InvalidJson, QStringLiteral("The server's answer holds no count."));
    co_return count.toInteger();
}

QCoro::Task<Result<QList<ObjectPtr>>> ParseClient::findAll(ParseQuery query, int pageSize)
{
    // A page size of zero or below becomes 1.
    pageSize = qMax(1, pageSize);
    query.m_limit = pageSize;
    query.m_skip.reset();
    // Without an order, rows are sorted by objectId and each page asks for ids above the last one
    // received. With an order such as score, objectId is appended as a tie-breaker and pages
    // advance by skip.
    const bool byObjectId = query.order().isEmpty();
    if (byObjectId)
        query.orderByAscending(ObjectIdKey);
    else if (!query.order().contains(ObjectIdKey) && !query.order().contains(QLatin1Char('-') + ObjectIdKey))
        query.addAscending(ObjectIdKey); // ties in the caller's order must not move rows between pages

    QList<ObjectPtr> all;
    QString lastObjectId;
    for (;;) {
        // Each page is a copy, so the base query never collects $gt constraints or a skip.
        ParseQuery page = query;
        if (byObjectId && !lastObjectId.isEmpty())
            page.addOperator(ObjectIdKey, QStringLiteral("$gt"), lastObjectId);
        else if (!byObjectId && !all.isEmpty())
            page.m_skip = static_cast<int>(all.size());
        Result<QList<ObjectPtr>> rows = co_await find(std::move(page));
        if (!rows.ok())
            co_return rows.error();
        const qsizetype received = rows.value().size();
        if (received > 0)
            lastObjectId = rows.value().last()->objectId();
        all.append(std::move(rows).value());
        // A short page ends the loop. For example, 250 rows with pages of 100 take three requests
        // (100, 100, 50), and exactly 200 rows also take three (100, 100, 0).
        if (received < pageSize)
            break;
    }
    co_return all;
}

QCoro::Task<UserPtr> ParseClient::restoreSession()
{
    const QPointer<ParseClient> alive(this);
    const std::optional<QByteArray> stored = co_await m_sessionStore.read();
    if (!alive)
        co_return UserPtr();
    // Nothing stored, or an empty blob, means nobody is signed in.
    if (!stored || stored->isEmpty()) {
        adoptCurrentUser(nullptr);
        co_return UserPtr();
    }
    const QJsonObject json = QJsonDocument::fromJson(*stored).object();
    UserPtr user = makeUser();
    user->setFromJson(json);
    // A blob without an objectId or a session token is removed from the store, so it is not read
    // again on the next launch.
    if (user->objectId().isEmpty() || user->sessionToken().isEmpty()) {
        qCWarning(lcClient) << "The stored session is unreadable; it is dropped";
        co_await m_sessionStore.remove();
        if (alive)
            adoptCurrentUser(nullptr);
        co_return UserPtr();
    }
    adoptCurrentUser(user);
    co_return user;
}

QCoro::Task<Result<UserPtr>> ParseClient::logIn(QString username, QString password)
{
    // Without the current session: a revoked one would make the server refuse the sign-in.
    RestTransport::Request request;
    request.method = Method::Post;
    request.path = QStringLiteral("login");
    request.body = QJsonObject{{QStringLiteral("username"), username}, {PasswordKey, password}};
    const Result<QJsonValue> answer = co_await transmit(std::move(request));
    if (!answer.ok())
        co_return answer.error();
    // The answer must carry both an id and a session token, or nothing is adopted or stored.
    UserPtr user = makeUser();
    user->setFromJson(answer.value().toObject());
    if (user->objectId().isEmpty() || user->sessionToken().isEmpty())
        co_return localError(ParseError::InvalidJson, QStringLiteral("The server's answer holds no session."));
    // The user is adopted first because storeSession reads m_currentUser.
    adoptCurrentUser(user);
    co_await storeSession();
    co_return user;
}

QCoro::Task<Result<void>> ParseClient::logOut()
{
    if (!m_currentUser)
        co_return Result<void>::success();
    // The local copy keeps the user alive after m_currentUser is cleared, and its token goes into
    // the request before it is wiped.
    const UserPtr user = m_currentUser;
    RestTransport::Request request;
    request.method = Method::Post;
    request.path = QStringLiteral("logout");
    request.sessionToken = user->sessionToken();
    // Forget first: the session must be gone here even when the server cannot be told.
    user->setSessionToken(QString());
    adoptCurrentUser(nullptr);
    const QPointer<ParseClient> alive(this);
    co_await forgetSession();
    if (!alive)
        co_return closedError();
    // Sent straight to the transport, bypassing transmit, so a logout emits neither serverAnswered
    // nor requestFailed and never triggers the sign-out path.
    const Result<QJsonValue> answer = co_await m_transport->send(request);
    if (!answer.ok())
        co_return answer.error();
    co_return Result<void>::success();
}

QCoro::Task<Result<UserPtr>> ParseClient::fetchCurrentUser()
{
    const UserPtr user = m_currentUser;
    if (!user)
        co_return localError(ParseError::SessionMissing, QStringLiteral("Nobody is signed in."));
    RestTransport::Request request;
    request.method = Method::Get;
    request.path = QStringLiteral("users/me");
    request.sessionToken = user->sessionToken();
    const QPointer<ParseClient> alive(this);
    const Result<QJsonValue> answer = co_await m_transport->send(request);
    if (!alive)
        co_return closedError();
    // If someone signed out or in while the request was away, the answer is dropped without
    // touching the new user.
    if (m_currentUser != user)
        co_return localError(ParseError::SessionMissing, QStringLiteral("The session changed during the request."));
    if (!answer.ok()) {
        // transmit is bypassed here, so the session is forgotten in this method; any other error,
        // such as ConnectionFailed, keeps it.
        if (answer.error().isInvalidSession()) {
            user->setSessionToken(QString());
            adoptCurrentUser(nullptr);
            co_await forgetSession();
        }
        co_return answer.error();
    }
    const QJsonObject json = answer.value().toObject();
    if (json.value(ObjectIdKey).toString() != user->objectId())
        co_return localError(ParseError::InvalidJson, QStringLiteral("The server answered with another user."));
    user->setFromJson(json);
    co_await storeSession();
    co_return user;
}

QCoro::Task<Result<void>> ParseClient::requestPasswordReset(QString email)
{
    const QString path = QStringLiteral("requestPasswordReset");
    const QJsonObject body{{QStringLiteral("email"), email}};
    const Result<QJsonValue> answer = co_await send(Method::Post, path, body);
    if (!answer.ok())
        co_return answer.error();
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> ParseClient::checkHealth()
{
    const Result<QJsonValue> answer = co_await send(Method::Get, QStringLiteral("health"));
    if (!answer.ok())
        co_return answer.error();
    if (answer.value().toObject().value(QStringLiteral("status")).toString() != QLatin1String("ok"))
        co_return localError(ParseError::ConnectionFailed, QStringLiteral("The server is not ready."));
    co_return Result<void>::success();
}

QCoro::Task<Result<ParseFile>> ParseClient::uploadFile(QString name, QByteArray data, QString contentType)
{
    // Whitespace-only names are refused without a request.
    if (name.trimmed().isEmpty())
        co_return localError(ParseError::InvalidFileName, QStringLiteral("A file needs a name."));
    RestTransport::Request request;
    request.method = Method::Post;
    request.path = QStringLiteral("files/") + segment(name);
    // The bytes go as a raw body with the caller's content type, not as JSON.
    request.rawBody = std::move(data);
    request.contentType = contentType;
    request.sessionToken = sessionToken();
    const Result<QJsonValue> answer = co_await transmit(std::move(request));
    if (!answer.ok())
        co_return answer.error();
    const QJsonObject json = answer.value().toObject();
    ParseFile file{json.value(QStringLiteral("name")).toString(), QUrl(json.value(QStringLiteral("url")).toString())};
    // Both a name and a valid URL are needed for success.
    if (file.name.isEmpty() || !file.url.isValid())
        co_return localError(ParseError::InvalidJson, QStringLiteral("The server's answer holds no file."));
    co_return file;
}

QCoro::Task<Result<QJsonValue>> ParseClient::callFunction(QString name, QJsonObject parameters,
                                                          std::chrono::milliseconds timeout)
{
    RestTransport::Request request;
    request.method = Method::Post;
    request.path = QStringLiteral("functions/") + segment(name);
    request.body = parameters;
    request.sessionToken = sessionToken();
    request.timeout = timeout;
    const Result<QJsonValue> answer = co_await transmit(std::move(request));
    if (!answer.ok())
        co_return answer.error();
    // A missing "result" comes back as an undefined QJsonValue, still as a success.
    co_return answer.value().toObject().value(QStringLiteral("result"));
}

QCoro::Task<Result<QJsonValue>> ParseClient::send(RestTransport::Method method, QString path,
                                                  std::optional<QJsonValue> body)
{
    RestTransport::Request request;
    request.method = method;
    request.path = std::move(path);
    request.body = std::move(body);
    // The token is that of the current user at the time of the call, or empty while signed out.
    request.sessionToken = sessionToken();
    const Result<QJsonValue> answer = co_await transmit(std::move(request));
    co_return answer;
}

QCoro::Task<Result<QJsonValue>> ParseClient::transmit(RestTransport::Request request)
{
    // The user and token are captured before the await, so the check afterwards concerns the
    // session this request carried.
    const UserPtr user = m_currentUser;
    const QString token = request.sessionToken;
    const QPointer<ParseClient> alive(this);
    Result<QJsonValue> answer = co_await m_transport->send(std::move(request));
    if (!alive)
        co_return closedError();
    // serverAnswered is emitted on success and on every refusal that is not a connection failure.
    if (answer.ok() || !answer.error().isConnectionFailure())
        Q_EMIT serverAnswered();
    if (answer.ok())
        co_return answer;
    const ParseError error = answer.error();
    // Only the session this request carried, and only while it is still the current one.
    if (error.isInvalidSession() && user && !token.isEmpty() && m_currentUser == user
        && user->sessionToken() == token) {
        qCInfo(lcClient) << "The server no longer accepts the session; signing out";
        user->setSessionToken(QString());
        adoptCurrentUser(nullptr);
        co_await forgetSession();
        // If the client was deleted during forgetSession, neither sessionInvalidated nor
        // requestFailed is emitted.
        if (!alive)
            co_return answer;
        Q_EMIT sessionInvalidated();
    }
    Q_EMIT requestFailed(error);
    co_return answer;
}

LiveQueryClient *ParseClient::createLiveQueryClient(QObject *parent) const
{
    return new LiveQueryClient(m_settings, sessionToken(), parent);
}

QCoro::Task<void> ParseClient::storeSession()
{
    // Nothing is written while nobody is signed in.
    const UserPtr user = m_currentUser;
    if (!user)
        co_return;
    QJsonObject json = user->toJson();
    // The password is never written to the store, and the token is added under sessionToken, which
    // is where restoreSession looks for it.
    json.remove(PasswordKey);
    json.insert(SessionTokenKey, user->sessionToken());
    QByteArray blob = QJsonDocument(json).toJson(QJsonDocument::Compact);
    // The awaited value goes to a local first: g++ 12 mishandles a co_await inside a condition.
    const bool stored = co_await m_sessionStore.write(std::move(blob));
    // A failed write is only logged, and the signed-in user stays in memory.
    if (!stored)
        qCWarning(lcClient) << "The session could not be stored; it lasts until the application ends";
}

QCoro::Task<void> ParseClient::forgetSession()
{
    const bool removed = co_await m_sessionStore.remove();
    if (!removed)
        qCWarning(lcClient) << "The stored session could not be removed";
}

void ParseClient::adoptCurrentUser(UserPtr user)
{
    // The same pointer again emits nothing; for example, clearing the user while nobody is signed
    // in.
    if (user == m_currentUser)
        return;
    m_currentUser = std::move(user);
    Q_EMIT currentUserChanged();
}

} // namespace parse
