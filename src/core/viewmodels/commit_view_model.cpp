/*
 * Drives the commit screen: a paged commit list per branch, the files and comments of a selected
 * commit or of a local clone's staged changes, and a review of those staged changes. Two counters,
 * m_selection for the commit or staged pick and m_fileSelection for the file within it, are read
 * before each await and compared after it, so a late answer for an older pick is dropped. A new
 * pick resets the details, loads the files and then selects the first file.
 */
#include "core/viewmodels/commit_view_model.h"

#include "core/errors/exception.h"
#include "core/models/api_auth_exception.h"
#include "core/models/staged_diff_entry.h"
#include "core/services/agent_service.h"
#include "core/services/dialog_service.h"
#include "core/services/git_api_service.h"
#include "core/services/git_cli_service.h"
#include "core/services/parse_service.h"
#include "core/services/staged_file_storage_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/diff_parser.h"
#include "core/utils/file_tree_builder.h"
#include "core/utils/full_context_lines.h"
#include "core/utils/startup_error.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The name git knows a staged file by, which its shown name may not spell out.
QByteArray stagedPath(const CommitFile &file)
{
    // An empty gitPath means the shown filename is also git's path, and it is sent as UTF-8.
    return file.gitPath.isEmpty() ? file.filename.toUtf8() : file.gitPath;
}

// The review of a local clone's staged changes, from the staged diffs to the agents' findings.
// It reads nothing of the view model, so it may run on after the screen has gone.
QCoro::Task<ParseReviewPtr> runStagedReview(CommitViewModel::Services services, Repository repository,
                                            QString localPath, QList<CommitFile> files,
                                            QList<ParseAgentPtr> chosenAgents, QDate today)
{
    // Builds the diff entries the agents read: each file's listed patch, or else one read from git
    // by its staged path; removed files get no source content.
    QList<StagedDiffEntry> entries;
    for (const CommitFile &file : std::as_const(files)) {
        std::optional<QString> patch = file.patch;
        if (!patch)
            patch = co_await services.gitCli.getStagedDiff(localPath, stagedPath(file));
        if (!patch)
            continue; // nothing but a mode change: nothing for the agents to read
        StagedDiffEntry entry{file.filename, file.status, patch, std::nullopt};
        if (file.status != "removed"_L1)
            entry.sourceContent = co_await services.gitCli.getStagedFileContent(localPath, stagedPath(file));
        entries.append(entry);
    }

    // The staged tree hash identifies this exact set of staged changes, so a second review of the
    // same staging is refused below.
    const QString treeHash = co_await services.gitCli.getTreeHash(localPath);
    const QString url = ParseService::sanitizeUrl(repository.url);
    // The repository row is looked up by its sanitized URL and created if absent; a result that is
    // still empty throws.
    ParseRepositoryPtr row = co_await services.parse.findRepositoryByUrl(url);
    if (!row)
        row = co_await services.parse.createRepository(url);
    if (!row)
        throw Exception(QStringLiteral("Failed to create repository"));

    // The backend shows a user only the reviews they take part in, so no other user's review
    // is found or named here.
    const ParseReviewPtr existing = co_await services.parse.findReviewByStagedTreeHash(row, treeHash);
    if (existing)
        throw Exception(
            QStringLiteral("A review of these staged changes already exists: \"%1\"").arg(existing->title()));

    const QString title = CommitViewModel::stagedReviewTitle(today);
    const QStringList noCommits;
    const ParseService::ChosenUsers noReviewers;
    const std::optional<qint64> noPullRequest;
    const std::optional<QString> stagedTreeHash = treeHash;
    // The review is created with no commits, reviewers or pull request, and with the tree hash
    // that findReviewByStagedTreeHash later matches.
    const ParseReviewPtr review = co_await services.parse.createReview(chosenAgents, noCommits, row, noReviewers, title,
                                                                       noPullRequest, true, stagedTreeHash);
    if (!review)
        throw Exception(QStringLiteral("Failed to create review"));

    // A file listed without a patch takes the patch read for its entry, matched by filename, so
    // the stored copy holds every patch that was read.
    QList<CommitFile> stored;
    stored.reserve(files.size());
    for (CommitFile file : std::as_const(files)) {
        if (!file.patch) {
            for (const StagedDiffEntry &entry : std::as_const(entries)) {
                if (entry.filename == file.filename) {
                    file.patch = entry.patch;
                    break;
                }
            }
        }
        stored.append(file);
    }
    const QString reviewId = review->objectId();
    co_await services.stagedFiles.saveStagedFiles(reviewId, stored);

    // A refused start throws; otherwise the review's agent runs are fetched and the agents run
    // over the local diff entries before the review is returned.
    const bool started = co_await services.parse.startReview(review);
    if (!started)
        throw Exception(QStringLiteral("Failed to start review"));
    const QList<ParseReviewAgentPtr> runs = co_await services.parse.getReviewAgents(review);
    co_await services.agents.runAllAgentsWithLocalDiffs(entries, review, runs);
    co_return review;
}

} // namespace

