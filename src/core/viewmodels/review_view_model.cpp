#include "core/viewmodels/review_view_model.h"

#include "core/services/agent_service.h"
#include "core/services/analytics_service.h"
#include "core/services/backend_failure_watch.h"
#include "core/services/git_api_service.h"
#include "core/services/notification_service.h"
#include "core/services/parse_service.h"
#include "core/services/review_tutorial_hooks.h"
#include "core/services/staged_file_storage_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/diff_parser.h"
#include "core/errors/exception.h"
#include "core/utils/full_context_lines.h"

#include <parse/live_query_client.h>
#include <parse/live_query_subscription.h>
#include <parse/parse_client.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QHash>
#include <QJsonObject>
#include <algorithm>
#include <exception>
#include <memory>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString ReviewIdKey = QStringLiteral("review_id");
const QString Someone = QStringLiteral("Someone");
const QString FailedToRestartAgent = QStringLiteral("Failed to restart agent.");
const QString LineOutsideChange = QStringLiteral("Only lines of the change can carry a comment.");
const QString CommentNotSaved = QStringLiteral("The comment could not be saved.");

QString pointerId(const parse::ParseObject &object, const QString &key)
{
    return object.value(key).toObject().value("objectId"_L1).toString();
}

template <typename E, typename Read>
std::optional<E> readEnum(Read read)
{
    try {
        return read();
    } catch (const InvalidEnumValue &) {
        return std::nullopt;
    }
}

std::optional<ReviewUserRole> roleOf(const ParseReviewUser &row)
{
    return readEnum<ReviewUserRole>([&] { return row.role(); });
}

std::optional<ReviewState> stateOf(const ParseReview &review)
{
    return readEnum<ReviewState>([&] { return review.state(); });
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QString joinVerb(bool isDefect)
{
    return isDefect ? QStringLiteral("added a defect on") : QStringLiteral("added a comment on");
}

// Runs `job(i)` for every index with at most `limit` of them under way at once. Each job
// catches its own failures.
QCoro::Task<> runBounded(qsizetype count, int limit, std::function<QCoro::Task<>(qsizetype)> job)
{
    auto next = std::make_shared<qsizetype>(0);
    auto worker = [](std::shared_ptr<qsizetype> next, qsizetype count,
                     std::function<QCoro::Task<>(qsizetype)> job) -> QCoro::Task<> {
        while (*next < count) {
            const qsizetype index = (*next)++;
            co_await job(index);
        }
    };
    std::vector<QCoro::Task<>> workers;
    const int started = int(std::min<qsizetype>(limit, count));
    for (int i = 0; i < started; ++i)
        workers.push_back(worker(next, count, job));
    for (auto &running : workers)
        co_await running;
}

// A posted annotation in the list's order: by creation time, then objectId, as the backend
// lists them. A row the list holds already (a live reload came first) is not listed twice.
void placeByCreation(QList<ParseReviewAnnotationPtr> &rows, const ParseReviewAnnotationPtr &row)
{
    rows.removeIf([&](const ParseReviewAnnotationPtr &entry) { return entry->objectId() == row->objectId(); });
    const auto key = [](const ParseReviewAnnotation &annotation) {
        return std::pair(annotation.createdAt().value_or(QDateTime()), annotation.objectId());
    };
    const auto at = std::upper_bound(rows.begin(), rows.end(), row,
                                     [&](const auto &a, const auto &b) { return key(*a) < key(*b); });
    rows.insert(at, row);
}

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
    // Connected first, so every view of changed() finds the rows current.
    connect(this, &BaseViewModel::changed, m_annotationRows, [this] { m_annotationRows->sync(m_annotations); });
    m_liveNotify.setSingleShot(true);
    m_liveNotify.setInterval(16);
    connect(&m_liveNotify, &QTimer::timeout, this, [this] {
        if (!m_liveNotifyPending)
            return;
        m_liveNotifyPending = false;
        notifyListeners();
        m_liveNotify.start();
    });
    // A list that failed to load comes back by itself once the backend answers again.
    connect(&m_parse, &ParseService::backendReachable, this, [this] {
        if (m_reviewsError && !m_isLoadingReviews && !m_disposed)
            startDetached(initialize(), QStringLiteral("Reloading the reviews"), m_log);
    });
}

ReviewViewModel::~ReviewViewModel()
{
    dispose();
}

bool ReviewViewModel::isLoadingFullContent() const
{
    const auto key = _fullFileKey();
    return key && m_loadingFullFiles.contains(*key);
}

std::optional<QString> ReviewViewModel::subscribedReviewId() const
{
    if (!m_liveQuery)
        return std::nullopt;
    return m_subscribedReviewId;
}

// --- reviews and selection -------------------------------------------------------------------

QCoro::Task<> ReviewViewModel::initialize(std::optional<QString> initialReviewId)
{
    const auto self = guard(this);
    co_await loadReviews();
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
    if (m_selectedReview) {
        previousId = m_selectedReview->objectId();
        keep = Place{m_selectedCell ? m_selectedCell->commitSha : QString(),
                     m_selectedCell ? m_selectedCell->file.filename : QString(), m_selectedTabIndex};
    }
    _clearSelection();
    m_isLoadingReviews = true;
    m_reviewsError.reset();
    notifyListeners();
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
        if (const std::optional<QString> failure = watch.errorText())
            throw Exception(*failure);
        m_reviews = loaded;
    } catch (...) {
        if (!self)
            co_return;
        m_reviewsError = errorText(std::current_exception());
    }
    m_isLoadingReviews = false;
    notifyListeners();

    // A selection made while the list loaded stands.
    if (!previousId || generation != m_generation || m_disposed)
        co_return;
    ParseReviewPtr again;
    for (const auto &review : std::as_const(m_reviews)) {
        if (review->objectId() == *previousId)
            again = review;
    }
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
    ++m_generation;
    m_selectedReview.reset();
    m_selectedCell.reset();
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

