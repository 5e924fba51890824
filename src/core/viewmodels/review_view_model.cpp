/*
 * Drives the review screen: loads the repository's reviews, then a selected review's commits, file
 * lists, commit details, annotations, participants and agent runs, and keeps the matrix and
 * selected cell in step. Every load bumps m_generation through _clearSelection and captures it;
 * after each wait a currency check (_isCurrent, or a CurrencyCheck throwing SupersededLoad) makes
 * a load that another selection, reload or dispose has overtaken return without changing state.
 * Host requests go through runBounded to cap how many run at once, while the backend reads of
 * annotations, users and agents start before the matrix is read and are awaited after it. Each
 * changed signal first syncs the annotation rows and drops stale card caches before any view reads
 * them.
 */
#include "core/viewmodels/review_view_model.h"

#include "core/viewmodels/review_view_model_support.h"

#include "core/errors/exception.h"
#include "core/services/agent_service.h"
#include "core/services/analytics_service.h"
#include "core/services/backend_failure_watch.h"
#include "core/services/git_api_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/services/review_tutorial_hooks.h"
#include "core/services/staged_file_storage_service.h"
#include "core/utils/detached_task.h"

#include <QCoro/QCoroSignal>
#include <QHash>
#include <algorithm>
#include <exception>
#include <memory>
#include <tuple>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace review_view_model_support;

namespace {

// Runs `job(i)` for every index with at most `limit` of them under way at once. Each job
// catches its own failures.
QCoro::Task<> runBounded(qsizetype count, int limit, std::function<QCoro::Task<>(qsizetype)> job)
{
    // The shared counter hands out indices: each worker takes the next one after its previous job
    // ends, so with count 10 and limit 3, three workers share the ten jobs and at most three wait
    // at once.
    auto next = std::make_shared<qsizetype>(0);
    auto worker = [](std::shared_ptr<qsizetype> next, qsizetype count,
                     std::function<QCoro::Task<>(qsizetype)> job) -> QCoro::Task<> {
        while (*next < count) {
            // The index is read and incremented before the await, with no suspension between, so
            // no two workers take the same index.
            const qsizetype index = (*next)++;
            co_await job(index);
        }
    };
    std::vector<QCoro::Task<>> workers;
    // With count 0 no worker starts and the task ends at once.
    const int started = int(std::min<qsizetype>(limit, count));
    workers.reserve(started);
    for (int i = 0; i < started; ++i)
        workers.push_back(worker(next, count, job));
    for (auto &running : workers)
        co_await running;
}

// Thrown by a load's currency check once another load has taken its place.
struct SupersededLoad {};

} // namespace

ReviewViewModel::ReviewViewModel(std::optional<Account> account, Repository repository, Services services,
                                 QObject *parent)
    : BaseViewModel(parent)
    , m_account(std::move(account))
    , m_repository(std::move(repository))
    , m_parse(services.parse)
    , m_git(services.git)
    , m_agents(services.agents)
    , m_notifications(services.notifications)
    , m_analytics(services.analytics)
    , m_tutorial(services.tutorial)
    , m_stagedFiles(services.stagedFiles)
    , m_annotationRows(new AnnotationListModel(this))
{
    // Connected first, so every view of changed() finds the rows and the cards current.
    connect(this, &BaseViewModel::changed, m_annotationRows, [this] {
        // sync reports whether the annotation rows changed; only then are the comment cards and
        // counts dropped, while the people cards are dropped on every change.
        if (m_annotationRows->sync(m_annotations))
            m_cards.annotationsChanged();
        m_cards.reviewChanged();
    });
    m_liveNotify.setSingleShot(true);
    m_liveNotify.setInterval(16);
    // Live changes set m_liveNotifyPending and are coalesced to at most one notify per 16 ms; the
    // timer restarts after a notify so a burst stays throttled, and stops when a timeout finds
    // nothing pending.
    connect(&m_liveNotify, &QTimer::timeout, this, [this] {
        if (!m_liveNotifyPending)
            return;
        m_liveNotifyPending = false;
        notifyListeners();
        m_liveNotify.start();
    });
    // A list that failed to load comes back by itself once the backend answers again.
    connect(&m_parse, &ParseService::backendReachable, this, [this] {
        // Only a list whose load failed, and that is not loading now, is reloaded.
        if (m_reviewsError && !m_isLoadingReviews && !m_disposed)
            startDetached(initialize(), QStringLiteral("Reloading the reviews"), m_log);
    });
}

