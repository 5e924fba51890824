#pragma once

#include "core/models/account.h"
#include "core/viewmodels/base_view_model.h"

#include <QCoro/QCoroTask>
#include <optional>

class GitAuthService;
class StorageService;

// The add-account dialog: the platform and what it needs (a GitHub user name for the web
// sign-in, a Bitbucket e-mail address and API token, a GitLab personal access token),
// signed in and stored. The name and token texts are shared across platforms, so text
// typed for one stays after switching to another that uses the same field.
class AddAccountViewModel : public BaseViewModel {
    Q_OBJECT
public:
    static inline const QString refusedText = QStringLiteral("Authentication failed.");

    // No platform given: GitHub.
    AddAccountViewModel(GitAuthService &auth, StorageService &storage, std::optional<Platform> initialPlatform,
                        QObject *parent = nullptr);

    Platform selectedPlatform() const { return m_selectedPlatform; }
    void setSelectedPlatform(Platform platform);
    // The GitHub user name, or the Bitbucket e-mail address.
    const QString &name() const { return m_name; }
    void setName(const QString &text) { m_name = text; }
    // The Bitbucket API token, or the GitLab personal access token.
    const QString &token() const { return m_token; }
    void setToken(const QString &text) { m_token = text; }

    // Which fields the chosen platform shows.
    bool showsNameField() const { return m_selectedPlatform != Platform::gitlab; }
    bool showsTokenField() const { return m_selectedPlatform != Platform::github; }

    // Signs in with the fields as typed and stores the account; emits signedIn with it.
    // A refusal or failure ends in the error text and keeps the fields. Does nothing while
    // a sign-in runs; raises nothing.
    QCoro::Task<> authenticate();

Q_SIGNALS:
    void signedIn(const Account &account);

private:
    Account typedAccount() const;

    GitAuthService &m_auth;
    StorageService &m_storage;
    Platform m_selectedPlatform;
    QString m_name;
    QString m_token;
};
