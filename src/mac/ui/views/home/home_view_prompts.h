#pragma once

#include "core/models/platform.h"
#include "core/viewmodels/home_prompts.h"

#include <QPointer>
#include <QWidget>

class GitAuthService;
class StorageService;

// The home window's prompts as the application shows them: its dialogs over the window and
// its warning toasts.
class HomeViewPrompts : public HomePrompts {
    Q_OBJECT
public:
    // The services must outlive the prompts; the prompts go with the window. Account names are
    // made with `hosts`, the configured web hosts.
    HomeViewPrompts(QWidget *window, GitAuthService &auth, StorageService &storage, PlatformWebHosts hosts);

    QCoro::Task<std::optional<OpenRepositoryResult>>
    openRepository(QList<Account> accounts, QList<RecentRepository> recentRepositories,
                   OpenRepositoryViewModel::FetchRepositories fetchRepositories,
                   OpenRepositoryViewModel::RemoveRecent onRemoveRecent) override;
    QCoro::Task<bool> confirmSwitchRepository(QString reviewTitle, QString repositoryLabel) override;
    QCoro::Task<std::optional<Account>> addAccount(Platform initialPlatform) override;
    QCoro::Task<std::optional<Account>> updateToken(Account account) override;
    void showWarning(const QString &message) override;

private:
    QPointer<QWidget> m_window;
    GitAuthService &m_auth;
    StorageService &m_storage;
    PlatformWebHosts m_hosts;
};