void ReviewViewModel::_setCommitFiles(const QString &hash, QList<CommitFile> files)
{
    m_fileLineByPosition.clear();
    m_fileIndex.insert(hash, CommitFileIndex(files));
    m_commitFilesByHash.insert(hash, std::move(files));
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
    m_selectedTabIndex = 0;
    m_isLoadingReview = true;
    notifyListeners();

    try {
        // Read without waiting for the live server: a class whose subscription is confirmed
        // after its read began is read once more, so a row saved in between is not lost.
        if (m_subscribedReviewId != review->objectId() || !m_liveQuery)
            _subscribeToReview(review);
        m_readsBegun.insert(ParseReviewCommit::ClassName);
        QList<ParseReviewCommitPtr> commits = co_await m_parse.getReviewCommits(review);
        if (!self || !_isCurrent(generation, review))
            co_return;

        const std::optional<qint64> pullNumber = review->pullNumber();
        // The pull request's files do not depend on its commits: asked for at once, used
        // only when the review has commits.
        std::optional<QCoro::Task<std::optional<QList<CommitFile>>>> pullFiles;
        if (pullNumber) {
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
        if (commits.isEmpty() && pullNumber) {
            const QList<Commit> pullCommits =
                co_await m_git.getPullRequestCommits(m_account, m_repository, *pullNumber);
            if (!self || !_isCurrent(generation, review))
                co_return;
            QStringList hashes;
            for (const Commit &commit : pullCommits) {
                if (!commit.sha.isEmpty() && !hashes.contains(commit.sha))
                    hashes.append(commit.sha);
            }
            if (!hashes.isEmpty()) {
                const QList<ParseReviewCommitPtr> saved = co_await m_parse.addCommitsToReview(hashes, review);
                if (!self || !_isCurrent(generation, review))
                    co_return;
                commits = saved;
                // Another participant opening the review at the same time stored some of them
                // first (the backend keeps each hash once): take the stored rows.
                if (saved.size() < hashes.size()) {
                    const QList<ParseReviewCommitPtr> stored = co_await m_parse.getReviewCommits(review);
                    if (!self || !_isCurrent(generation, review))
                        co_return;
                    commits = stored;
                }
            }
        }
        m_reviewCommits = commits;

        // The annotations, participants and agent runs do not depend on the host: read
        // meanwhile.
        m_readsBegun.insert(ParseReviewAnnotation::ClassName);
        auto annotationsRead = m_parse.getReviewAnnotations(review);
        m_readsBegun.insert(ParseReviewUser::ClassName);
        auto usersRead = m_parse.getReviewUsers(review);
        m_readsBegun.insert(ParseReviewAgent::ClassName);
        auto agentsRead = m_parse.getReviewAgents(review);

        if (!m_reviewCommits.isEmpty()) {
            co_await _fetchCommitDetails(generation, review);
            if (!self || !_isCurrent(generation, review))
                co_return;
            if (pullFiles) {
                const std::optional<QList<CommitFile>> files = co_await std::move(*pullFiles);
                if (!self || !_isCurrent(generation, review))
                    co_return;
                for (const auto &commit : std::as_const(m_reviewCommits))
                    _setCommitFiles(commit->hash(), files.value_or(QList<CommitFile>()));
            }
            sortForDisplay(m_reviewCommits, m_commitsByHash);
            _rebuildMatrix();
        } else if (review->stagedTreeHash() && m_stagedFiles) {
            const auto staged = co_await m_stagedFiles->loadStagedFiles(review->objectId());
            if (!self || !_isCurrent(generation, review))
                co_return;
            if (staged && !staged->isEmpty()) {
                _setCommitFiles(QString(), *staged);
                QStringList paths;
                for (const CommitFile &file : *staged)
                    paths.append(file.filename);
                std::sort(paths.begin(), paths.end());
                m_matrixFiles = paths;
            }
        }

        // The first cell, or the one a reload keeps when the data still has it.
        const CommitFile *kept = keep ? getFileForCommit(keep->commitHash, keep->path) : nullptr;
        if (kept) {
            m_selectedCell = MatrixCell{keep->commitHash, *kept};
        } else if (!m_matrixFiles.isEmpty()) {
            const QString first = m_reviewCommits.isEmpty() ? QString() : m_reviewCommits.first()->hash();
            if (const CommitFile *file = getFileForCommit(first, m_matrixFiles.first()))
                m_selectedCell = MatrixCell{first, *file};
        }
        if (keep)
            m_selectedTabIndex = keep->tabIndex;

        const QList<ParseReviewAnnotationPtr> annotations = co_await std::move(annotationsRead);
        const QList<ParseReviewUserPtr> users = co_await std::move(usersRead);
        const QList<ParseReviewAgentPtr> agents = co_await std::move(agentsRead);
        if (!self || !_isCurrent(generation, review))
            co_return;
        m_annotations = annotations;
        m_reviewUsers = users;
        m_reviewAgents = agents;
    } catch (...) {
        if (!self || !_isCurrent(generation, review))
            co_return;
        m_reviewError = errorText(std::current_exception());
    }
    m_isLoadingReview = false;
    notifyListeners();
    const QSet<QString> again = std::exchange(m_readAfterLoad, {});
    for (const QString &className : again)
        _readAgain(className);
    if (m_selectedCell && m_viewMode == DiffViewMode::fullContext)
        startDetached(_fetchFullFileContent(), QStringLiteral("Failed to load the whole file"), m_log);
}

// Files (for commit reviews) and details of every review commit, a few requests at a time.
// Neither failure fails the load: an empty file list, no details.
QCoro::Task<> ReviewViewModel::_fetchCommitDetails(quint64 generation, ParseReviewPtr review)
{
    struct Fetched {
        QList<std::optional<QList<CommitFile>>> files;
        QList<std::optional<Commit>> details;
    };
    const QList<ParseReviewCommitPtr> commits = m_reviewCommits;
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
    return found == m_fileIndex.cend() ? nullptr : found->find(path);
}

void ReviewViewModel::selectCell(const QString &commitHash, const CommitFile &file)
{
    m_selectedCell = MatrixCell{commitHash, file};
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
    if (!canAddCommits()) {
        _refused(QStringLiteral("Only the author can add commits, while the review is in rework."));
        co_return;
    }
    QStringList fresh;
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
    if (_isCurrent(generation, review))
        m_reviewCommits.append(saved);
    _settleCommitEvents();
    if (!_isCurrent(generation, review))
        co_return;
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
    m_reviews.prepend(review);
    startDetached(selectReview(review), QStringLiteral("Failed to open the new review"), m_log);
}

void ReviewViewModel::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_generation;
    m_liveNotify.stop();
    m_liveNotifyPending = false;
    _unsubscribeAll();
    if (m_listLive) {
        m_listLive->close();
        m_listLive->deleteLater();
    }
    m_listLive.clear();
    m_listSubscriptions.clear();
}

bool ReviewViewModel::isCommitlessReview() const
{
    return m_selectedReview && m_reviewCommits.isEmpty();
}

ParseReviewUserPtr ReviewViewModel::currentReviewUser() const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    if (!me)
        return {};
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
    return readEnum<ReviewerStatus>([&] { return row->status(); });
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
    const QString creator = pointerId(*review, QStringLiteral("user"));
    return !creator.isEmpty() && creator == me->objectId();
}

// --- live updates ----------------------------------------------------------------------------

void ReviewViewModel::_subscribeToReview(ParseReviewPtr review)
{
    _unsubscribeAll();
    parse::ParseClient *client = m_parse.client();
    if (!client || !review || m_disposed)
        return;
    m_liveQuery = client->createLiveQueryClient(this);
    m_subscribedReviewId = review->objectId();
    m_liveConnections = 0;
    // The client connects again by itself after a lost connection; the events sent while it
    // was away are gone, so every connection after the first reloads the review.
    connect(m_liveQuery, &parse::LiveQueryClient::connected, this, [this] {
        if (++m_liveConnections > 1)
            onLiveReconnected();
    });

    parse::ParseQuery reviewQuery(ParseReview::ClassName);
    reviewQuery.whereEqualTo(QStringLiteral("objectId"), review->objectId());
    auto *reviewSubscription = m_liveQuery->subscribe(reviewQuery);
    connect(reviewSubscription, &parse::LiveQuerySubscription::updated, this,
            [this](const parse::ObjectPtr &object) { _onReviewUpdated(object); });
    m_subscriptions.append(reviewSubscription);

    auto childQuery = [&](const QString &className) {
        parse::ParseQuery query(className);
        query.whereEqualTo(QStringLiteral("review"), *review);
        return m_liveQuery->subscribe(query);
    };

    auto *users = childQuery(ParseReviewUser::ClassName);
    connect(users, &parse::LiveQuerySubscription::created, this, [this](const parse::ObjectPtr &object) {
        if (object && _belongsToSelection(*object))
            startDetached(_reloadUsers(), QStringLiteral("Failed to reload the participants"), m_log);
    });
    const auto updateUser = [](ParseReviewUser &row, const ParseReviewUser &fresh) {
        row.setValue(QStringLiteral("status"), fresh.value(QStringLiteral("status")));
        row.setValue(QStringLiteral("rating"), fresh.value(QStringLiteral("rating")));
    };
    connect(users, &parse::LiveQuerySubscription::updated, this, [this, updateUser](const parse::ObjectPtr &object) {
        _applyRowEvent<ParseReviewUser>(object, m_reviewUsers, m_usersReload, false, updateUser);
    });
    connect(users, &parse::LiveQuerySubscription::deleted, this, [this](const parse::ObjectPtr &object) {
        _applyRowEvent<ParseReviewUser>(object, m_reviewUsers, m_usersReload, true, {});
    });
    m_subscriptions.append(users);

    auto *agents = childQuery(ParseReviewAgent::ClassName);
    connect(agents, &parse::LiveQuerySubscription::created, this, [this](const parse::ObjectPtr &object) {
        if (object && _belongsToSelection(*object))
            startDetached(_reloadAgents(), QStringLiteral("Failed to reload the agent runs"), m_log);
    });
    const auto updateAgent = [](ParseReviewAgent &row, const ParseReviewAgent &fresh) {
        row.setValue(QStringLiteral("status"), fresh.value(QStringLiteral("status")));
        row.setValue(QStringLiteral("rating"), fresh.value(QStringLiteral("rating")));
        // Another client's run stays running here only while its heartbeats come in.
        row.setValue(QStringLiteral("heartbeatAt"), fresh.value(QStringLiteral("heartbeatAt")));
    };
    connect(agents, &parse::LiveQuerySubscription::updated, this, [this, updateAgent](const parse::ObjectPtr &object) {
        _applyRowEvent<ParseReviewAgent>(object, m_reviewAgents, m_agentsReload, false, updateAgent);
    });
    connect(agents, &parse::LiveQuerySubscription::deleted, this, [this](const parse::ObjectPtr &object) {
        _applyRowEvent<ParseReviewAgent>(object, m_reviewAgents, m_agentsReload, true, {});
    });
    m_subscriptions.append(agents);

    auto *commits = childQuery(ParseReviewCommit::ClassName);
    connect(commits, &parse::LiveQuerySubscription::created, this, [this](const parse::ObjectPtr &object) {
        if (object && _belongsToSelection(*object))
            _onCommitCreated(object->objectId());
    });
    m_subscriptions.append(commits);

    auto *annotations = childQuery(ParseReviewAnnotation::ClassName);
    connect(annotations, &parse::LiveQuerySubscription::created, this, [this](const parse::ObjectPtr &object) {
        if (object && _belongsToSelection(*object))
            startDetached(_reloadAnnotations(), QStringLiteral("Failed to reload the annotations"), m_log);
    });
    const auto updateAnnotation = [this](ParseReviewAnnotation &row, const ParseReviewAnnotation &fresh) {
        for (const QString &key : {QStringLiteral("body"), QStringLiteral("type"), QStringLiteral("lineNumber"),
                                   QStringLiteral("filePath"), QStringLiteral("hash")})
            row.setValue(key, fresh.value(key));
        m_annotationRows->markChanged(row.objectId());
    };
    connect(annotations, &parse::LiveQuerySubscription::updated, this,
            [this, updateAnnotation](const parse::ObjectPtr &object) {
                _applyRowEvent<ParseReviewAnnotation>(object, m_annotations, m_annotationsReload, false,
                                                      updateAnnotation);
            });
    connect(annotations, &parse::LiveQuerySubscription::deleted, this, [this](const parse::ObjectPtr &object) {
        _applyRowEvent<ParseReviewAnnotation>(object, m_annotations, m_annotationsReload, true, {});
    });
    m_subscriptions.append(annotations);

    // Tell the screen (and tests) once the server confirmed all five.
    const QPointer<parse::LiveQueryClient> client5(m_liveQuery);
    for (const auto &subscription : std::as_const(m_subscriptions)) {
        const QString className = subscription->query().className();
        connect(subscription.data(), &parse::LiveQuerySubscription::subscribed, this, [this, client5, className] {
            if (!client5 || client5 != m_liveQuery)
                return;
            _onClassSubscribed(className);
            if (_allSubscribed())
                Q_EMIT liveSubscriptionsReady();
        });
    }
}