ReviewViewModel::~ReviewViewModel()
{
    // dispose returns at once when already disposed, so an earlier explicit call makes this one do
    // nothing.
    dispose();
}

bool ReviewViewModel::isLoadingFullContent() const
{
    const auto key = _fullFileKey();
    return key && m_fullFileContentCache.isLoading(*key);
}

std::optional<QString> ReviewViewModel::subscribedReviewId() const
{
    // No id without a live query, even while m_subscribedReviewId still holds one.
    if (!m_liveQuery)
        return std::nullopt;
    return m_subscribedReviewId;
}

// --- reviews and selection -------------------------------------------------------------------

QCoro::Task<> ReviewViewModel::initialize(std::optional<QString> initialReviewId)
{
    const auto self = guard(this);
    co_await loadReviews();
    // An existing selection, made while the list loaded or restored by loadReviews, wins over
    // initialReviewId; an id not in the list falls back to the first review.
    if (!self || m_disposed || m_reviews.isEmpty() || m_selectedReview)
        co_return;
    ParseReviewPtr chosen = m_reviews.first();
    if (initialReviewId) {
        for (const auto &review : std::as_const(m_reviews)) {
            if (review->objectId() == *initialReviewId) {
                chosen = review;
                break;
            }
        }
    }
    co_await selectReview(chosen);
}

QCoro::Task<> ReviewViewModel::loadReviews()
{
    if (m_disposed)
        co_return;
    const auto self = guard(this);
    std::optional<Place> keep;
    std::optional<QString> previousId;
    // The selected review, cell and tab are remembered before _clearSelection wipes them, so the
    // reload can reopen the same place.
    if (m_selectedReview) {
        previousId = m_selectedReview->objectId();
        keep = Place{m_selectedCell ? m_selectedCell->commitSha : QString(),
                     m_selectedCell ? m_selectedCell->file.filename : QString(), m_selectedTabIndex};
    }
    _clearSelection();
    m_isLoadingReviews = true;
    m_reviewsError.reset();
    notifyListeners();
    // Captured after _clearSelection's increment: a selection made during the waits bumps it again
    // and stops the reselection below.
    const quint64 generation = m_generation;

    try {
        // The backend reads give an empty answer for a failure too: the watch tells them apart.
        const BackendFailureWatch watch(m_parse);
        const QString url = ParseService::sanitizeUrl(m_repository.url);
        const ParseRepositoryPtr row = co_await m_parse.findRepositoryByUrl(url);
        if (!self)
            co_return;
        _subscribeToList(row);
        QList<ParseReviewPtr> loaded;
        if (row) {
            loaded = co_await m_parse.getReviewsForRepository(row);
            if (!self)
                co_return;
        }
        // A failure the watch saw becomes an error here, before m_reviews is assigned, so a failed
        // read does not replace the list with nothing.
        if (const std::optional<QString> failure = watch.errorText())
            throw Exception(*failure);
        m_reviews = loaded;
    } catch (...) {
        if (!self)
            co_return;
        // Any failure, not only the watch's, becomes the error text; m_reviews keeps its previous
        // rows.
        m_reviewsError = errorText(std::current_exception());
    }
    m_isLoadingReviews = false;
    notifyListeners();

    // A selection made while the list loaded stands.
    if (!previousId || generation != m_generation || m_disposed)
        co_return;
    // The reloaded object replaces the one held before, matched by objectId.
    ParseReviewPtr again;
    for (const auto &review : std::as_const(m_reviews)) {
        if (review->objectId() == *previousId)
            again = review;
    }
    // The previous review is no longer listed: its live subscriptions are dropped and nothing is
    // selected.
    if (!again) {
        _unsubscribeAll();
        co_return;
    }
    co_await _loadReview(again, keep);
}

QCoro::Task<> ReviewViewModel::selectReview(ParseReviewPtr review)
{
    co_await _loadReview(std::move(review), std::nullopt);
}

