#pragma once

#include "core/models/account.h"
#include "core/viewmodels/base_view_model.h"

#include <QCoro/QCoroTask>

class GitAuthService;
class StorageService;

// The update-token dialog: a stored Bitbucket account whose API token stopped working gets
// a new one, signed in again and stored.
class UpdateTokenViewModel : public BaseViewModel {
    Q_OBJECT
public:
    static inline const QString emptyTokenText = QStringLiteral("Please enter an API token.");
    static inline const QString refusedText = QStringLiteral("Invalid API token. Please check and try again.");

    UpdateTokenViewModel(GitAuthService &auth, StorageService &storage, Account account, QObject *parent = nullptr);

    const Account &account() const { return m_account; }
    const QString &token() const { return m_token; }
    void setToken(const QString &text) { m_token = text; }

    // The account with the trimmed token and every other field kept, signed in and stored;
    // emits signedIn with it. A blank token is refused without asking the host. Does
    // nothing while a check runs; raises nothing.
    QCoro::Task<> submit();

Q_SIGNALS:
    void signedIn(const Account &account);

private:
    GitAuthService &m_auth;
    StorageService &m_storage;
    Account m_account;
    QString m_token;
};
