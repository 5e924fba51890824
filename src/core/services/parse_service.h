#pragma once

#include "core/models/korvalen_user.h"

#include <parse/client_settings.h>
#include <parse/parse_client.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

class SecureStorageService;
namespace parse { class SessionStore; }

// The application's one client of the backend: connection, session, and (in the other
// source files of this class) the repository, review and workflow records.
class ParseService : public QObject {
    Q_OBJECT
public:
    // The session store keeps the signed-in user across launches; both must outlive this.
    ParseService(SecureStorageService &storage, parse::SessionStore &sessionStore,
                 parse::ClientSettings settings, QObject *parent = nullptr);
    ~ParseService() override;

    // Connects the client and registers the typed classes. A second call registers the
    // classes again and changes nothing else.
    QCoro::Task<> initialize();

    // The signed-in user, or null.
    KorvalenUserPtr currentUser() const { return m_currentUser; }
    // The client; null before initialize().
    parse::ParseClient *client() const { return m_client.get(); }

    // Restores the stored session. A session the server no longer accepts counts as signed
    // out; when the server cannot be reached the stored session is kept. Always notifies.
    QCoro::Task<bool> userLoggedIn();
    // True when a user is signed in afterwards; a refusal changes nothing and raises nothing.
    QCoro::Task<bool> login(QString email, QString password);
    // Signs out at the server and forgets the session here even when the server cannot be
    // reached. Does nothing while nobody is signed in.
    QCoro::Task<> logout();
    // Creates the account through the backend without signing in. Throws AppException with
    // the backend's message, or "Failed to create account.".
    QCoro::Task<> signUp(QString email, QString password, QString displayName);
    // Asks for a password-reset mail; the answer is not examined.
    QCoro::Task<> resetPassword(QString email);

    void _syncStorageUserId();

Q_SIGNALS:
    // The signed-in user was looked up, changed or cleared.
    void changed();

private:
    void setCurrentUser(const parse::UserPtr &user);

    SecureStorageService &m_storage;
    parse::SessionStore &m_sessionStore;
    parse::ClientSettings m_settings;
    std::unique_ptr<parse::ParseClient> m_client;
    KorvalenUserPtr m_currentUser;
};
