/*
 * Loads the repository's recent commits once, drops those whose hash the review already holds, and
 * records which hashes the user ticks, in ticking order. loadCommits clears the loading flag and
 * notifies on every path unless the view model is gone. result hands back the ticked hashes, or
 * none when nothing is ticked.
 */
#include "core/viewmodels/add_commits_view_model.h"

#include "core/services/git_api_service.h"
#include "core/utils/logger.h"

#include <QPointer>

AddCommitsViewModel::AddCommitsViewModel(GitApiService &git, std::optional<Account> account, Repository repository,
                                         QSet<QString> existingHashes, QObject *parent)
    : BaseViewModel(parent)
    , m_git(git)
    , m_account(std::move(account))
    , m_repository(std::move(repository))
    , m_existingHashes(std::move(existingHashes))
{}

QCoro::Task<> AddCommitsViewModel::loadCommits()
{
    const auto self = guard(this);
    // With no account the load ends at once with an empty list and no failure flag, so the empty
    // text reads as no new commits.
    if (!m_account) {
        m_isLoading = false;
        notifyListeners();
        co_return;
    }
    QList<Commit> offered;
    bool failed = false;
    try {
        QCoro::Task<QList<Commit>> reading = m_git.getCommits(m_account, m_repository);
        const QList<Commit> recent = co_await std::move(reading);
        // The guard is checked here and again after the catch, because a failed request also
        // resumes after the view model may be gone.
        if (!self)
            co_return;
        // For example, with existing hashes {a, c} and recent commits a, b, c, only b is offered.
        for (const Commit &commit : recent) {
            if (!m_existingHashes.contains(commit.sha))
                offered.append(commit);
        }
    } catch (const std::exception &error) {
        static const Logger log("korvalen.add_commits");
        log.warning(QStringLiteral("Failed to load commits: ") + QString::fromUtf8(error.what()));
        failed = true;
    }
    if (!self)
        co_return;
    m_commits = offered;
    m_loadFailed = failed;
    m_isLoading = false;
    notifyListeners();
}

bool AddCommitsViewModel::isTicked(const QString &sha) const
{
    return m_ticked.contains(sha);
}

void AddCommitsViewModel::setTicked(const Commit &commit, bool ticked)
{
    // Removing first keeps each hash at most once, so ticking an already ticked commit moves it to
    // the end: with [x, y], ticking x again gives [y, x].
    m_ticked.removeAll(commit.sha);
    if (ticked)
        m_ticked.append(commit.sha);
    notifyListeners();
}

std::optional<QStringList> AddCommitsViewModel::result() const
{
    if (m_ticked.isEmpty())
        return std::nullopt;
    return m_ticked;
}