void ReviewViewModel::_clearSelection()
{
    // Bumping the generation first makes every load still running for the old selection stale.
    ++m_generation;
    m_selectedReview.reset();
    _setSelectedCell(std::nullopt);
    m_reviewCommits.clear();
    m_commitFilesByHash.clear();
    m_fileIndex.clear();
    m_fileLineByPosition.clear();
    m_commitsByHash.clear();
    m_matrixFiles.clear();
    m_annotations.clear();
    m_reviewUsers.clear();
    m_reviewAgents.clear();
    m_isLoadingReview = false;
    m_reviewError.reset();
    m_readsBegun.clear();
    m_readAfterLoad.clear();
    m_commitEvents.clear();
}

bool ReviewViewModel::_isCurrent(quint64 generation, const ParseReviewPtr &review) const
{
    // The live Review update replaces the object, so the selection is told by its generation.
    return !m_disposed && generation == m_generation && m_selectedReview
        && m_selectedReview->objectId() == review->objectId();
}

void ReviewViewModel::_setCommitFiles(const QString &hash, const QList<CommitFile> &files)
{
    m_fileLineByPosition.clear();
    m_fileIndex.insert(hash, CommitFileIndex(files));
    m_commitFilesByHash.insert(hash, files);
    // A person's comment names a patch position, which only the commit's files turn into a line:
    // a card described before they came shows its line from the next change on.
    for (const QString &objectId : m_cards.filesArrived(hash))
        m_annotationRows->markChanged(objectId);
}

void ReviewViewModel::_rebuildMatrix()
{
    m_matrixFiles = buildMatrixFiles(m_reviewCommits, m_commitFilesByHash);
}

QCoro::Task<> ReviewViewModel::_loadReview(ParseReviewPtr review, std::optional<Place> keep)
{
    if (!review || m_disposed)
        co_return;
    const auto self = guard(this);
    // m_commitWork is raised for the load and lowered before _settleCommitEvents runs, the same
    // pairing addCommits uses around its save.
    ++m_commitWork;
    co_await _readReview(std::move(review), std::move(keep));
    if (!self)
        co_return;
    --m_commitWork;
    _settleCommitEvents();
}

