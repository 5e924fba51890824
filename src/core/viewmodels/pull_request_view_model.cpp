/*
 * Drives the Pull Requests pane on top of HostBrowsingViewModel, whose helpers load the paged list
 * and the comments. Each selection increments m_selection, and each coroutine here captures it
 * along with a guard. An answer that arrives after another pull request was picked, or after the
 * view model is gone, therefore writes nothing. selectPullRequest resets all per-request state and
 * runs the commit and comment loads. It then fetches the request's single file list and files it
 * under every commit to form the matrix, and finally selects the first path's first matching cell.
 */
#include "core/viewmodels/pull_request_view_model.h"

#include "core/services/git_api_service.h"
#include "core/utils/date_formatter.h"
#include "core/utils/detached_task.h"

#include <QPointer>
#include <algorithm>

namespace {

// GitHub lists a pull request's commits oldest first; GitLab and Bitbucket newest first.
std::optional<QString> headCommitSha(Platform platform, const QList<Commit> &commits)
{
    // Without commits there is no head to read the whole file at.
    if (commits.isEmpty())
        return std::nullopt;
    // For example, commits [a, b, c] give c on GitHub and a on the other platforms.
    return platform == Platform::github ? commits.last().sha : commits.first().sha;
}

} // namespace

PullRequestViewModel::PullRequestViewModel(std::optional<Account> account, Repository repository, GitApiService &git,
                                           QObject *parent)
    : HostBrowsingViewModel(std::move(repository), std::move(account), git, "korvalen.pullrequests", parent)
{}

// --- getters -------------------------------------------------------------------------------

QList<MatrixColumn> PullRequestViewModel::matrixColumns() const
{
    QList<MatrixColumn> columns;
    columns.reserve(m_commits.size());
    for (const Commit &commit : m_commits) {
        // Uses the message's first line, then the author, then the date when known. For example,
        // "Fix bug\n\nDetails" by ann gives "Fix bug\nann".
        QString tooltip = commit.message.section(QLatin1Char('\n'), 0, 0) + QLatin1Char('\n') + commit.author;
        if (commit.date)
            tooltip += QLatin1Char('\n') + DateFormatter::formatDateTime(*commit.date);
        columns.append(MatrixColumn{commit.sha, commit.shortSha(), tooltip});
    }
    return columns;
}

const CommitFile *PullRequestViewModel::getFileForCommit(const QString &commitSha, const QString &path) const
{
    const auto files = m_filesByCommit.constFind(commitSha);
    if (files == m_filesByCommit.cend())
        return nullptr;
    // A linear scan that returns the first file whose name equals path.
    for (const CommitFile &file : *files) {
        if (file.filename == path)
            return &file;
    }
    return nullptr;
}

std::optional<QString> PullRequestViewModel::_fullContextRef() const
{
    // The selected commit only gates the result. The ref is always the head, whichever column is
    // selected.
    if (!m_selectedCommit)
        return std::nullopt;
    return headCommitSha(m_repository.platform, m_commits);
}

// --- the list ------------------------------------------------------------------------------

QCoro::Task<> PullRequestViewModel::initialize()
{
    const auto self = guard(this);
    // The selection is captured before the await, so a pick made while the page loads can be
    // detected afterwards.
    const quint64 selection = m_selection;
    const bool current = co_await _loadListPage();
    // A pull request the user picked while the page loaded stays picked.
    if (!self || !current || selection != m_selection || m_pullRequests.items().isEmpty())
        co_return;
    // The first pull request is copied before selectPullRequest awaits, because the list may
    // change meanwhile.
    const PullRequest first = m_pullRequests.items().first();
    co_await selectPullRequest(first);
}

QCoro::Task<> PullRequestViewModel::loadPullRequests()
{
    co_await _loadListPage();
}

QCoro::Task<bool> PullRequestViewModel::_loadListPage()
{
    // The key holds only the account, which PagedList uses to tell apart first-page loads.
    const ListKey key{m_account};
    const Repository repository = m_repository;
    GitApiService &git = m_git;
    // The lambda captures copies of the account and repository, so a later change to the members
    // does not alter a fetch already asked for.
    const auto fetch = [&git, key, repository] { return git.getPullRequests(key.account, repository, kPageSize, 1); };
    const bool written = co_await _loadFirstPage(m_pullRequests, key, fetch);
    co_return written;
}

QCoro::Task<> PullRequestViewModel::loadMorePullRequests()
{
    const std::optional<Account> account = m_account;
    const Repository repository = m_repository;
    GitApiService &git = m_git;
    // The page number comes from _loadNextPage through PagedList's ticket.
    const auto fetch = [&git, account, repository](int page) {
        return git.getPullRequests(account, repository, kPageSize, page);
    };
    co_await _loadNextPage(m_pullRequests, fetch);
}

void PullRequestViewModel::updateAccount(std::optional<Account> account)
{
    m_account = std::move(account);
    // Outside the sign-in prompt, the new account is only stored and nothing reloads.
    if (!needsAuthentication())
        return;
    clearNeedsAuthentication();
    startDetached(initialize(), QStringLiteral("Failed to load the pull requests"), m_log);
}

// --- the selected pull request --------------------------------------------------------------