void ReviewViewModel::_onClassSubscribed(const QString &className)
{
    // Confirmations after a lost connection come with a reload of the whole review. A class
    // whose read has not begun yet will see every row saved so far.
    if (m_liveConnections > 1 || !m_selectedReview || !m_readsBegun.contains(className))
        return;
    if (m_isLoadingReview)
        m_readAfterLoad.insert(className);
    else
        _readAgain(className);
}

void ReviewViewModel::_readAgain(const QString &className)
{
    if (className == ParseReviewCommit::ClassName)
        startDetached(_checkCommits(), QStringLiteral("Failed to reload the review"), m_log);
    else if (className == ParseReviewUser::ClassName)
        startDetached(_reloadUsers(), QStringLiteral("Failed to reload the participants"), m_log);
    else if (className == ParseReviewAgent::ClassName)
        startDetached(_reloadAgents(), QStringLiteral("Failed to reload the agent runs"), m_log);
    else if (className == ParseReviewAnnotation::ClassName)
        startDetached(_reloadAnnotations(), QStringLiteral("Failed to reload the annotations"), m_log);
}

// A commit saved while the subscription was set up changes the matrix: load the review again
// only then, since a load asks the Git host for every commit.
QCoro::Task<> ReviewViewModel::_checkCommits()
{
    const ParseReviewPtr review = m_selectedReview;
    if (!review || m_disposed)
        co_return;
    const auto self = guard(this);
    const quint64 generation = m_generation;
    const QList<ParseReviewCommitPtr> stored = co_await m_parse.getReviewCommits(review);
    if (!self || !_isCurrent(generation, review))
        co_return;
    QSet<QString> shown;
    for (const auto &commit : std::as_const(m_reviewCommits))
        shown.insert(commit->objectId());
    const bool changed = std::any_of(stored.cbegin(), stored.cend(),
                                     [&](const auto &commit) { return !shown.contains(commit->objectId()); });
    if (changed)
        co_await _reloadSelectedReview();
}

bool ReviewViewModel::_allSubscribed() const
{
    return !m_subscriptions.isEmpty()
           && std::all_of(m_subscriptions.cbegin(), m_subscriptions.cend(), [](const auto &subscription) {
                  return subscription && subscription->state() == parse::LiveQuerySubscription::State::Subscribed;
              });
}

void ReviewViewModel::_unsubscribeAll()
{
    if (m_liveQuery) {
        // Closing the client also ends a subscription that the server confirms only later.
        m_liveQuery->close();
        m_liveQuery->deleteLater();
    }
    m_liveQuery.clear();
    m_subscriptions.clear();
    m_subscribedReviewId.clear();
}

bool ReviewViewModel::_belongsToSelection(const parse::ParseObject &object) const
{
    return m_selectedReview && !m_subscribedReviewId.isEmpty() && m_selectedReview->objectId() == m_subscribedReviewId
        && pointerId(object, QStringLiteral("review")) == m_subscribedReviewId;
}

void ReviewViewModel::_onReviewUpdated(const parse::ObjectPtr &object)
{
    auto review = std::dynamic_pointer_cast<ParseReview>(object);
    if (!review || !m_selectedReview || review->objectId() != m_selectedReview->objectId()
        || review->objectId() != m_subscribedReviewId)
        return;
    _applyReviewUpdate(review);
}

void ReviewViewModel::_applyReviewUpdate(ParseReviewPtr review)
{
    const QString id = review->objectId();
    ParseReviewPtr shown = m_selectedReview && m_selectedReview->objectId() == id ? m_selectedReview : ParseReviewPtr();
    for (const auto &entry : std::as_const(m_reviews)) {
        if (!shown && entry->objectId() == id)
            shown = entry;
    }
    if (!shown)
        return;
    // The list's and the selection's connections both bring each change: an older one coming
    // second is not shown over the newer.
    const std::optional<QDateTime> was = shown->updatedAt();
    const std::optional<QDateTime> now = review->updatedAt();
    if (shown != review && was && now && *now < *was)
        return;
    // Live events carry pointers only: keep the creator the list loaded with the review.
    const QJsonValue creator = shown->value(QStringLiteral("user"));
    if (creator.toObject().value("__type"_L1).toString() == "Object"_L1
        && pointerId(*review, QStringLiteral("user")) == creator.toObject().value("objectId"_L1).toString()) {
        QJsonObject json = review->toJson();
        json.insert(QStringLiteral("user"), creator);
        review->setFromJson(json);
    }
    if (m_selectedReview && m_selectedReview->objectId() == id)
        m_selectedReview = review;
    for (auto &entry : m_reviews) {
        if (entry->objectId() == id)
            entry = review;
    }
    notifyListeners();
}

// --- the live list ---------------------------------------------------------------------------

void ReviewViewModel::_subscribeToList(const ParseRepositoryPtr &row)
{
    parse::ParseClient *client = m_parse.client();
    const KorvalenUserPtr me = m_parse.currentUser();
    if (m_disposed || !client || !me)
        return;
    if (!m_listLive) {
        m_listLive = client->createLiveQueryClient(this);
        m_listConnections = 0;
        m_listRefreshed = false;
        // Events sent while the connection was lost are gone: read the list again.
        connect(m_listLive, &parse::LiveQueryClient::connected, this, [this] {
            if (++m_listConnections > 1)
                startDetached(_refreshList(), QStringLiteral("Failed to reload the reviews"), m_log);
        });
        // The user's part in a review: a review the user joins or leaves, whether or not the
        // repository has any review yet. Each such row is readable by its own user, so its
        // events come whatever the state of the review's sharing.
        parse::ParseQuery mine(ParseReviewUser::ClassName);
        mine.whereEqualTo(QStringLiteral("user"), *me);
        auto *participation = m_listLive->subscribe(mine);
        connect(participation, &parse::LiveQuerySubscription::created, this,
                [this](const parse::ObjectPtr &object) { _onParticipationCreated(object); });
        connect(participation, &parse::LiveQuerySubscription::deleted, this, [this](const parse::ObjectPtr &object) {
            if (object)
                _removeFromList(pointerId(*object, QStringLiteral("review")));
        });
        connect(participation, &parse::LiveQuerySubscription::subscribed, this, [this] { _onListSubscribed(); });
        m_listSubscriptions.append(participation);
    }
    if (row && m_listRepositoryId.isEmpty())
        _subscribeToListReviews(row->objectId());
}

// One subscription for all the repository's reviews (states, titles, ratings, deletes), not
// one per review: the server bounds the subscriptions of a connection.
void ReviewViewModel::_subscribeToListReviews(const QString &repositoryId)
{
    if (!m_listLive || repositoryId.isEmpty() || !m_listRepositoryId.isEmpty())
        return;
    m_listRepositoryId = repositoryId;
    parse::ParseQuery query(ParseReview::ClassName);
    query.whereEqualTo(QStringLiteral("repo"),
                       QJsonObject{{"__type"_L1, "Pointer"_L1},
                                   {"className"_L1, ParseRepository::ClassName},
                                   {"objectId"_L1, repositoryId}});
    auto *reviews = m_listLive->subscribe(query);
    const auto onChange = [this](const parse::ObjectPtr &object) { _onListReviewUpdated(object); };
    connect(reviews, &parse::LiveQuerySubscription::updated, this, onChange);
    connect(reviews, &parse::LiveQuerySubscription::entered, this, onChange);
    connect(reviews, &parse::LiveQuerySubscription::deleted, this, [this](const parse::ObjectPtr &object) {
        if (object)
            _removeFromList(object->objectId());
    });
    connect(reviews, &parse::LiveQuerySubscription::subscribed, this, [this] { _onListSubscribed(); });
    m_listSubscriptions.append(reviews);
}

void ReviewViewModel::_onListSubscribed()
{
    const bool all =
        std::all_of(m_listSubscriptions.cbegin(), m_listSubscriptions.cend(), [](const auto &subscription) {
            return subscription && subscription->state() == parse::LiveQuerySubscription::State::Subscribed;
        });
    if (!all)
        return;
    // A review joined between the first read and the confirmation came as no event.
    if (!m_listRefreshed) {
        m_listRefreshed = true;
        startDetached(_refreshList(), QStringLiteral("Failed to reload the reviews"), m_log);
    }
    Q_EMIT liveListReady();
}