QCoro::Task<> ReviewViewModel::_readReview(ParseReviewPtr review, std::optional<Place> keep)
{
    const auto self = guard(this);
    _clearSelection();
    const quint64 generation = m_generation;
    m_selectedReview = review;
    // The tab goes back to 0 here; _selectLoadedCell restores a kept tab.
    m_selectedTabIndex = 0;
    m_isLoadingReview = true;
    notifyListeners();

    // Checked after every wait: another selection, a reload or the screen's end makes this
    // load stale, and a stale load changes nothing.
    const CurrencyCheck ensureCurrent = [self, generation, review] {
        if (!self || !self->_isCurrent(generation, review))
            throw SupersededLoad();
    };
    try {
        // Read without waiting for the live server: a class whose subscription is confirmed
        // after its read began is read once more, so a row saved in between is not lost.
        if (m_subscribedReviewId != review->objectId() || !m_liveQuery)
            _subscribeToReview(review);
        // Each class is marked just before its read starts, which is what lets a later
        // subscription confirmation queue it in m_readAfterLoad.
        m_readsBegun.insert(ParseReviewCommit::ClassName);
        QList<ParseReviewCommitPtr> commits = co_await m_parse.getReviewCommits(review);
        ensureCurrent();

        const std::optional<qint64> pullNumber = review->pullNumber();
        // The pull request's files do not depend on its commits: asked for at once, used
        // only when the review has commits.
        std::optional<QCoro::Task<std::optional<QList<CommitFile>>>> pullFiles;
        if (pullNumber) {
            // The lambda takes account, repository, number and logger by value so the running task
            // keeps them; a failure is logged and gives none instead of failing the load.
            pullFiles = [](GitApiService &git, std::optional<Account> account, Repository repository, qint64 number,
                           Logger log) -> QCoro::Task<std::optional<QList<CommitFile>>> {
                try {
                    co_return co_await git.getPullRequestFiles(account, repository, number);
                } catch (const std::exception &error) {
                    log.warning(QStringLiteral("Failed to load the pull request's files: ") + errorText(error));
                }
                co_return std::nullopt;
            }(m_git, m_account, m_repository, *pullNumber, m_log);
        }
        // Only a pull-request review with no stored commits stores its pull request's; a failure
        // there fails the load.
        if (commits.isEmpty() && pullNumber)
            commits = co_await _storePullRequestCommits(review, *pullNumber, ensureCurrent);
        m_reviewCommits = commits;

        // The annotations, participants and agent runs do not depend on the host: read
        // meanwhile.
        m_readsBegun.insert(ParseReviewAnnotation::ClassName);
        // Started here and awaited only after the matrix, so the backend reads run while the host
        // requests do.
        auto annotationsRead = m_parse.getReviewAnnotations(review);
        m_readsBegun.insert(ParseReviewUser::ClassName);
        auto usersRead = m_parse.getReviewUsers(review);
        m_readsBegun.insert(ParseReviewAgent::ClassName);
        auto agentsRead = m_parse.getReviewAgents(review);

        co_await _readMatrix(generation, review, std::move(pullFiles), ensureCurrent);
        _selectLoadedCell(keep);

        const QList<ParseReviewAnnotationPtr> annotations = co_await std::move(annotationsRead);
        const QList<ParseReviewUserPtr> users = co_await std::move(usersRead);
        const QList<ParseReviewAgentPtr> agents = co_await std::move(agentsRead);
        // One check after all three waits: a stale load drops all three lists together.
        ensureCurrent();
        m_annotations = annotations;
        m_reviewUsers = users;
        m_reviewAgents = agents;
    } catch (...) {
        // A failure in a load that has gone stale returns silently and leaves the loading flag to
        // the newer load; only a current load records the error.
        const std::exception_ptr failure = std::current_exception();
        try {
            ensureCurrent();
        } catch (const SupersededLoad &) {
            co_return;
        }
        m_reviewError = errorText(failure);
    }
    m_isLoadingReview = false;
    notifyListeners();
    // The queue is emptied before the reads start, so each queued class is read once here.
    const QSet<QString> again = std::exchange(m_readAfterLoad, {});
    for (const QString &className : again)
        _readAgain(className);
    // In full-context mode the whole file of the cell just chosen is fetched in the background.
    if (m_selectedCell && m_viewMode == DiffViewMode::fullContext)
        startDetached(_fetchFullFileContent(), QStringLiteral("Failed to load the whole file"), m_log);
}

// A pull-request review opened for the first time has no stored commits: store the pull
// request's.
QCoro::Task<QList<ParseReviewCommitPtr>>
ReviewViewModel::_storePullRequestCommits(ParseReviewPtr review, qint64 pullNumber, CurrencyCheck ensureCurrent)
{
    const QList<Commit> pullCommits = co_await m_git.getPullRequestCommits(m_account, m_repository, pullNumber);
    ensureCurrent();
    QStringList hashes;
    for (const Commit &commit : pullCommits) {
        // Empty and repeated hashes are skipped; the pull request's order is kept.
        if (!commit.sha.isEmpty() && !hashes.contains(commit.sha))
            hashes.append(commit.sha);
    }
    if (hashes.isEmpty())
        co_return {};
    const QList<ParseReviewCommitPtr> saved = co_await m_parse.addCommitsToReview(hashes, review);
    ensureCurrent();
    // Fewer saved rows than hashes means some were stored by another participant; the review's
    // stored rows are read instead.
    if (saved.size() >= hashes.size())
        co_return saved;
    // Another participant opening the review at the same time stored some of them first (the
    // backend keeps each hash once): take the stored rows.
    const QList<ParseReviewCommitPtr> stored = co_await m_parse.getReviewCommits(review);
    ensureCurrent();
    co_return stored;
}

