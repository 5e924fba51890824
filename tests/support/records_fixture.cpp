/*
 * Implements the records fixtures: settings for the running backend or for a closed port, users
 * created through BackendAdmin under e-mail addresses unique to the run, and one TestApp per
 * signed-in user. SuiteRows records every user, agent row and application it makes. removeAll()
 * then destroys the applications first and deletes the backend rows afterwards. TestApp::signIn
 * waits on initialize() and then on login(), in that order.
 */
#include "support/records_fixture.h"

#include "support/backend_admin.h"
#include "support/backend_client_settings.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QUuid>

namespace records {

parse::ClientSettings backendSettings()
{
    return backendClientSettings();
}

// Copies the running backend's settings, then redirects the server to a loopback port that
// BackendAdmin reports as closed; the five-second request timeout caps how long one request can
// hold up a test.
parse::ClientSettings unreachableSettings()
{
    parse::ClientSettings settings = backendSettings();
    const QString base = QStringLiteral("http://127.0.0.1:%1/parse").arg(BackendAdmin::closedPort());
    settings.serverUrl = QUrl(base);
    settings.requestTimeout = std::chrono::seconds(5);
    return settings;
}

// Id128 renders the UUID as 32 hex digits with no braces or dashes, and only the first 12 are
// kept. So uniqueTag("rev") gives "rev-" followed by 12 hex digits, and an empty prefix gives a
// tag starting with "-".
QString uniqueTag(const QString &prefix)
{
    return prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// The address is unique, so reruns and parallel suites never reuse an account; on failure the id
// stays empty and the BackendAdmin error is logged as a warning.
TestUser createUser(const QString &tag)
{
    TestUser user;
    user.email = uniqueTag(tag) + QStringLiteral("@example.com");
    if (const auto id = BackendAdmin::createUser(user.email, Password))
        user.id = *id;
    else
        qWarning() << "could not create a user:" << BackendAdmin::lastError();
    return user;
}

void deleteUsers(const QList<TestUser> &users)
{
    for (const TestUser &user : users) {
        // Users whose creation failed have no id and are skipped.
        if (!user.id.isEmpty())
            BackendAdmin::request("DELETE", QStringLiteral("users/") + user.id);
    }
}

// Members initialise in declaration order: the key store, then secure storage over it, then
// m_ownSessionStore, then m_sessionStore, then the service. This order guarantees that whichever
// session store is chosen already exists when ParseService receives it.
TestApp::TestApp(parse::ClientSettings settings, parse::SessionStore *sessionStore)
    : m_keys(std::make_shared<MemoryKeyValueBackend>())
    , m_storage(std::make_unique<SecureStorageService>(m_keys))
    , m_sessionStore(sessionStore ? sessionStore : &m_ownSessionStore)
    , m_service(std::make_unique<ParseService>(*m_storage, *m_sessionStore, std::move(settings)))
{}

bool TestApp::signIn(const TestUser &user)
{
    testsupport::waitForTask(m_service->initialize());
    return testsupport::waitForTask(m_service->login(user.email, Password));
}

TestUser SuiteRows::user(const QString &tag)
{
    TestUser made = createUser(tag);
    m_users.append(made);
    return made;
}

// The user is recorded before sign-in is attempted, so removeAll() still deletes it when sign-in
// fails; a failed application is dropped rather than kept.
TestApp *SuiteRows::signedInUser(const QString &tag, TestUser &user)
{
    user = this->user(tag);
    if (user.id.isEmpty())
        return nullptr;
    auto app = std::make_unique<TestApp>();
    if (!app->signIn(user))
        return nullptr;
    m_apps.push_back(std::move(app));
    return m_apps.back().get();
}

QStringList SuiteRows::agents(const QList<QJsonObject> &rows)
{
    const QStringList ids = BackendAdmin::createRows(QStringLiteral("Agent"), rows);
    m_agentIds += ids;
    return ids;
}

// Applications are destroyed before their users are deleted. When the backend is not valid the
// recorded ids are kept, so a later call can still remove them.
void SuiteRows::removeAll()
{
    m_apps.clear();
    if (!TestBackend::get().isValid())
        return;
    for (const QString &id : std::as_const(m_agentIds))
        BackendAdmin::request("DELETE", QStringLiteral("classes/Agent/") + id);
    deleteUsers(m_users);
    m_agentIds.clear();
    m_users.clear();
}

// Only objectId is set, through setFromJson.
KorvalenUserPtr userPointer(const QString &objectId)
{
    auto user = std::make_shared<KorvalenUser>();
    user->setFromJson(QJsonObject{{QStringLiteral("objectId"), objectId}});
    return user;
}

QJsonObject pointerJson(const QString &className, const QString &objectId)
{
    return {{QStringLiteral("__type"), QStringLiteral("Pointer")},
            {QStringLiteral("className"), className},
            {QStringLiteral("objectId"), objectId}};
}

// Counts rows whose column equals the target's pointer form, as a master-key query.
qint64 countPointingAt(const QString &className, const QString &column, const parse::ParseObject &target)
{
    return BackendAdmin::countRows(className, QJsonObject{{column, target.toPointer()}});
}

} // namespace records