// The git API service and the log name go to HostBrowsingViewModel; the other services come from
// the Services bundle.
CommitViewModel::CommitViewModel(Repository repository, std::optional<Account> account, QString localPath,
                                 Services services, QObject *parent)
    : HostBrowsingViewModel(std::move(repository), std::move(account), services.git, "korvalen.commits", parent)
    , m_localPath(std::move(localPath))
    , m_gitCli(services.gitCli)
    , m_parse(services.parse)
    , m_agents(services.agents)
    , m_stagedFiles(services.stagedFiles)
    , m_dialogs(services.dialogs)
{}

CommitViewModel::~CommitViewModel() = default;

// --- getters -------------------------------------------------------------------------------

CommitViewModel::StagedReviewAction CommitViewModel::stagedReviewAction() const
{
    // Once a review exists the action is to view it, even if the staged files can no longer be
    // reviewed; while one is being created the action shows progress.
    if (m_createdReview)
        return StagedReviewAction::viewReview;
    if (!canReviewStagedFiles())
        return StagedReviewAction::none;
    return m_isCreatingReview ? StagedReviewAction::reviewing : StagedReviewAction::review;
}

bool CommitViewModel::canShowFullContext() const
{
    // Full context is offered for commits only, never for the staged set.
    return !m_isStagedSelected && HostBrowsingViewModel::canShowFullContext();
}

std::optional<QString> CommitViewModel::_fullContextRef() const
{
    // The whole file is read at the selected commit's hash; with no commit there is no ref.
    if (!m_selectedCommit)
        return std::nullopt;
    return m_selectedCommit->sha;
}

