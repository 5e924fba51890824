#pragma once

#include "core/models/account.h"
#include "core/models/commit.h"
#include "core/models/repository.h"
#include "core/viewmodels/base_view_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class GitApiService;

// The add-commits dialog's state: the repository's most recent commits that the review does
// not hold yet, and the ones ticked, in the order of ticking.
class AddCommitsViewModel : public BaseViewModel {
    Q_OBJECT
public:
    static inline const QString kNoNewCommits = QStringLiteral("No new commits available");
    static inline const QString kLoadFailed = QStringLiteral("Failed to load commits");

    // The service must outlive the load.
    AddCommitsViewModel(GitApiService &git, std::optional<Account> account, Repository repository,
                        QSet<QString> existingHashes, QObject *parent = nullptr);

    // Reads the first page of the default branch once. Without an account nothing is asked.
    QCoro::Task<> loadCommits();

    bool isLoading() const { return m_isLoading; }
    bool loadFailed() const { return m_loadFailed; }
    const QList<Commit> &commits() const { return m_commits; }
    // What the list area says when it offers nothing.
    QString emptyText() const { return m_loadFailed ? kLoadFailed : kNoNewCommits; }
    bool isTicked(const QString &sha) const;
    // Ticking puts the commit last.
    void setTicked(const Commit &commit, bool ticked);
    // The ticked hashes in ticking order; none while nothing is ticked.
    std::optional<QStringList> result() const;

private:
    GitApiService &m_git;
    std::optional<Account> m_account;
    Repository m_repository;
    QSet<QString> m_existingHashes;
    QList<Commit> m_commits;
    QStringList m_ticked;
    bool m_isLoading = true;
    bool m_loadFailed = false;
};