QCoro::Task<> PullRequestViewModel::selectPullRequest(PullRequest pullRequest)
{
    const auto self = guard(this);
    // The pre-increment makes the value captured by every older coroutine differ from the current
    // one.
    const quint64 selection = ++m_selection;
    m_selectedPullRequest = std::move(pullRequest);
    m_selectedCommit.reset();
    m_selectedFile.reset();
    m_selectedCell.reset();
    // Everything is cleared before notifying, so the view never shows the previous pull request's
    // matrix under the new one.
    m_commits = {};
    m_filesByCommit = {};
    m_filePaths = {};
    m_filesNotice.reset();
    m_comments = {};
    m_isLoadingComments = false;
    m_commentsError.reset();
    m_selectedTabIndex = 0;
    m_viewMode = DiffViewMode::diff;
    m_isLoadingMatrix = true;
    notifyListeners();

    // Both loads are created before either is awaited, so they run side by side.
    auto commits = loadPrCommits();
    auto comments = loadPrComments();
    co_await commits;
    co_await comments;
    if (!self || selection != m_selection)
        co_return;

    // Files are fetched only when commits loaded. Otherwise the matrix ends empty, with no notice.
    if (!m_commits.isEmpty()) {
        const std::optional<Account> account = m_account;
        const Repository repository = m_repository;
        const qint64 number = m_selectedPullRequest->number;
        try {
            // One list for the whole pull request, shared by every column.
            const CommitFileList files = co_await m_git.getPullRequestFiles(account, repository, number);
            if (!self || selection != m_selection)
                co_return;
            // The file list's incomplete value becomes the notice shown with the matrix.
            m_filesNotice = files.incomplete;
            // Every commit sha maps to the same list, so each column holds the same files.
            for (const Commit &commit : std::as_const(m_commits))
                m_filesByCommit.insert(commit.sha, files);
            QStringList paths;
            for (const CommitFile &file : files)
                paths.append(file.filename);
            // std::sort compares by character code, so "Z.txt" comes before "a.txt".
            std::sort(paths.begin(), paths.end());
            m_filePaths = paths;
        } catch (const std::exception &failure) {
            if (!self || selection != m_selection)
                co_return;
            m_log.warning(QStringLiteral("Failed to load the pull request's files: ") + errorText(failure));
            // The matrix has no rows then; say why instead of showing an empty pull request.
            m_filesNotice = QStringLiteral("Failed to load the files: ") + errorText(failure);
        }
    }
    // The matrix loading flag is also cleared when the pull request has no commits or the files
    // failed.
    m_isLoadingMatrix = false;
    notifyListeners();

    if (m_filePaths.isEmpty())
        co_return;
    const QString firstPath = m_filePaths.first();
    // Commits are walked in host order, and the first one that holds the first path gets the cell
    // selected.
    for (const Commit &commit : std::as_const(m_commits)) {
        if (const CommitFile *file = getFileForCommit(commit.sha, firstPath)) {
            selectCell(commit.sha, *file);
            break;
        }
    }
}

QCoro::Task<> PullRequestViewModel::loadPrCommits()
{
    if (!m_selectedPullRequest)
        co_return;
    const auto self = guard(this);
    const quint64 selection = m_selection;
    notifyListeners();
    const std::optional<Account> account = m_account;
    const Repository repository = m_repository;
    const qint64 number = m_selectedPullRequest->number;
    try {
        QList<Commit> commits = co_await m_git.getPullRequestCommits(account, repository, number);
        if (!self || selection != m_selection)
            co_return;
        // On failure m_commits stays as selectPullRequest cleared it, and the failure is only
        // logged.
        m_commits = std::move(commits);
    } catch (const std::exception &failure) {
        if (!self || selection != m_selection)
            co_return;
        m_log.warning(QStringLiteral("Failed to load the pull request's commits: ") + errorText(failure));
    }
    notifyListeners();
}

QCoro::Task<> PullRequestViewModel::loadPrComments()
{
    if (!m_selectedPullRequest)
        co_return;
    const std::optional<Account> account = m_account;
    const Repository repository = m_repository;
    const qint64 number = m_selectedPullRequest->number;
    GitApiService &git = m_git;
    // The lambda captures copies, so comments are fetched for the pull request selected when this
    // call began.
    const auto fetch = [&git, account, repository, number] {
        return git.getPullRequestComments(account, repository, number);
    };
    co_await _loadComments(fetch);
}

void PullRequestViewModel::selectCell(const QString &commitSha, const CommitFile &file)
{
    m_selectedCell = MatrixCell{commitSha, file};
    m_selectedFile = file;
    m_selectedCommit.reset();
    // Looks up the column's commit by sha.
    for (const Commit &commit : std::as_const(m_commits)) {
        if (commit.sha == commitSha) {
            m_selectedCommit = commit;
            break;
        }
    }
    // An unknown sha falls back to the first commit, so a cell always has a commit when any commit
    // is loaded.
    if (!m_selectedCommit && !m_commits.isEmpty())
        m_selectedCommit = m_commits.first();
    // Picking a cell always switches back to the diff view.
    m_viewMode = DiffViewMode::diff;
    notifyListeners();
}