void ReviewViewModel::_onParticipationCreated(const parse::ObjectPtr &object)
{
    if (!object || m_disposed)
        return;
    const QString reviewId = pointerId(*object, QStringLiteral("review"));
    const QString repositoryId = pointerId(*object, QStringLiteral("repo"));
    if (reviewId.isEmpty())
        return;
    if (!m_listRepositoryId.isEmpty() && !repositoryId.isEmpty() && repositoryId != m_listRepositoryId)
        return;
    const bool listed = std::any_of(m_reviews.cbegin(), m_reviews.cend(),
                                    [&](const ParseReviewPtr &entry) { return entry->objectId() == reviewId; });
    if (!listed)
        startDetached(_addToList(reviewId), QStringLiteral("Failed to add a review to the list"), m_log);
}

void ReviewViewModel::_onListReviewUpdated(const parse::ObjectPtr &object)
{
    if (auto review = std::dynamic_pointer_cast<ParseReview>(object); review && !m_disposed)
        _applyReviewUpdate(review);
}

void ReviewViewModel::_removeFromList(const QString &reviewId)
{
    if (reviewId.isEmpty() || m_disposed || m_deletingReviews.contains(reviewId))
        return;
    const qsizetype before = m_reviews.size();
    m_reviews.removeIf([&](const ParseReviewPtr &entry) { return entry->objectId() == reviewId; });
    const bool selected = m_selectedReview && m_selectedReview->objectId() == reviewId;
    if (selected) {
        _clearSelection();
        _unsubscribeAll();
    }
    if (selected || m_reviews.size() != before)
        notifyListeners();
}

QCoro::Task<> ReviewViewModel::_addToList(QString reviewId)
{
    // The user's access to a review they were just added to follows their row by a moment,
    // and the server may keep the roles it read just before for a few seconds (5 s): the
    // pauses together outlast that.
    constexpr int attempts = 6;
    constexpr std::chrono::milliseconds firstPause{250};
    if (m_addingToList.contains(reviewId))
        co_return;
    m_addingToList.insert(reviewId);
    const auto self = guard(this);
    ParseReviewPtr review;
    for (int attempt = 0; attempt < attempts && !review && !m_disposed; ++attempt) {
        if (attempt > 0) {
            co_await QCoro::sleepFor(firstPause * (1 << (attempt - 1)));
            if (!self)
                co_return;
        }
        review = co_await m_parse.getReviewWithRepository(reviewId);
        if (!self)
            co_return;
    }
    m_addingToList.remove(reviewId);
    if (!review || m_disposed)
        co_return;
    // The repository's row may be new since the list was loaded.
    if (m_listRepositoryId.isEmpty()) {
        const ParseRepositoryPtr row =
            co_await m_parse.findRepositoryByUrl(ParseService::sanitizeUrl(m_repository.url));
        if (!self || !row || m_disposed)
            co_return;
        _subscribeToListReviews(row->objectId());
    }
    if (pointerId(*review, QStringLiteral("repo")) != m_listRepositoryId)
        co_return;
    const bool listed = std::any_of(m_reviews.cbegin(), m_reviews.cend(),
                                    [&](const ParseReviewPtr &entry) { return entry->objectId() == reviewId; });
    if (listed)
        co_return;
    // Newest first, as the list loads.
    const QDateTime created = review->createdAt().value_or(QDateTime());
    const auto at = std::find_if(m_reviews.begin(), m_reviews.end(), [&](const ParseReviewPtr &entry) {
        return entry->createdAt().value_or(QDateTime()) < created;
    });
    m_reviews.insert(at, review);
    notifyListeners();
}

QCoro::Task<> ReviewViewModel::_refreshList()
{
    if (m_disposed)
        co_return;
    const auto self = guard(this);
    const BackendFailureWatch watch(m_parse);
    const ParseRepositoryPtr row = co_await m_parse.findRepositoryByUrl(ParseService::sanitizeUrl(m_repository.url));
    if (!self || !row || m_disposed)
        co_return;
    _subscribeToListReviews(row->objectId());
    const QList<ParseReviewPtr> loaded = co_await m_parse.getReviewsForRepository(row);
    // A load under way sets the list itself.
    if (!self || m_disposed || m_isLoadingReviews || watch.errorText())
        co_return;
    QList<ParseReviewPtr> merged;
    bool selectedListed = false;
    for (const ParseReviewPtr &review : loaded) {
        // The detail panel's review stays the list's entry; its own subscription keeps it current.
        const bool selected = m_selectedReview && m_selectedReview->objectId() == review->objectId();
        selectedListed = selectedListed || selected;
        merged.append(selected ? m_selectedReview : review);
    }
    m_reviews = merged;
    if (m_selectedReview && !selectedListed) {
        _removeFromList(m_selectedReview->objectId());
        co_return;
    }
    notifyListeners();
}

template <typename Row>
void ReviewViewModel::_applyRowEvent(const parse::ObjectPtr &object, QList<std::shared_ptr<Row>> &rows,
                                     SerialReload &reload, bool removed,
                                     const std::function<void(Row &, const Row &)> &update)
{
    auto fresh = std::dynamic_pointer_cast<Row>(object);
    if (!fresh || !_belongsToSelection(*fresh))
        return;
    // A read of the rows under way may have been answered before this change was saved: its
    // rows would put the old values back, so the rows are read once more after it.
    if (reload.running)
        reload.again = true;
    if (removed) {
        const auto before = rows.size();
        rows.removeIf([&](const auto &row) { return row->objectId() == fresh->objectId(); });
        if (rows.size() != before)
            _notifyLive();
        return;
    }
    for (auto &row : rows) {
        if (row->objectId() == fresh->objectId()) {
            update(*row, *fresh);
            _notifyLive();
            return;
        }
    }
}

void ReviewViewModel::_onCommitCreated(const QString &commitId)
{
    const bool held = std::any_of(m_reviewCommits.cbegin(), m_reviewCommits.cend(),
                                  [&](const auto &commit) { return commit->objectId() == commitId; });
    if (held)
        return;
    if (m_commitWork > 0) {
        m_commitEvents.insert(commitId);
        return;
    }
    startDetached(_reloadSelectedReview(), QStringLiteral("Failed to reload the review"), m_log);
}

void ReviewViewModel::_settleCommitEvents()
{
    if (m_commitWork > 0 || m_commitEvents.isEmpty())
        return;
    QSet<QString> missing = std::exchange(m_commitEvents, {});
    for (const auto &commit : std::as_const(m_reviewCommits))
        missing.remove(commit->objectId());
    if (!missing.isEmpty() && m_selectedReview && !m_disposed)
        startDetached(_reloadSelectedReview(), QStringLiteral("Failed to reload the review"), m_log);
}

void ReviewViewModel::_notifyLive()
{
    if (m_liveNotify.isActive()) {
        m_liveNotifyPending = true;
        return;
    }
    notifyListeners();
    m_liveNotify.start();
}

void ReviewViewModel::onLiveReconnected()
{
    if (m_selectedReview && !m_disposed)
        startDetached(_reloadSelectedReview(), QStringLiteral("Failed to reload the review"), m_log);
}

QCoro::Task<> ReviewViewModel::_reloadSelectedReview()
{
    if (m_reviewReload.running) {
        m_reviewReload.again = true;
        co_return;
    }
    m_reviewReload.running = true;
    const auto self = guard(this);
    do {
        m_reviewReload.again = false;
        const ParseReviewPtr review = m_selectedReview;
        if (!review || m_disposed)
            break;
        const Place keep{m_selectedCell ? m_selectedCell->commitSha : QString(),
                         m_selectedCell ? m_selectedCell->file.filename : QString(), m_selectedTabIndex};
        co_await _loadReview(review, keep);
        if (!self)
            co_return;
    } while (m_reviewReload.again);
    m_reviewReload.running = false;
}

template <typename Row>
QCoro::Task<> ReviewViewModel::_reloadRows(SerialReload &slot, QList<std::shared_ptr<Row>> ReviewViewModel::*rows,
                                           std::function<QCoro::Task<QList<std::shared_ptr<Row>>>(ParseReviewPtr)> read)
{
    if (slot.running) {
        slot.again = true;
        co_return;
    }
    slot.running = true;
    const auto self = guard(this);
    do {
        slot.again = false;
        const ParseReviewPtr review = m_selectedReview;
        if (!review || m_disposed)
            break;
        const quint64 generation = m_generation;
        const QList<std::shared_ptr<Row>> loaded = co_await read(review);
        if (!self)
            co_return;
        // A change that came while this read was under way may be missing from it: the rows
        // are read again instead of shown without it.
        if (slot.again)
            continue;
        if (_isCurrent(generation, review)) {
            this->*rows = loaded;
            notifyListeners();
        }
    } while (slot.again);
    slot.running = false;
}