// The matrix's files: the commits' own (or the pull request's), or a commitless review's
// staged files.
QCoro::Task<> ReviewViewModel::_readMatrix(quint64 generation, ParseReviewPtr review,
                                           std::optional<QCoro::Task<std::optional<QList<CommitFile>>>> pullFiles,
                                           CurrencyCheck ensureCurrent)
{
    if (!m_reviewCommits.isEmpty()) {
        co_await _fetchCommitDetails(generation, review);
        ensureCurrent();
        if (pullFiles) {
            const std::optional<QList<CommitFile>> files = co_await std::move(*pullFiles);
            ensureCurrent();
            for (const auto &commit : std::as_const(m_reviewCommits))
                _setCommitFiles(commit->hash(), files.value_or(QList<CommitFile>()));
        }
        sortForDisplay(m_reviewCommits, m_commitsByHash);
        _rebuildMatrix();
    } else if (review->stagedTreeHash() && m_stagedFiles) {
        const auto staged = co_await m_stagedFiles->loadStagedFiles(review->objectId());
        ensureCurrent();
        if (staged && !staged->isEmpty()) {
            _setCommitFiles(QString(), *staged);
            QStringList paths;
            for (const CommitFile &file : *staged)
                paths.append(file.filename);
            // One alphabetical block, unlike buildMatrixFiles' blocks per commit.
            std::sort(paths.begin(), paths.end());
            m_matrixFiles = paths;
        }
    }
}

// The first cell, or the one a reload keeps when the data still has it.
void ReviewViewModel::_selectLoadedCell(const std::optional<Place> &keep)
{
    // A kept cell survives only while its commit still has a file at that path.
    const CommitFile *kept = keep ? getFileForCommit(keep->commitHash, keep->path) : nullptr;
    if (kept) {
        _setSelectedCell(MatrixCell{keep->commitHash, *kept});
    } else if (!m_matrixFiles.isEmpty()) {
        const QString first = m_reviewCommits.isEmpty() ? QString() : m_reviewCommits.first()->hash();
        if (const CommitFile *file = getFileForCommit(first, m_matrixFiles.first()))
            _setSelectedCell(MatrixCell{first, *file});
    }
    // The kept tab is restored even when the kept cell is gone.
    if (keep)
        m_selectedTabIndex = keep->tabIndex;
}

// Files (for commit reviews) and details of every review commit, a few requests at a time.
// Neither failure fails the load: an empty file list, no details.
QCoro::Task<> ReviewViewModel::_fetchCommitDetails(quint64 generation, ParseReviewPtr review)
{
    // Results are written by index into a shared holder and applied only after every job ends, so
    // a stale load applies none of them.
    struct Fetched {
        QList<std::optional<QList<CommitFile>>> files;
        QList<std::optional<Commit>> details;
    };
    const QList<ParseReviewCommitPtr> commits = m_reviewCommits;
    // Pull-request reviews take their files from the pull request, so only commit reviews fetch
    // each commit's files.
    const bool withFiles = !review->pullNumber();
    auto fetched = std::make_shared<Fetched>();
    fetched->files.resize(commits.size());
    fetched->details.resize(commits.size());
    GitApiService &git = m_git;
    const std::optional<Account> account = m_account;
    const Repository repository = m_repository;
    const Logger log = m_log;

    const std::function<QCoro::Task<>(qsizetype)> job = [=, &git](qsizetype index) -> QCoro::Task<> {
        const QString hash = commits[index]->hash();
        if (withFiles) {
            try {
                QList<CommitFile> files = co_await git.getCommitFiles(account, repository, hash);
                fetched->files[index] = std::move(files);
            } catch (const std::exception &error) {
                log.warning(QStringLiteral("Failed to load the files of %1: %2").arg(hash, errorText(error)));
                // A failed file fetch still stores an empty list, so the commit gets files set; a
                // failed detail fetch stores nothing and the commit sorts without a date.
                fetched->files[index] = QList<CommitFile>();
            }
        }
        try {
            Commit commit = co_await git.getCommit(account, repository, hash);
            fetched->details[index] = std::move(commit);
        } catch (const std::exception &error) {
            log.warning(QStringLiteral("Failed to load commit %1: %2").arg(hash, errorText(error)));
        }
    };
    const auto self = guard(this);
    const qsizetype count = commits.size();
    // At most kHostRequestsInFlight commits are being fetched at once.
    co_await runBounded(count, kHostRequestsInFlight, job);
    if (!self || !_isCurrent(generation, review))
        co_return;
    for (qsizetype i = 0; i < commits.size(); ++i) {
        const QString hash = commits[i]->hash();
        if (fetched->files[i])
            _setCommitFiles(hash, *fetched->files[i]);
        if (fetched->details[i])
            m_commitsByHash.insert(hash, *fetched->details[i]);
    }
}

