#pragma once

#include "core/services/memory_key_value_backend.h"
#include "core/services/parse_service.h"
#include "core/services/secure_storage_service.h"

#include <parse/client_settings.h>
#include <parse/session_store.h>

#include <QString>
#include <memory>
#include <vector>

// Fixtures of the backend client's tests against the running backend: one application
// (ParseService over an in-memory key-value store and session store) per user, and users made
// with the master key under addresses unique to the run, so suites can run side by side.
namespace records {

inline const QString Password = QStringLiteral("Records-Pass-7");

// The running backend's settings.
parse::ClientSettings backendSettings();
// Settings whose server cannot be reached.
parse::ClientSettings unreachableSettings();
// A text unique to this run.
QString uniqueTag(const QString &prefix);

struct TestUser {
    QString email;
    QString id;
};

// Made with the master key; its e-mail address is unique. An empty id on failure.
TestUser createUser(const QString &tag);
// Deletes the users made by createUser (rows they own stay).
void deleteUsers(const QList<TestUser> &users);

// One running application: its key-value store, secure storage, session store and ParseService.
class TestApp {
public:
    // sessionStore: shared with an earlier application to restore its session; else its own.
    explicit TestApp(parse::ClientSettings settings = backendSettings(), parse::SessionStore *sessionStore = nullptr);

    ParseService &service() { return *m_service; }
    ParseService *operator->() { return m_service.get(); }
    SecureStorageService &storage() { return *m_storage; }
    MemoryKeyValueBackend &keys() { return *m_keys; }
    parse::SessionStore &sessionStore() { return *m_sessionStore; }

    // Initialises the service and signs in; false when the backend refused.
    bool signIn(const TestUser &user);

private:
    std::shared_ptr<MemoryKeyValueBackend> m_keys;
    std::unique_ptr<SecureStorageService> m_storage;
    parse::MemorySessionStore m_ownSessionStore;
    parse::SessionStore *m_sessionStore;
    std::unique_ptr<ParseService> m_service;
};

// What one suite makes on the backend: users, each signed in in its own application when
// asked, and agent rows; removed again by removeAll().
class SuiteRows {
public:
    TestUser user(const QString &tag);
    // A new user signed in in its own application (kept here); null when that failed.
    TestApp *signedInUser(const QString &tag, TestUser &user);
    // Agent rows made with the master key; their objectIds, empty on failure.
    QStringList agents(const QList<QJsonObject> &rows);
    void removeAll();

private:
    QList<TestUser> m_users;
    QStringList m_agentIds;
    std::vector<std::unique_ptr<TestApp>> m_apps;
};

// A KorvalenUser that only knows its objectId, as a chosen reviewer is handed over.
KorvalenUserPtr userPointer(const QString &objectId);

// The backend's pointer form, for master-key rows.
QJsonObject pointerJson(const QString &className, const QString &objectId);

// Rows of a class whose pointer column points at the object, counted with the master key.
qint64 countPointingAt(const QString &className, const QString &column, const parse::ParseObject &target);

} // namespace records