QString CommitViewModel::stagedReviewTitle(const QDate &date)
{
    return QStringLiteral("Staged Review %1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

// --- the commit list -----------------------------------------------------------------------

QCoro::Task<> CommitViewModel::initialize()
{
    // The commits page, the branches and, for a local clone, the agents are all started before any
    // is awaited, so their requests overlap.
    const auto self = guard(this);
    const quint64 selection = m_selection;
    auto commits = _loadCommitsPage();
    auto branches = _loadBranches();
    std::optional<QCoro::Task<>> agents;
    if (hasLocalPath())
        agents.emplace(_loadAvailableAgents());
    const bool current = co_await commits;
    co_await branches;
    if (agents)
        co_await *agents;
    // The first commit is selected only if this page was written, nothing was picked meanwhile,
    // and the list is not empty.
    if (!self || !current || selection != m_selection || m_commits.items().isEmpty())
        co_return;
    const Commit first = m_commits.items().first();
    co_await selectCommit(first);
}

QCoro::Task<> CommitViewModel::loadCommits()
{
    co_await _loadCommitsPage();
}

QCoro::Task<bool> CommitViewModel::_loadCommitsPage()
{
    // The branch and account are copied into the key and the fetch, so a later switch cannot
    // change this request.
    const ListKey key{m_selectedBranch, m_account};
    const Repository repository = m_repository;
    GitApiService &git = m_git;
    const auto fetch = [&git, key, repository] {
        return git.getCommits(key.account, repository, 1, kPageSize, key.branch);
    };
    const bool written = co_await _loadFirstPage(m_commits, key, fetch);
    co_return written;
}

QCoro::Task<> CommitViewModel::loadMoreCommits()
{
    const std::optional<Account> account = m_account;
    const Repository repository = m_repository;
    const std::optional<QString> branch = m_selectedBranch;
    GitApiService &git = m_git;
    // The fetch takes its page number from _loadNextPage and reuses the branch and account copied
    // now.
    const auto fetch = [&git, account, repository, branch](int page) {
        return git.getCommits(account, repository, page, kPageSize, branch);
    };
    co_await _loadNextPage(m_commits, fetch);
}

QCoro::Task<> CommitViewModel::refreshCommits()
{
    const auto self = guard(this);
    const quint64 selection = m_selection;
    const bool current = co_await _loadCommitsPage();
    // A commit the user picked while the page loaded stays picked.
    if (!self || !current || selection != m_selection || m_commits.items().isEmpty())
        co_return;
    const Commit first = m_commits.items().first();
    co_await selectCommit(first);
}

void CommitViewModel::selectBranch(std::optional<QString> branch)
{
    m_selectedBranch = std::move(branch);
    notifyListeners();
    // The new branch shows at once; the commits then load through startDetached with this failure
    // text and the log.
    startDetached(refreshCommits(), QStringLiteral("Failed to load the commits"), m_log);
}

QCoro::Task<> CommitViewModel::_loadBranches()
{
    const auto self = guard(this);
    // Each load takes a new number and only the newest may write, so a late reply to an older load
    // cannot replace newer branches.
    const quint64 load = ++m_branchLoads;
    const std::optional<Account> account = m_account;
    const Repository repository = m_repository;
    QStringList names;
    try {
        names = co_await m_git.getBranches(account, repository);
    } catch (const std::exception &failure) {
        // A failure leaves names empty, so the branch list is emptied unless a newer load has
        // started.
        if (self)
            m_log.warning(QStringLiteral("Failed to load the branches: ") + errorText(failure));
    }
    if (!self || load != m_branchLoads)
        co_return;
    // An unchanged list does not notify.
    if (names == m_branches)
        co_return;
    m_branches = names;
    notifyListeners();
}

QCoro::Task<> CommitViewModel::_loadAvailableAgents()
{
    const auto self = guard(this);
    try {
        const QList<ParseAgentPtr> agents = co_await m_parse.getAgents();
        // The agents are stored without notifying; a failure is only logged and keeps the previous
        // list.
        if (self)
            m_availableAgents = agents;
    } catch (const std::exception &failure) {
        if (self)
            m_log.warning(QStringLiteral("Failed to load the agents: ") + errorText(failure));
    }
}

QCoro::Task<QList<ParseAgentPtr>> CommitViewModel::agentsToOffer()
{
    // An empty cache triggers one load; if that fails or the view model goes, the list returned is
    // empty.
    if (m_availableAgents.isEmpty()) {
        const auto self = guard(this);
        co_await _loadAvailableAgents();
        if (!self)
            co_return {};
    }
    co_return m_availableAgents;
}

void CommitViewModel::updateAccount(std::optional<Account> account)
{
    m_account = std::move(account);
    // Only a screen showing the sign-in prompt reloads; otherwise the next request simply uses the
    // new account.
    if (!needsAuthentication())
        return;
    clearNeedsAuthentication();
    startDetached(refreshCommits(), QStringLiteral("Failed to load the commits"), m_log);
    // The branches were refused with the history: they come with the new account too.
    startDetached(_loadBranches(), QStringLiteral("Failed to load the branches"), m_log);
}

// --- details of a commit or of the staged changes -------------------------------------------

void CommitViewModel::_resetDetails()
{
    // Bumping the file counter makes a staged-diff read still running for the old file drop its
    // result.
    ++m_fileSelection;
    m_selectedFile.reset();
    m_files = {};
    m_fileTree = FileTree();
    m_comments = {};
    m_isLoadingFiles = false;
    m_filesError.reset();
    m_filesNotice.reset();
    m_isLoadingComments = false;
    m_commentsError.reset();
    // Each new selection starts in the plain diff view.
    m_viewMode = DiffViewMode::diff;
}

QCoro::Task<> CommitViewModel::selectCommit(Commit commit)
{
    const auto self = guard(this);
    // The number is taken before the first await, so the files and comments of an earlier pick are
    // discarded.
    const quint64 selection = ++m_selection;
    m_isStagedSelected = false;
    m_selectedCommit = std::move(commit);
    _resetDetails();
    notifyListeners();

    // Files and comments are requested together, then awaited in turn.
    auto files = loadFiles();
    auto comments = loadComments();
    co_await files;
    co_await comments;
    if (!self || selection != m_selection || m_files.isEmpty())
        co_return;
    const CommitFile first = m_files.first();
    co_await selectFile(first);
}

template <typename Files>
QCoro::Task<bool> CommitViewModel::_receiveFiles(QCoro::Task<Files> fetch, quint64 selection)
{
    // A reply for an old selection, whether files or a failure, returns false and changes nothing;
    // the current one clears the loading flag and stores the files, the incomplete notice and the
    // tree built from them.
    const auto self = guard(this);
    try {
        CommitFileList files = co_await std::move(fetch);
        if (!self || selection != m_selection)
            co_return false;
        m_filesNotice = files.incomplete;
        m_files = std::move(files);
        m_fileTree = buildFileTree(m_files);
    } catch (const std::exception &failure) {
        if (!self || selection != m_selection)
            co_return false;
        m_filesError = errorText(failure);
    }
    m_isLoadingFiles = false;
    notifyListeners();
    co_return true;
}

QCoro::Task<> CommitViewModel::loadFiles()
{
    if (!m_selectedCommit || m_isLoadingFiles)
        co_return;
    // The selection is captured before the request so _receiveFiles can drop an answer for a
    // commit picked later.
    const quint64 selection = m_selection;
    m_isLoadingFiles = true;
    m_filesError.reset();
    m_filesNotice.reset();
    notifyListeners();
    const std::optional<Account> account = m_account;
    const Repository repository = m_repository;
    const QString hash = m_selectedCommit->sha;
    co_await _receiveFiles(m_git.getCommitFiles(account, repository, hash), selection);
}

QCoro::Task<> CommitViewModel::loadComments()
{
    if (!m_selectedCommit)
        co_return;
    const std::optional<Account> account = m_account;
    const Repository repository = m_repository;
    const QString hash = m_selectedCommit->sha;
    GitApiService &git = m_git;
    // The fetch captures copies, so _loadComments can run it without reading members.
    const auto fetch = [&git, account, repository, hash] { return git.getCommitComments(account, repository, hash); };
    co_await _loadComments(fetch);
}

QCoro::Task<> CommitViewModel::selectStagedFiles()
{
    // Without a local clone there is nothing staged to list.
    if (!hasLocalPath())
        co_return;
    const quint64 selection = ++m_selection;
    m_isStagedSelected = true;
    m_selectedCommit.reset();
    _resetDetails();
    // The loading flag is set here because loadFiles is not used for the staged set.
    m_isLoadingFiles = true;
    notifyListeners();

    const QString localPath = m_localPath;
    const bool received = co_await _receiveFiles(m_gitCli.getStagedFiles(localPath), selection);
    // A false from _receiveFiles already covers a gone view model or a newer pick, so only an
    // empty list is checked as well.
    if (!received || m_files.isEmpty())
        co_return;
    const CommitFile first = m_files.first();
    co_await selectFile(first);
}

QCoro::Task<> CommitViewModel::selectFile(CommitFile file)
{
    const auto self = guard(this);
    const quint64 fileSelection = ++m_fileSelection;
    m_selectedFile = file;
    notifyListeners();

    // Staged files come without a patch; the list keeps none, so each selection reads it afresh.
    if (m_isStagedSelected && !file.patch) {
        const QString localPath = m_localPath;
        std::optional<QString> patch;
        bool read = false;
        try {
            // A failed read keeps the file without a patch and is only logged.
            patch = co_await m_gitCli.getStagedDiff(localPath, stagedPath(file));
            read = true;
        } catch (const std::exception &failure) {
            if (self)
                m_log.warning(QStringLiteral("Failed to read the staged diff: ") + errorText(failure));
        }
        if (!self || fileSelection != m_fileSelection)
            co_return;
        // A successful read replaces the selected file even when it yields no patch.
        if (read) {
            file.patch = patch;
            m_selectedFile = file;
            notifyListeners();
        }
    }
    // In full-context mode the whole file is fetched again for the newly selected file.
    if (m_viewMode == DiffViewMode::fullContext)
        startDetached(_fetchFullFileContent(), QStringLiteral("Failed to load the whole file"), m_log);
}

// --- the review of the staged changes -------------------------------------------------------

QCoro::Task<> CommitViewModel::createReviewFromStagedFiles(QList<ParseAgentPtr> agents)
{
    // Runs only for a local clone, with agents chosen, while the staged set is shown and no other
    // run is going.
    if (!hasLocalPath() || agents.isEmpty() || m_isCreatingReview || !m_isStagedSelected)
        co_return;
    const auto self = guard(this);
    // The run works on the staged list it started with, whatever the user selects meanwhile.
    const QList<CommitFile> files = m_files;
    m_isCreatingReview = true;
    // Clearing the old error and review makes stagedReviewAction report reviewing while the run
    // goes on.
    m_reviewError.reset();
    m_createdReview.reset();
    notifyListeners();

    // Services and values are copied, so runStagedReview reads nothing of the view model.
    const Services services{m_git, m_gitCli, m_parse, m_agents, m_stagedFiles, m_dialogs};
    const Repository repository = m_repository;
    const QString localPath = m_localPath;
    const QDate today = QDate::currentDate();
    ParseReviewPtr review;
    std::optional<QString> failure;
    try {
        review = co_await runStagedReview(services, repository, localPath, files, agents, today);
    } catch (const std::exception &error) {
        // A failure becomes the review error; the review is kept only when there was none.
        failure = errorText(error);
    }
    if (!self)
        co_return;
    m_isCreatingReview = false;
    m_reviewError = failure;
    if (!failure)
        m_createdReview = review;
    notifyListeners();
    // The signal carries the new review's objectId after listeners have seen it.
    if (m_createdReview)
        Q_EMIT stagedReviewCreated(m_createdReview->objectId());
}

QCoro::Task<> CommitViewModel::reviewStagedChanges(QList<ParseAgentPtr> agents)
{
    const auto self = guard(this);
    co_await createReviewFromStagedFiles(std::move(agents));
    // An alert titled reviewErrorTitle is shown only when a review error is set.
    if (!self || !m_reviewError)
        co_return;
    const QString message = *m_reviewError;
    co_await m_dialogs.showErrorAlert(reviewErrorTitle, message);
}