void ReviewViewModel::sortForDisplay(QList<ParseReviewCommitPtr> &commits, const QHash<QString, Commit> &details)
{
    // One key per row, compared as a tuple: a total order, whatever the data.
    using Key = std::tuple<bool, qint64, bool, qint64, qsizetype>;
    QList<std::pair<Key, ParseReviewCommitPtr>> keyed;
    keyed.reserve(commits.size());
    for (qsizetype i = 0; i < commits.size(); ++i) {
        const auto &commit = commits[i];
        const auto found = details.constFind(commit->hash());
        std::optional<QDateTime> date;
        if (found != details.cend() && found->date && found->date->isValid())
            date = found->date;
        const auto created = commit->createdAt();
        const bool hasCreated = created && created->isValid();
        keyed.append({Key{!date, date ? date->toMSecsSinceEpoch() : 0, !hasCreated,
                          hasCreated ? created->toMSecsSinceEpoch() : 0, i},
                      commit});
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        commits[i] = keyed[i].second;
}

QStringList ReviewViewModel::buildMatrixFiles(const QList<ParseReviewCommitPtr> &commits,
                                              const QHash<QString, QList<CommitFile>> &filesByHash)
{
    // Example: commits A then B with files A{b.cpp, a.cpp} and B{a.cpp, c.cpp} give a.cpp, b.cpp,
    // c.cpp: each file appears once, in the block of the first commit that has it, sorted within
    // the block, blocks in commit order. A commit with no file list adds nothing.
    QStringList rows;
    QSet<QString> seen;
    for (const auto &commit : commits) {
        const auto found = filesByHash.constFind(commit->hash());
        if (found == filesByHash.cend())
            continue;
        QStringList block;
        for (const CommitFile &file : *found) {
            if (!seen.contains(file.filename)) {
                seen.insert(file.filename);
                block.append(file.filename);
            }
        }
        std::sort(block.begin(), block.end());
        rows.append(block);
    }
    return rows;
}

const CommitFile *ReviewViewModel::getFileForCommit(const QString &commitHash, const QString &path) const
{
    const auto found = m_fileIndex.constFind(commitHash);
    // nullptr when the commit has no index or the path is not in it.
    return found == m_fileIndex.cend() ? nullptr : found->find(path);
}

void ReviewViewModel::_setSelectedCell(std::optional<MatrixCell> cell)
{
    m_selectedCell = std::move(cell);
    // Any new cell drops the loaded diff.
    m_selectedDiff.reset();
}

void ReviewViewModel::selectCell(const QString &commitHash, const CommitFile &file)
{
    _setSelectedCell(MatrixCell{commitHash, file});
    notifyListeners();
    if (m_selectedReview && m_selectedReview->isTutorial() && m_tutorial) {
        m_tutorial->onUserSelectedCell(file.filename);
        m_tutorial->onUserSelectedCommit();
    }
    if (m_viewMode == DiffViewMode::fullContext)
        startDetached(_fetchFullFileContent(), QStringLiteral("Failed to load the whole file"), m_log);
}

void ReviewViewModel::setSelectedTabIndex(int index)
{
    m_selectedTabIndex = index;
    notifyListeners();
}

QCoro::Task<> ReviewViewModel::addCommits(QStringList hashes)
{
    const ParseReviewPtr review = m_selectedReview;
    if (!review || hashes.isEmpty())
        co_return;
    // Refused with a message rather than thrown.
    if (!canAddCommits()) {
        _refused(QStringLiteral("Only the author can add commits, while the review is in rework."));
        co_return;
    }
    QStringList fresh;
    // Hashes already in the review or repeated in the request are dropped before the save.
    for (const QString &hash : std::as_const(hashes)) {
        const bool held = std::any_of(m_reviewCommits.cbegin(), m_reviewCommits.cend(),
                                      [&](const auto &commit) { return commit->hash() == hash; });
        if (!held && !fresh.contains(hash))
            fresh.append(hash);
    }
    if (fresh.isEmpty())
        co_return;
    const auto self = guard(this);
    const quint64 generation = m_generation;
    // The saved rows come back as live events too, usually before the answer.
    ++m_commitWork;
    QList<ParseReviewCommitPtr> saved;
    try {
        saved = co_await m_parse.addCommitsToReview(fresh, review);
    } catch (...) {
        if (self) {
            --m_commitWork;
            _settleCommitEvents();
        }
        throw;
    }
    if (!self)
        co_return;
    --m_commitWork;
    // Appended only while the same review is current; events are settled either way.
    if (_isCurrent(generation, review))
        m_reviewCommits.append(saved);
    _settleCommitEvents();
    if (!_isCurrent(generation, review))
        co_return;
    // Files are fetched one commit at a time; a failure is thrown on and the matrix is not
    // rebuilt.
    for (const auto &commit : saved) {
        const QString hash = commit->hash();
        const QList<CommitFile> files = co_await m_git.getCommitFiles(m_account, m_repository, hash);
        if (!self || !_isCurrent(generation, review))
            co_return;
        _setCommitFiles(hash, files);
    }
    _rebuildMatrix();
    notifyListeners();
}

void ReviewViewModel::onReviewCreated(ParseReviewPtr review)
{
    if (!review)
        return;
    _track(QStringLiteral("Review Created"), {{ReviewIdKey, review->objectId()}});
    // The live list may have brought it already.
    m_reviews.removeIf([&](const ParseReviewPtr &entry) { return entry->objectId() == review->objectId(); });
    // Prepended as the newest, then opened in the background.
    m_reviews.prepend(review);
    startDetached(selectReview(review), QStringLiteral("Failed to open the new review"), m_log);
}

void ReviewViewModel::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Bumping the generation makes every pending load stale.
    ++m_generation;
    m_liveNotify.stop();
    m_liveNotifyPending = false;
    _unsubscribeAll();
    // The list's live query is closed and left to deleteLater; the pointer is cleared either way.
    if (m_listLive) {
        m_listLive->close();
        m_listLive->deleteLater();
    }
    m_listLive.clear();
    m_listSubscriptions.clear();
}