QCoro::Task<> ReviewViewModel::_reloadUsers()
{
    const std::function<QCoro::Task<QList<ParseReviewUserPtr>>(ParseReviewPtr)> read =
        [this](ParseReviewPtr review) { return m_parse.getReviewUsers(review); };
    co_await _reloadRows<ParseReviewUser>(m_usersReload, &ReviewViewModel::m_reviewUsers, read);
}

QCoro::Task<> ReviewViewModel::_reloadAgents()
{
    const std::function<QCoro::Task<QList<ParseReviewAgentPtr>>(ParseReviewPtr)> read =
        [this](ParseReviewPtr review) { return m_parse.getReviewAgents(review); };
    co_await _reloadRows<ParseReviewAgent>(m_agentsReload, &ReviewViewModel::m_reviewAgents, read);
}

QCoro::Task<> ReviewViewModel::_reloadAnnotations()
{
    const std::function<QCoro::Task<QList<ParseReviewAnnotationPtr>>(ParseReviewPtr)> read =
        [this](ParseReviewPtr review) { return m_parse.getReviewAnnotations(review); };
    co_await _reloadRows<ParseReviewAnnotation>(m_annotationsReload, &ReviewViewModel::m_annotations, read);
}

// --- workflow --------------------------------------------------------------------------------

ParseReviewUserPtr ReviewViewModel::_ownRow() const
{
    return currentReviewUser();
}

QString ReviewViewModel::_currentUserDisplayName() const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    return me ? me->nameForDisplay(Someone) : Someone;
}

QString ReviewViewModel::_message(const ParseReview &review, const QString &verbPhrase) const
{
    const QString title = review.title();
    return _currentUserDisplayName() + u' ' + verbPhrase + QStringLiteral(" \"") + title + u'"';
}

KorvalenUserPtr ReviewViewModel::_getAuthorUser() const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    for (const auto &row : m_reviewUsers) {
        const KorvalenUserPtr user = row->user();
        if (roleOf(*row) != ReviewUserRole::author || !user)
            continue;
        if (me && user->objectId() == me->objectId())
            return {};
        return user;
    }
    return {};
}

QList<KorvalenUserPtr> ReviewViewModel::_getReviewerUsers() const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    QList<KorvalenUserPtr> users;
    for (const auto &row : m_reviewUsers) {
        const auto role = roleOf(*row);
        const KorvalenUserPtr user = row->user();
        if ((role != ReviewUserRole::reviewer && role != ReviewUserRole::owner) || !user)
            continue;
        if (me && user->objectId() == me->objectId())
            continue;
        users.append(user);
    }
    return users;
}

QCoro::Task<> ReviewViewModel::_notifyAuthor(ParseReviewPtr review, QString message, NotificationType type)
{
    // The participants are those of the selected review: none when the selection moved on.
    if (!review || !m_selectedReview || m_selectedReview->objectId() != review->objectId())
        co_return;
    const KorvalenUserPtr author = _getAuthorUser();
    if (!review || !author)
        co_return;
    co_await m_notifications.createNotification(message, review, author, type);
}

QCoro::Task<> ReviewViewModel::_notifyReviewers(ParseReviewPtr review, QString message, NotificationType type)
{
    // The participants are those of the selected review: none when the selection moved on.
    if (!review || !m_selectedReview || m_selectedReview->objectId() != review->objectId())
        co_return;
    if (!review)
        co_return;
    const QList<KorvalenUserPtr> users = _getReviewerUsers();
    co_await m_notifications.notifyUsers(message, review, type, users);
}

QCoro::Task<> ReviewViewModel::_notifyAuthorAndReviewers(ParseReviewPtr review, QString message, NotificationType type)
{
    // The participants are those of the selected review: none when the selection moved on.
    if (!review || !m_selectedReview || m_selectedReview->objectId() != review->objectId())
        co_return;
    if (!review)
        co_return;
    QList<KorvalenUserPtr> users;
    if (const KorvalenUserPtr author = _getAuthorUser())
        users.append(author);
    users.append(_getReviewerUsers());
    co_await m_notifications.notifyUsers(message, review, type, users);
}

void ReviewViewModel::_track(const QString &event, QJsonObject extra)
{
    m_analytics.track(event, extra);
}

void ReviewViewModel::_refused(const QString &what)
{
    m_actionError = what;
    notifyListeners();
}

// After a refusal the rows may be out of date (another participant moved the review on):
// show what the backend has.
QCoro::Task<> ReviewViewModel::_showBackendState(ParseReviewPtr review)
{
    parse::ParseClient *client = m_parse.client();
    if (!client || !review)
        co_return;
    const auto self = guard(this);
    const quint64 generation = m_generation;
    const QStringList includes{QStringLiteral("user")};
    const parse::ObjectPtr object = review;
    const auto fetched = co_await client->fetch(object, includes);
    if (!self || !_isCurrent(generation, review))
        co_return;
    if (!fetched.ok())
        m_log.warning(QStringLiteral("Failed to read the review again: ") + fetched.error().message);
    const QList<ParseReviewUserPtr> users = co_await m_parse.getReviewUsers(review);
    if (!self || !_isCurrent(generation, review))
        co_return;
    if (!users.isEmpty())
        m_reviewUsers = users;
    notifyListeners();
}

// The author's and owner's transitions: the backend call, then (only when it changed the
// review) the usage event, the step of the user's own row, the notification and the
// operation's own steps, in the order given by the operation.
QCoro::Task<bool> ReviewViewModel::_runOwnerOperation(OwnerOperation operation)
{
    const ParseReviewPtr review = m_selectedReview;
    if (!review)
        co_return false;
    m_actionError.reset();
    if (!canManageReview()) {
        _refused(QStringLiteral("Only the review's author or owner can %1.").arg(operation.what));
        co_return false;
    }
    const auto self = guard(this);
    const bool changed = co_await operation.call(review);
    if (!self)
        co_return changed;
    if (!changed) {
        _refused(QStringLiteral("Could not %1: it is not allowed now or the backend refused it.").arg(operation.what));
        co_await _showBackendState(review);
        co_return false;
    }
    if (operation.beforeEvent) {
        co_await operation.beforeEvent(review);
        if (!self)
            co_return true;
    }
    _track(operation.event, {{ReviewIdKey, review->objectId()}});
    const ParseReviewUserPtr own = _ownRow();
    if (operation.ownRowStep && own) {
        // The review's own transition stands whatever happens to the user's row.
        try {
            co_await operation.ownRowStep(own);
        } catch (const std::exception &error) {
            m_log.warning(QStringLiteral("Failed to move the own row: ") + errorText(error));
        }
        if (!self)
            co_return true;
    }
    if (operation.beforeNotice) {
        co_await operation.beforeNotice(review);
        if (!self)
            co_return true;
    }
    const QString message = _message(*review, operation.verbPhrase);
    switch (operation.recipients) {
    case Recipients::author:
        co_await _notifyAuthor(review, message, operation.type);
        break;
    case Recipients::reviewers:
        co_await _notifyReviewers(review, message, operation.type);
        break;
    case Recipients::authorAndReviewers:
        co_await _notifyAuthorAndReviewers(review, message, operation.type);
        break;
    }
    if (!self)
        co_return true;
    if (operation.afterNotice) {
        co_await operation.afterNotice(review);
        if (!self)
            co_return true;
    }
    notifyListeners();
    co_return true;
}

QCoro::Task<bool> ReviewViewModel::startReview()
{
    OwnerOperation operation{QStringLiteral("start the review"), QStringLiteral("Review Started"),
                             QStringLiteral("started review"), NotificationType::reviewStarted, Recipients::reviewers};
    operation.call = [this](ParseReviewPtr review) { return m_parse.startReview(review); };
    operation.ownRowStep = [this](ParseReviewUserPtr row) { return m_parse.startReviewing(row); };
    const bool changed = co_await _runOwnerOperation(std::move(operation));
    co_return changed;
}

QCoro::Task<bool> ReviewViewModel::requestRework()
{
    OwnerOperation operation{QStringLiteral("request rework"), QStringLiteral("Rework Requested"),
                             QStringLiteral("requested rework on"), NotificationType::reworkRequested,
                             Recipients::author};
    operation.call = [this](ParseReviewPtr review) { return m_parse.requestRework(review); };
    operation.ownRowStep = [this](ParseReviewUserPtr row) { return m_parse.requestChangesAsReviewer(row); };
    const bool changed = co_await _runOwnerOperation(std::move(operation));
    co_return changed;
}

QCoro::Task<bool> ReviewViewModel::submitRework()
{
    OwnerOperation operation{QStringLiteral("submit the rework"), QStringLiteral("Rework Submitted"),
                             QStringLiteral("submitted rework on"), NotificationType::reworkSubmitted,
                             Recipients::reviewers};
    operation.call = [this](ParseReviewPtr review) { return m_parse.submitRework(review); };
    // Reviewers, owners and agent runs went back to pending.
    operation.beforeNotice = [this](ParseReviewPtr review) -> QCoro::Task<> {
        const auto self = guard(this);
        const quint64 generation = m_generation;
        const QList<ParseReviewUserPtr> users = co_await m_parse.getReviewUsers(review);
        if (!self || !_isCurrent(generation, review))
            co_return;
        m_reviewUsers = users;
        const QList<ParseReviewAgentPtr> agents = co_await m_parse.getReviewAgents(review);
        if (!self || !_isCurrent(generation, review))
            co_return;
        m_reviewAgents = agents;
    };
    const bool changed = co_await _runOwnerOperation(std::move(operation));
    co_return changed;
}

