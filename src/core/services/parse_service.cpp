#include "core/services/parse_service.h"

#include "core/errors/exception.h"
#include "core/models/backend_classes.h"
#include "core/services/secure_storage_service.h"

#include "core/utils/detached_task.h"

#include <parse/session_store.h>

#include <QPointer>
#include <QTimer>

namespace {

constexpr std::chrono::seconds kProbeInterval{5};

} // namespace

ParseService::ParseService(SecureStorageService &storage, parse::SessionStore &sessionStore,
                           parse::ClientSettings settings, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_sessionStore(sessionStore)
    , m_settings(std::move(settings))
    , m_probe(new QTimer(this))
{
    m_probe->setInterval(kProbeInterval);
    connect(m_probe, &QTimer::timeout, this, [this] {
        if (!m_probing)
            startDetached(probeBackend(), QStringLiteral("Asking whether the backend is back"), m_log);
    });
}

void ParseService::setReachabilityProbeInterval(std::chrono::milliseconds interval)
{
    m_probe->setInterval(interval);
}

void ParseService::noteUnreachable()
{
    m_unreachable = true;
    if (!m_probe->isActive())
        m_probe->start();
}

void ParseService::noteAnswered()
{
    if (!m_unreachable)
        return;
    m_unreachable = false;
    m_probe->stop();
    m_log.info(QStringLiteral("The backend answers again"));
    Q_EMIT backendReachable();
}

QCoro::Task<> ParseService::probeBackend()
{
    if (!m_client)
        co_return;
    QPointer<ParseService> self(this);
    m_probing = true;
    // The client reports the answer, or its absence, through its signals.
    co_await m_client->checkHealth();
    if (self)
        m_probing = false;
}

ParseService::~ParseService() = default;

QCoro::Task<> ParseService::initialize()
{
    // The client keeps the session; making it again would forget who is signed in.
    if (!m_client) {
        m_client = std::make_unique<parse::ParseClient>(m_settings, m_sessionStore);
        // A revoked or expired session found on any request signs the user out, rather than
        // leaving a window where every list reads as empty.
        connect(m_client.get(), &parse::ParseClient::sessionInvalidated, this, [this] {
            m_log.info(QStringLiteral("The session is no longer valid: signed out"));
            setCurrentUser(nullptr);
            _syncStorageUserId();
            Q_EMIT changed();
            Q_EMIT sessionExpired();
        });
        connect(m_client.get(), &parse::ParseClient::requestFailed, this, [this](const parse::ParseError &error) {
            if (!error.isConnectionFailure())
                return;
            noteUnreachable();
            Q_EMIT backendUnreachable(error.message);
        });
        connect(m_client.get(), &parse::ParseClient::serverAnswered, this, &ParseService::noteAnswered);
    }
    registerParseSubClasses();
    co_return;
}

void ParseService::setCurrentUser(const parse::UserPtr &user)
{
    m_currentUser = std::dynamic_pointer_cast<KorvalenUser>(user);
    if (user && !m_currentUser) {
        // A user built before the typed classes were registered: read it again as ours.
        auto typed = std::make_shared<KorvalenUser>();
        typed->setFromJson(user->toJson());
        typed->setSessionToken(user->sessionToken());
        m_currentUser = typed;
    }
}

QCoro::Task<bool> ParseService::userLoggedIn()
{
    if (!m_client)
        co_await initialize();
    parse::UserPtr restored = co_await m_client->restoreSession();
    if (restored) {
        // Check the session with the server, so a revoked one does not leave the user in a
        // window where every read quietly fails.
        const auto checked = co_await m_client->fetchCurrentUser();
        if (checked.ok())
            restored = checked.value();
        else if (checked.error().isInvalidSession())
            restored = nullptr; // the client has forgotten it too
        else
            restored = m_client->currentUser(); // unreachable: keep the stored session
    }
    setCurrentUser(restored);
    _syncStorageUserId();
    Q_EMIT changed();
    co_return m_currentUser != nullptr;
}

QString ParseService::normalizedEmail(const QString &email)
{
    return email.trimmed().toLower();
}

QCoro::Task<bool> ParseService::login(QString email, QString password)
{
    if (!m_client)
        co_await initialize();
    // One request for each try: the backend finds an account stored in another case itself,
    // and a second request would count a wrong password twice toward the lock-out.
    const auto result = co_await m_client->logIn(normalizedEmail(email), password);
    if (result.ok()) {
        setCurrentUser(result.value());
        _syncStorageUserId();
        Q_EMIT changed();
    }
    co_return m_currentUser != nullptr;
}

QCoro::Task<> ParseService::logout()
{
    if (!m_currentUser || !m_client)
        co_return;
    // The client forgets the local session whatever the server answers.
    co_await m_client->logOut();
    m_currentUser.reset();
    _syncStorageUserId();
    Q_EMIT changed();
}

QCoro::Task<> ParseService::signUp(QString email, QString password, QString displayName)
{
    if (!m_client)
        co_await initialize();
    QJsonObject parameters;
    parameters.insert(QStringLiteral("email"), normalizedEmail(email));
    parameters.insert(QStringLiteral("password"), password);
    parameters.insert(QStringLiteral("displayName"), displayName);
    const QString function = QStringLiteral("signUp");
    const auto result = co_await m_client->callFunction(function, parameters);
    if (!result.ok()) {
        const QString message = result.error().message;
        throw Exception(message.isEmpty() ? QStringLiteral("Failed to create account.") : message);
    }
}

QCoro::Task<> ParseService::resetPassword(QString email)
{
    if (!m_client)
        co_await initialize();
    // One request: the backend finds an account stored in another case itself, and a second
    // mail would make the link of the first one invalid.
    const auto result = co_await m_client->requestPasswordReset(normalizedEmail(email));
    // Whatever the server answers stays unexamined, so nobody learns which addresses have
    // accounts; only a request that got no answer at all is a failure.
    if (!result.ok() && result.error().httpStatus == 0 && result.error().isConnectionFailure())
        throw Exception(result.error().message);
}

void ParseService::_syncStorageUserId()
{
    if (m_currentUser && !m_currentUser->objectId().isEmpty())
        m_storage.setUserId(m_currentUser->objectId());
    else
        m_storage.setUserId(std::nullopt);
}

QCoro::Task<bool> ParseService::save(parse::ObjectPtr object)
{
    if (!m_client)
        co_return false;
    const QString className = object ? object->className() : QString();
    const auto result = co_await m_client->save(std::move(object));
    // The backend's reason names the rule that refused the row, never a session or key.
    if (!result.ok())
        m_log.warning(QStringLiteral("Saving a %1 row failed (code %2): %3")
                          .arg(className)
                          .arg(result.error().code)
                          .arg(result.error().message));
    co_return result.ok();
}