bool ReviewViewModel::isCommitlessReview() const
{
    // False without a selected review.
    return m_selectedReview && m_reviewCommits.isEmpty();
}

ParseReviewUserPtr ReviewViewModel::currentReviewUser() const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    if (!me)
        return {};
    // Matched by the signed-in user's objectId; none when signed out or not on the review.
    for (const auto &row : m_reviewUsers) {
        const KorvalenUserPtr user = row->user();
        if (user && user->objectId() == me->objectId())
            return row;
    }
    return {};
}

std::optional<ReviewUserRole> ReviewViewModel::currentUserRole() const
{
    const auto row = currentReviewUser();
    return row ? roleOf(*row) : std::nullopt;
}

std::optional<ReviewerStatus> ReviewViewModel::currentReviewerStatus() const
{
    const auto row = currentReviewUser();
    if (!row)
        return std::nullopt;
    // None for an unreadable status as well.
    return tryReadEnum([&] { return row->status(); });
}

bool ReviewViewModel::canManageReview() const
{
    const auto role = currentUserRole();
    return role == ReviewUserRole::author || role == ReviewUserRole::owner;
}

bool ReviewViewModel::isOwner() const
{
    return currentUserRole() == ReviewUserRole::owner;
}

bool ReviewViewModel::isAuthor() const
{
    return currentUserRole() == ReviewUserRole::author;
}

bool ReviewViewModel::isReviewer() const
{
    return currentUserRole() == ReviewUserRole::reviewer;
}

bool ReviewViewModel::isOwnReview(const ParseReviewPtr &review) const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    if (!me || !review)
        return false;
    // Compared by the review's creator pointer id; an empty id never matches.
    const QString creator = pointerId(*review, QStringLiteral("user"));
    return !creator.isEmpty() && creator == me->objectId();
}