QCoro::Task<bool> ReviewViewModel::approveReview()
{
    OwnerOperation operation{QStringLiteral("approve the review"), QStringLiteral("Review Approved"),
                             QStringLiteral("approved review"), NotificationType::reviewApproved,
                             Recipients::authorAndReviewers};
    operation.call = [this](ParseReviewPtr review) { return m_parse.approveReview(review); };
    operation.ownRowStep = [this](ParseReviewUserPtr row) { return m_parse.approveAsReviewer(row); };
    operation.afterNotice = [this](ParseReviewPtr review) -> QCoro::Task<> {
        if (review->isTutorial() && m_tutorial)
            co_await m_tutorial->onUserApproved(review);
    };
    const bool changed = co_await _runOwnerOperation(std::move(operation));
    co_return changed;
}

QCoro::Task<bool> ReviewViewModel::abandonReview()
{
    OwnerOperation operation{QStringLiteral("abandon the review"), QStringLiteral("Review Abandoned"),
                             QStringLiteral("abandoned review"), NotificationType::reviewAbandoned,
                             Recipients::reviewers};
    operation.call = [this](ParseReviewPtr review) { return m_parse.abandonReview(review); };
    operation.beforeEvent = [this](ParseReviewPtr review) -> QCoro::Task<> {
        if (review->stagedTreeHash() && m_stagedFiles)
            co_await m_stagedFiles->deleteStagedFiles(review->objectId());
    };
    const bool changed = co_await _runOwnerOperation(std::move(operation));
    co_return changed;
}

QCoro::Task<bool> ReviewViewModel::startReviewingAsReviewer()
{
    const ParseReviewUserPtr own = currentReviewUser();
    if (!own)
        co_return false;
    m_actionError.reset();
    const auto self = guard(this);
    const ParseReviewPtr review = m_selectedReview;
    const bool changed = co_await m_parse.startReviewing(own);
    if (!self)
        co_return changed;
    if (!changed) {
        _refused(QStringLiteral("Could not start reviewing: it is not allowed now or the backend refused it."));
        co_await _showBackendState(review);
        co_return false;
    }
    if (review && review->isTutorial() && m_tutorial)
        m_tutorial->onUserStartedReviewing();
    notifyListeners();
    co_return true;
}

QCoro::Task<bool> ReviewViewModel::approveAsReviewer(int rating)
{
    const ParseReviewUserPtr own = currentReviewUser();
    if (!own)
        co_return false;
    m_actionError.reset();
    const auto self = guard(this);
    const ParseReviewPtr review = m_selectedReview;
    const std::optional<qint64> given = rating;
    const bool changed = co_await m_parse.approveAsReviewer(own, given, review);
    if (!self)
        co_return changed;
    if (!changed) {
        _refused(QStringLiteral("Could not approve: it is not allowed now or the backend refused it."));
        co_await _showBackendState(review);
        co_return false;
    }
    if (review) {
        const QString message = _message(*review, QStringLiteral("approved"));
        co_await _notifyAuthor(review, message, NotificationType::reviewerStatusChanged);
        if (!self)
            co_return true;
        if (review->isTutorial() && m_tutorial)
            co_await m_tutorial->onUserApproved(review);
        if (!self)
            co_return true;
    }
    co_await loadReviews();
    co_return true;
}

QCoro::Task<bool> ReviewViewModel::requestChangesAsReviewer()
{
    const ParseReviewUserPtr own = currentReviewUser();
    const ParseReviewPtr review = m_selectedReview;
    if (!own || !review)
        co_return false;
    m_actionError.reset();
    const auto self = guard(this);
    const quint64 generation = m_generation;
    const bool changed = co_await m_parse.requestChangesAndRework(own, review);
    if (!self)
        co_return changed;
    if (!changed) {
        _refused(QStringLiteral("Could not request changes: it is not allowed now or the backend refused it."));
        co_await _showBackendState(review);
        co_return false;
    }
    const QString message = _message(*review, QStringLiteral("requested changes on"));
    co_await _notifyAuthor(review, message, NotificationType::reworkRequested);
    if (!self)
        co_return true;
    if (review->isTutorial() && m_tutorial) {
        co_await m_tutorial->onUserRequestedChanges(review);
        if (!self || !_isCurrent(generation, review))
            co_return true;
        const QList<ParseReviewUserPtr> users = co_await m_parse.getReviewUsers(review);
        if (!self || !_isCurrent(generation, review))
            co_return true;
        m_reviewUsers = users;
        const QList<ParseReviewCommitPtr> commits = co_await m_parse.getReviewCommits(review);
        if (!self || !_isCurrent(generation, review))
            co_return true;
        m_reviewCommits = commits;
        for (const auto &commit : commits) {
            const QString hash = commit->hash();
            if (m_commitFilesByHash.contains(hash))
                continue;
            QList<CommitFile> files;
            try {
                files = co_await m_git.getCommitFiles(m_account, m_repository, hash);
            } catch (const std::exception &error) {
                m_log.warning(QStringLiteral("Failed to load the files of %1: %2").arg(hash, errorText(error)));
            }
            if (!self || !_isCurrent(generation, review))
                co_return true;
            _setCommitFiles(hash, files);
        }
        _rebuildMatrix();
    }
    notifyListeners();
    co_return true;
}

QCoro::Task<> ReviewViewModel::deleteReview(ParseReviewPtr review)
{
    if (!review)
        co_return;
    m_deleteReviewError.reset();
    notifyListeners();
    if (!isOwnReview(review)) {
        m_deleteReviewError = QStringLiteral("Only the review's creator can delete it.");
        notifyListeners();
        co_return;
    }
    const auto self = guard(this);
    // Its rows go first and come back as live events: the outcome of the delete decides.
    m_deletingReviews.insert(review->objectId());
    try {
        bool deleted = false;
        try {
            deleted = co_await m_parse.deleteReview(review);
        } catch (...) {
            if (self)
                m_deletingReviews.remove(review->objectId());
            throw;
        }
        if (!self)
            co_return;
        m_deletingReviews.remove(review->objectId());
        if (!deleted) {
            m_deleteReviewError = QStringLiteral("The backend refused to delete the review.");
            // Rows deleted before the refusal stay deleted: show what is left.
            if (m_selectedReview && m_selectedReview->objectId() == review->objectId()) {
                notifyListeners();
                co_await _reloadSelectedReview();
                if (!self)
                    co_return;
            }
        } else {
            if (review->stagedTreeHash() && m_stagedFiles) {
                co_await m_stagedFiles->deleteStagedFiles(review->objectId());
                if (!self)
                    co_return;
            }
            const QString id = review->objectId();
            m_reviews.removeIf([&](const auto &entry) { return entry->objectId() == id; });
            if (m_selectedReview && m_selectedReview->objectId() == id) {
                _clearSelection();
                _unsubscribeAll();
            }
        }
    } catch (...) {
        if (!self)
            co_return;
        m_deleteReviewError = errorText(std::current_exception());
    }
    notifyListeners();
}

void ReviewViewModel::clearDeleteReviewError()
{
    m_deleteReviewError.reset();
    notifyListeners();
}

void ReviewViewModel::clearActionError()
{
    m_actionError.reset();
    notifyListeners();
}

// --- annotations -----------------------------------------------------------------------------

QCoro::Task<bool> ReviewViewModel::postAnnotation(QString body)
{
    const ParseReviewPtr review = m_selectedReview;
    if (!review || isBlank(body))
        co_return false;
    if (!canAddAnnotation()) {
        m_annotationError = QStringLiteral("You cannot comment on this review now.");
        notifyListeners();
        co_return false;
    }
    m_isPostingAnnotation = true;
    m_annotationError.reset();
    notifyListeners();
    const auto self = guard(this);
    const quint64 generation = m_generation;
    bool posted = false;
    try {
        const QString text = body.trimmed();
        const AnnotationType type = AnnotationType::comment;
        const ParseService::AnnotationPlace general;
        const ParseReviewAnnotationPtr row = co_await m_parse.createReviewAnnotation(text, review, type, general);
        if (!self)
            co_return false;
        if (row) {
            posted = true;
            if (_isCurrent(generation, review))
                placeByCreation(m_annotations, row);
            m_annotationsReload.again = m_annotationsReload.again || m_annotationsReload.running;
            _track(QStringLiteral("Annotation Posted"), {{ReviewIdKey, review->objectId()}});
        } else {
            m_annotationError = CommentNotSaved;
        }
    } catch (...) {
        if (!self)
            co_return false;
        m_annotationError = errorText(std::current_exception());
    }
    m_isPostingAnnotation = false;
    notifyListeners();
    if (posted)
        Q_EMIT commentPosted();
    co_return posted;
}

