#pragma once

#include "core/models/account.h"
#include "core/models/repository.h"
#include "core/models/tutorial_start_result.h"
#include "core/viewmodels/base_view_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <optional>

class GitApiService;
class StorageService;
class TutorialService;

// The Welcome pane while no repository is open: connect a Git account and pick one of its
// repositories, or start the guided tutorial.
class WelcomeViewModel : public BaseViewModel {
    Q_OBJECT
public:
    static inline const QString StartFailedPrefix = QStringLiteral("Unable to start tutorial: ");

    // The services must outlive the view model.
    WelcomeViewModel(GitApiService &git, StorageService &storage, TutorialService &tutorial, QObject *parent = nullptr);

    // Whose repositories are listed; none shows the onboarding.
    const std::optional<Account> &connectedAccount() const { return m_connectedAccount; }
    // Newest update first; those without an update time last.
    const QList<Repository> &repositories() const { return m_repositories; }
    bool isStartingTutorial() const { return m_isStartingTutorial; }
    const std::optional<QString> &tutorialError() const { return m_tutorialError; }

    // Reads the stored Git accounts once the pane is ready; a failed read is the error.
    QCoro::Task<> loadAccounts();
    // Connects the account and lists its first 30 repositories. A failure is the error; the
    // account stays connected, so that "Retry" asks again for it.
    QCoro::Task<> loadRepositoriesForAccount(Account account);
    void clearConnectedAccount();
    // What "Retry" does: the accounts again without a connected account, else its list.
    QCoro::Task<> retry();
    // The started tutorial, or none with tutorialError set.
    QCoro::Task<std::optional<TutorialStartResult>> startTutorial();

    // "just now", "5 minutes ago", "1 day ago", "12 months ago", "2 years ago" (months of 30
    // days, years of 365).
    static QString formatRelativeTime(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTimeUtc());

private:
    GitApiService &m_git;
    StorageService &m_storage;
    TutorialService &m_tutorial;
    std::optional<Account> m_connectedAccount;
    QList<Repository> m_repositories;
    bool m_isStartingTutorial = false;
    std::optional<QString> m_tutorialError;
    // Counts account changes, so that the answer for an account the user left writes nothing.
    quint64 m_accountGeneration = 0;
};