QCoro::Task<bool> ReviewViewModel::postInlineAnnotation(DiffLine line, QString body, bool isDefect)
{
    m_lineAnnotationError.reset();
    const ParseReviewPtr review = m_selectedReview;
    if (!review || !m_selectedCell || isBlank(body) || !canAddAnnotation())
        co_return false;
    const MatrixCell cell = *m_selectedCell;
    const qint64 lineNumber = line.position();
    const auto self = guard(this);
    const quint64 generation = m_generation;
    const QString text = body.trimmed();
    const AnnotationType type = isDefect ? AnnotationType::defect : AnnotationType::comment;
    const ParseService::AnnotationPlace place{cell.file.filename, lineNumber, cell.commitSha};
    const ParseReviewAnnotationPtr row = co_await m_parse.createReviewAnnotation(text, review, type, place);
    if (!self)
        co_return false;
    if (!row) {
        m_lineAnnotationError = CommentNotSaved;
        co_return false;
    }
    if (_isCurrent(generation, review))
        placeByCreation(m_annotations, row);
    m_annotationsReload.again = m_annotationsReload.again || m_annotationsReload.running;
    m_showInlineAnnotations = true;
    _track(QStringLiteral("Inline Annotation Posted"),
           {{ReviewIdKey, review->objectId()}, {QStringLiteral("is_defect"), isDefect}});
    if (_isCurrent(generation, review)) {
        const QString message = _message(*review, joinVerb(isDefect));
        co_await _notifyAuthorAndReviewers(review, message, NotificationType::annotationAdded);
        if (!self)
            co_return true;
    }
    if (review->isTutorial() && m_tutorial)
        startDetached(
            m_tutorial->onUserAnnotationPosted(cell.file.filename, cell.commitSha, isDefect, lineNumber, review),
            QStringLiteral("Tutorial step failed"), m_log);
    notifyListeners();
    co_return true;
}

QCoro::Task<bool> ReviewViewModel::postFullContextAnnotation(FullContextLine line, QString body, bool isDefect)
{
    m_lineAnnotationError.reset();
    const ParseReviewPtr review = m_selectedReview;
    if (!review || !m_selectedCell || isBlank(body) || !canAddAnnotation())
        co_return false;
    const MatrixCell cell = *m_selectedCell;
    // Comments of people are placed by diff position; find the diff line of this file line.
    std::optional<qint64> position;
    const DiffLineList lines = diffLines();
    for (const DiffLine &diffLine : lines) {
        if (diffLine.newLineNumber() == line.lineNumber) {
            position = diffLine.position();
            break;
        }
    }
    if (!position) {
        // Told in the whole-file view's comment box, not in the Comments tab's error line.
        m_lineAnnotationError = LineOutsideChange;
        co_return false;
    }
    const auto self = guard(this);
    const quint64 generation = m_generation;
    const QString text = body.trimmed();
    const AnnotationType type = isDefect ? AnnotationType::defect : AnnotationType::comment;
    const ParseService::AnnotationPlace place{cell.file.filename, *position, cell.commitSha};
    const ParseReviewAnnotationPtr row = co_await m_parse.createReviewAnnotation(text, review, type, place);
    if (!self)
        co_return false;
    if (!row) {
        m_lineAnnotationError = CommentNotSaved;
        co_return false;
    }
    if (_isCurrent(generation, review))
        placeByCreation(m_annotations, row);
    m_annotationsReload.again = m_annotationsReload.again || m_annotationsReload.running;
    m_showInlineAnnotations = true;
    if (review->isTutorial() && m_tutorial)
        startDetached(
            m_tutorial->onUserAnnotationPosted(cell.file.filename, cell.commitSha, isDefect, *position, review),
            QStringLiteral("Tutorial step failed"), m_log);
    notifyListeners();
    co_return true;
}

QCoro::Task<> ReviewViewModel::deleteAnnotation(ParseReviewAnnotationPtr annotation)
{
    if (!annotation)
        co_return;
    m_deleteAnnotationError.reset();
    notifyListeners();
    if (!isOwnAnnotation(annotation)) {
        m_deleteAnnotationError = QStringLiteral("Only its author can delete a comment.");
        notifyListeners();
        co_return;
    }
    const auto self = guard(this);
    try {
        const parse::ObjectPtr object = annotation;
        const bool deleted = co_await m_parse.deleteUserRepository(object);
        if (!self)
            co_return;
        if (deleted) {
            const QString id = annotation->objectId();
            m_annotations.removeIf([&](const auto &entry) { return entry->objectId() == id; });
        } else {
            m_deleteAnnotationError = QStringLiteral("The backend refused to delete the comment.");
            // It may be gone already (deleted elsewhere): show what the backend has.
            co_await _reloadAnnotations();
            if (!self)
                co_return;
        }
    } catch (...) {
        if (!self)
            co_return;
        m_deleteAnnotationError = errorText(std::current_exception());
    }
    notifyListeners();
}

void ReviewViewModel::clearDeleteError()
{
    m_deleteAnnotationError.reset();
    notifyListeners();
}

bool ReviewViewModel::isOwnAnnotation(const ParseReviewAnnotationPtr &annotation) const
{
    const KorvalenUserPtr me = m_parse.currentUser();
    if (!me || !annotation)
        return false;
    const QString author = pointerId(*annotation, QStringLiteral("user"));
    return !author.isEmpty() && author == me->objectId();
}

Comment ReviewViewModel::toComment(const ParseReviewAnnotation &annotation)
{
    Comment comment;
    comment.body = annotation.body();
    comment.createdAt = annotation.createdAt();
    comment.path = annotation.filePath();
    comment.isDefect = readEnum<AnnotationType>([&] { return annotation.type(); }) == AnnotationType::defect;
    const qint64 lineNumber = annotation.lineNumber();
    if (const ParseAgentPtr agent = annotation.agent()) {
        comment.author = agent->name();
        comment.authorName = agent->name();
        if (const auto url = agent->avatarUrl())
            comment.avatarUrl = url->toString();
        if (lineNumber >= 1)
            comment.line = lineNumber;
        return comment;
    }
    const KorvalenUserPtr user = annotation.user();
    const QString username = user ? user->username().value_or(QString()) : QString();
    comment.author = username.isEmpty() ? QStringLiteral("Unknown") : username;
    if (user) {
        if (const auto name = user->getString(QStringLiteral("displayName")))
            comment.authorName = *name;
        if (const auto url = user->avatarUrl())
            comment.avatarUrl = url->toString();
    }
    if (lineNumber >= 1)
        comment.position = lineNumber - 1;
    return comment;
}

QList<Comment> ReviewViewModel::inlineCommentsForCurrentCell() const
{
    QList<Comment> comments;
    if (!m_selectedCell)
        return comments;
    // A person's comment is stored by its diff position, which the whole-file view does not
    // read: it gets the new-file number of that diff line too, so it shows there on the same
    // line. One on a removed line has no place in the whole file.
    std::optional<QHash<qint64, int>> newLineByPosition;
    for (const auto &annotation : m_annotations) {
        if (annotation->hash() != m_selectedCell->commitSha || annotation->filePath() != m_selectedCell->file.filename)
            continue;
        Comment comment = toComment(*annotation);
        if (comment.position && !comment.line) {
            if (!newLineByPosition) {
                newLineByPosition.emplace();
                for (const DiffLine &line : diffLines()) {
                    if (const std::optional<int> number = line.newLineNumber())
                        newLineByPosition->insert(line.position(), *number);
                }
            }
            const auto found = newLineByPosition->constFind(*comment.position + 1);
            if (found != newLineByPosition->constEnd())
                comment.line = *found;
        }
        comments.append(std::move(comment));
    }
    return comments;
}

int ReviewViewModel::getCommentCount(const QString &commitHash, const QString &path) const
{
    int count = 0;
    for (const auto &annotation : m_annotations) {
        const bool comment = readEnum<AnnotationType>([&] { return annotation->type(); }) == AnnotationType::comment;
        if (comment && annotation->hash() == commitHash && annotation->filePath() == path
            && !annotation->filePath().isEmpty() && annotation->lineNumber() > 0)
            ++count;
    }
    return count;
}

int ReviewViewModel::getDefectCount(const QString &commitHash, const QString &path) const
{
    int count = 0;
    for (const auto &annotation : m_annotations) {
        const bool defect = readEnum<AnnotationType>([&] { return annotation->type(); }) == AnnotationType::defect;
        if (defect && annotation->hash() == commitHash && annotation->filePath() == path)
            ++count;
    }
    return count;
}

bool ReviewViewModel::canAddAnnotation() const
{
    if (!m_selectedReview)
        return false;
    const auto role = currentUserRole();
    const auto state = stateOf(*m_selectedReview);
    if (!role || !state || *state == ReviewState::approved || *state == ReviewState::abandoned)
        return false;
    switch (*role) {
    case ReviewUserRole::author:
    case ReviewUserRole::owner:
        return true;
    case ReviewUserRole::reviewer:
        return *state != ReviewState::draft;
    case ReviewUserRole::observer:
        return false;
    }
    return false;
}

bool ReviewViewModel::canAddCommits() const
{
    return m_selectedReview && currentUserRole() == ReviewUserRole::author
           && stateOf(*m_selectedReview) == ReviewState::reworking;
}

void ReviewViewModel::toggleInlineAnnotations()
{
    m_showInlineAnnotations = !m_showInlineAnnotations;
    notifyListeners();
}

QCoro::Task<> ReviewViewModel::setViewMode(DiffViewMode mode)
{
    if (mode == m_viewMode)
        co_return;
    m_viewMode = mode;
    notifyListeners();
    if (mode == DiffViewMode::fullContext && !fullFileContent())
        co_await _fetchFullFileContent();
}

DiffLineList ReviewViewModel::diffLines() const
{
    if (!m_selectedCell || !m_selectedCell->file.patch)
        return {};
    return parsePatch(m_selectedCell->file.patch);
}

QSet<int> ReviewViewModel::additionLineNumbers() const
{
    return ::additionLineNumbers(diffLines());
}

bool ReviewViewModel::canShowFullContext() const
{
    // The staged column's files exist only in the local clone; the host would serve another
    // version of the file.
    return m_selectedCell && !m_selectedCell->commitSha.isEmpty() && m_selectedCell->file.status != "removed"_L1;
}

std::optional<QString> ReviewViewModel::_fullFileRef() const
{
    if (!m_selectedCell || m_selectedCell->commitSha.isEmpty())
        return std::nullopt;
    // A pull request's file list is the whole pull request's change, so every column shows
    // the file as of the pull request's head: its latest commit.
    if (m_selectedReview && m_selectedReview->pullNumber() && !m_reviewCommits.isEmpty())
        return m_reviewCommits.last()->hash();
    return m_selectedCell->commitSha;
}

std::optional<QString> ReviewViewModel::_fullFileKey() const
{
    const auto ref = _fullFileRef();
    if (!ref)
        return std::nullopt;
    return *ref + u':' + m_selectedCell->file.filename;
}

std::optional<QString> ReviewViewModel::fullFileContent() const
{
    const auto key = _fullFileKey();
    if (!key)
        return std::nullopt;
    return m_fullFileContentCache.value(*key);
}

QList<FullContextLine> ReviewViewModel::fullContextLines() const
{
    const DiffLineList lines = diffLines();
    return buildFullContextLines(fullFileContent(), ::additionLineNumbers(lines), newFileLineNumbers(lines));
}

void ReviewViewModel::_cacheFullFile(const QString &key, std::optional<QString> content)
{
    if (!m_fullFileContentCache.contains(key))
        m_fullFileOrder.append(key);
    m_fullFileContentCache.insert(key, std::move(content));
    while (m_fullFileOrder.size() > kFullFileCacheLimit)
        m_fullFileContentCache.remove(m_fullFileOrder.takeFirst());
}

QCoro::Task<> ReviewViewModel::_fetchFullFileContent()
{
    if (!m_selectedCell || !m_account || m_disposed)
        co_return;
    const auto ref = _fullFileRef();
    const auto key = _fullFileKey();
    if (!ref || !key || m_fullFileContentCache.contains(*key) || m_loadingFullFiles.contains(*key))
        co_return;
    const QString path = m_selectedCell->file.filename;
    m_loadingFullFiles.insert(*key);
    notifyListeners();
    const auto self = guard(this);
    try {
        const std::optional<QString> content = co_await m_git.getFileContent(m_account, m_repository, path, *ref);
        if (!self)
            co_return;
        _cacheFullFile(*key, content);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_log.warning(QStringLiteral("Failed to load %1: %2").arg(path, errorText(error)));
    }
    m_loadingFullFiles.remove(*key);
    notifyListeners();
}

// --- agents ----------------------------------------------------------------------------------

QCoro::Task<> ReviewViewModel::runAgents()
{
    const ParseReviewPtr review = m_selectedReview;
    if (!review || !m_account || m_isRunningAgents)
        co_return;
    if (!canManageReview()) {
        m_agentRunError = QStringLiteral("Only the review's author or owner can run its agents.");
        notifyListeners();
        co_return;
    }
    m_isRunningAgents = true;
    m_agentRunError.reset();
    m_localAgentRunIds.clear();
    for (const ParseReviewAgentPtr &run : std::as_const(m_reviewAgents))
        if (run->status() == AgentStatus::pending)
            m_localAgentRunIds.insert(run->objectId());
    notifyListeners();
    _track(QStringLiteral("Agent Run Started"), {{ReviewIdKey, review->objectId()}});
    const auto self = guard(this);
    const quint64 generation = m_generation;
    try {
        AgentService::FilesByCommit files;
        for (auto it = m_commitFilesByHash.cbegin(); it != m_commitFilesByHash.cend(); ++it)
            files.insert(it.key(), it.value());
        const QList<ParseReviewCommitPtr> commits = m_reviewCommits;
        const QList<ParseReviewAgentPtr> agents = m_reviewAgents;
        co_await m_agents.runAllAgents(m_account, files, commits, m_repository, review, agents);
        if (!self)
            co_return;
        const QList<ParseReviewAnnotationPtr> annotations = co_await m_parse.getReviewAnnotations(review);
        if (!self)
            co_return;
        if (_isCurrent(generation, review))
            m_annotations = annotations;
        const QList<ParseReviewAgentPtr> runs = co_await m_parse.getReviewAgents(review);
        if (!self)
            co_return;
        if (_isCurrent(generation, review))
            m_reviewAgents = runs;
        _track(QStringLiteral("Agent Run Completed"), {{ReviewIdKey, review->objectId()}});
        co_await loadReviews();
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        m_agentRunError = errorText(std::current_exception());
    }
    m_isRunningAgents = false;
    m_localAgentRunIds.clear();
    notifyListeners();
}

bool ReviewViewModel::isAgentRunExecutingHere(const ParseReviewAgentPtr &reviewAgent) const
{
    return reviewAgent && m_isRunningAgents && reviewAgent->status() == AgentStatus::running
           && m_localAgentRunIds.contains(reviewAgent->objectId());
}

AgentStatus ReviewViewModel::agentStatus(const ParseReviewAgentPtr &reviewAgent) const
{
    if (!reviewAgent)
        return AgentStatus::pending;
    return isAgentRunExecutingHere(reviewAgent) ? reviewAgent->status() : m_agents.runStatus(*reviewAgent);
}

bool ReviewViewModel::canRestartAgent(const ParseReviewAgentPtr &reviewAgent) const
{
    if (!reviewAgent || !(isAuthor() || isOwner()))
        return false;
    const AgentStatus status = agentStatus(reviewAgent);
    if (status != AgentStatus::running && status != AgentStatus::failed)
        return false;
    return !isAgentRunExecutingHere(reviewAgent);
}

std::optional<int> ReviewViewModel::annotationFileLine(const ParseReviewAnnotationPtr &annotation) const
{
    if (!annotation || annotation->lineNumber() < 1)
        return std::nullopt;
    if (annotation->agent())
        return int(annotation->lineNumber());
    const QString key = annotation->hash() + QLatin1Char('\n') + annotation->filePath();
    auto cached = m_fileLineByPosition.constFind(key);
    if (cached == m_fileLineByPosition.constEnd()) {
        QHash<int, int> lines;
        if (const CommitFile *file = getFileForCommit(annotation->hash(), annotation->filePath())) {
            for (const DiffLine &line : parsePatch(file->patch)) {
                const std::optional<int> number = line.newLineNumber() ? line.newLineNumber() : line.oldLineNumber();
                if (number)
                    lines.insert(line.position(), *number);
            }
        }
        cached = m_fileLineByPosition.insert(key, lines);
    }
    const auto line = cached->constFind(int(annotation->lineNumber()));
    if (line == cached->constEnd())
        return std::nullopt;
    return *line;
}

QCoro::Task<std::optional<QString>> ReviewViewModel::restartAgent(ParseReviewAgentPtr reviewAgent)
{
    if (!reviewAgent)
        co_return FailedToRestartAgent;
    const ParseAgentPtr agent = reviewAgent->agent();
    if (agent && !agent->enabled())
        co_return QStringLiteral("Agent \"%1\" has been disabled and cannot be restarted.").arg(agent->name());
    if (!canManageReview())
        co_return FailedToRestartAgent;
    const auto self = guard(this);
    const bool restarted = co_await m_parse.restartAgent(reviewAgent);
    if (!self)
        co_return restarted ? std::nullopt : std::optional<QString>(FailedToRestartAgent);
    if (!restarted)
        co_return FailedToRestartAgent;
    const ParseReviewPtr review = m_selectedReview;
    if (review) {
        const quint64 generation = m_generation;
        const QList<ParseReviewAgentPtr> runs = co_await m_parse.getReviewAgents(review);
        if (!self)
            co_return std::nullopt;
        if (_isCurrent(generation, review)) {
            m_reviewAgents = runs;
            notifyListeners();
        }
    }
    co_return std::nullopt;
}
