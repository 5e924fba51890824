#pragma once

#include "core/models/account.h"
#include "core/models/backend_classes.h"
#include "core/models/comment.h"
#include "core/models/commit.h"
#include "core/models/commit_file.h"
#include "core/models/diff_line_list.h"
#include "core/models/diff_view_mode.h"
#include "core/models/full_context_line.h"
#include "core/models/matrix_cell.h"
#include "core/models/repository.h"
#include "core/utils/commit_file_index.h"
#include "core/utils/logger.h"
#include "core/viewmodels/annotation_list_model.h"
#include "core/viewmodels/base_view_model.h"
#include "core/viewmodels/review_cards.h"
#include "core/viewmodels/whole_file_cache.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class AgentService;
class AnalyticsService;
class GitApiService;
class NotificationService;
class ParseService;
class ReviewTutorialHooks;
class StagedFileStorageService;
namespace parse {
class LiveQueryClient;
class LiveQuerySubscription;
class ParseObject;
} // namespace parse

// The Reviews pane of a repository window: the user's reviews of the repository, the selected
// review with its commits, changed files, matrix, annotations, participants and agent runs,
// kept current over five live subscriptions, and the workflow, annotation and agent actions.
//
// Every change ends with changed(). Loads that a newer selection overtook write nothing: each
// selection has a generation, checked after every await.
class ReviewViewModel : public BaseViewModel {
    Q_OBJECT
public:
    // All but the last two must outlive the view model; those may be null (no tutorial yet,
    // no staged-file storage registered), and every step that needs them is then skipped.
    struct Services {
        ParseService &parse;
        GitApiService &git;
        AgentService &agents;
        NotificationService &notifications;
        AnalyticsService &analytics;
        ReviewTutorialHooks *tutorial = nullptr;
        StagedFileStorageService *stagedFiles = nullptr;
    };

    // Host requests of one review load that may be under way at once.
    static constexpr int kHostRequestsInFlight = 6;
    // Whole files kept; the oldest goes first.
    static constexpr qsizetype kFullFileCacheLimit = 64;

    ReviewViewModel(std::optional<Account> account, Repository repository, Services services,
                    QObject *parent = nullptr);
    ~ReviewViewModel() override;

    // --- state ---------------------------------------------------------------------------
    const std::optional<Account> &account() const { return m_account; }
    const Repository &repository() const { return m_repository; }
    // Newest first.
    const QList<ParseReviewPtr> &reviews() const { return m_reviews; }
    bool isLoadingReviews() const { return m_isLoadingReviews; }
    const std::optional<QString> &reviewsError() const { return m_reviewsError; }
    const ParseReviewPtr &selectedReview() const { return m_selectedReview; }
    // The matrix columns, in display order.
    const QList<ParseReviewCommitPtr> &reviewCommits() const { return m_reviewCommits; }
    // Key "" holds the staged files of a review of local staged changes.
    const QHash<QString, QList<CommitFile>> &commitFilesByHash() const { return m_commitFilesByHash; }
    const QHash<QString, Commit> &commitsByHash() const { return m_commitsByHash; }
    // The matrix rows: each path once, in the block of the first commit that changed it.
    const QStringList &matrixFiles() const { return m_matrixFiles; }
    const std::optional<MatrixCell> &selectedCell() const { return m_selectedCell; }
    bool isLoadingReview() const { return m_isLoadingReview; }
    const std::optional<QString> &reviewError() const { return m_reviewError; }
    // 0 files and commits, 1 comments and defects, 2 reviewers and agents.
    int selectedTabIndex() const { return m_selectedTabIndex; }
    // In creation order.
    const QList<ParseReviewAnnotationPtr> &annotations() const { return m_annotations; }
    // The same annotations as rows, current whenever changed() is emitted.
    AnnotationListModel *annotationRows() const { return m_annotationRows; }
    const QList<ParseReviewUserPtr> &reviewUsers() const { return m_reviewUsers; }
    const QList<ParseReviewAgentPtr> &reviewAgents() const { return m_reviewAgents; }
    // Why the last general comment (the Comments tab's box) was not saved.
    const std::optional<QString> &annotationError() const { return m_annotationError; }
    // Why the last comment on a line of the diff or of the whole file was not saved, for the
    // comment box on that line; the Comments tab does not show it.
    const std::optional<QString> &lineAnnotationError() const { return m_lineAnnotationError; }
    bool isPostingAnnotation() const { return m_isPostingAnnotation; }
    const std::optional<QString> &deleteAnnotationError() const { return m_deleteAnnotationError; }
    bool showInlineAnnotations() const { return m_showInlineAnnotations; }
    DiffViewMode viewMode() const { return m_viewMode; }
    // The whole file of the selected cell is being fetched.
    bool isLoadingFullContent() const;
    bool isRunningAgents() const { return m_isRunningAgents; }
    const std::optional<QString> &agentRunError() const { return m_agentRunError; }
    const std::optional<QString> &deleteReviewError() const { return m_deleteReviewError; }
    // Why the last workflow action did not happen (refused by the backend or not the user's to take).
    const std::optional<QString> &actionError() const { return m_actionError; }
    // The review whose five subscriptions are open; none while nothing is subscribed.
    std::optional<QString> subscribedReviewId() const;

    // --- reviews and selection -----------------------------------------------------------
    QCoro::Task<> initialize(std::optional<QString> initialReviewId = std::nullopt);
    // Reloads the list and then the selected review, if it is still listed.
    QCoro::Task<> loadReviews();
    // A new selection: the tab and the cell start over.
    QCoro::Task<> selectReview(ParseReviewPtr review);
    void selectCell(const QString &commitHash, const CommitFile &file);
    // Null when the commit did not change the file (a hatched cell).
    const CommitFile *getFileForCommit(const QString &commitHash, const QString &path) const;
    void setSelectedTabIndex(int index);
    // The author's commits added during rework; hashes the review holds already are dropped.
    // A failed file fetch reaches the caller.
    QCoro::Task<> addCommits(QStringList hashes);
    void onReviewCreated(ParseReviewPtr review);
    // Closes the live subscriptions; nothing is written afterwards.
    void dispose();

    bool isCommitlessReview() const;
    ParseReviewUserPtr currentReviewUser() const;
    std::optional<ReviewUserRole> currentUserRole() const;
    std::optional<ReviewerStatus> currentReviewerStatus() const;
    bool canManageReview() const;
    bool isOwner() const;
    bool isAuthor() const;
    bool isReviewer() const;
    bool isOwnReview(const ParseReviewPtr &review) const;

    // --- workflow: true when the review (or the user's part in it) changed state ---------
    QCoro::Task<bool> startReview();
    QCoro::Task<bool> requestRework();
    QCoro::Task<bool> submitRework();
    QCoro::Task<bool> approveReview();
    QCoro::Task<bool> abandonReview();
    QCoro::Task<bool> startReviewingAsReviewer();
    QCoro::Task<bool> approveAsReviewer(int rating);
    QCoro::Task<bool> requestChangesAsReviewer();
    QCoro::Task<> deleteReview(ParseReviewPtr review);
    void clearDeleteReviewError();
    void clearActionError();

    // --- annotations, whole files, agents -------------------------------------------------
    // True when saved; otherwise the list is as it was and the screen keeps the typed text.
    QCoro::Task<bool> postAnnotation(QString body);
    QCoro::Task<bool> postInlineAnnotation(DiffLine line, QString body, bool isDefect = false);
    // Placed on the diff line of that whole-file line, so it shows where diff comments do;
    // a line outside the change cannot carry a comment (false, with lineAnnotationError).
    QCoro::Task<bool> postFullContextAnnotation(FullContextLine line, QString body, bool isDefect = false);
    QCoro::Task<> deleteAnnotation(ParseReviewAnnotationPtr annotation);
    void clearDeleteError();
    bool isOwnAnnotation(const ParseReviewAnnotationPtr &annotation) const;
    QList<Comment> inlineCommentsForCurrentCell() const;
    // Both answered from counts made once after the annotations changed.
    int getCommentCount(const QString &commitHash, const QString &path) const;
    int getDefectCount(const QString &commitHash, const QString &path) const;
    CellCounts cellCounts(const QString &commitHash, const QString &path) const
    {
        return m_cards.counts(commitHash, path);
    }
    bool canAddAnnotation() const;
    bool canAddCommits() const;
    void toggleInlineAnnotations();
    QCoro::Task<> setViewMode(DiffViewMode mode);
    DiffLineList diffLines() const;
    QSet<int> additionLineNumbers() const;
    std::optional<QString> fullFileContent() const;
    QList<FullContextLine> fullContextLines() const;
    bool canShowFullContext() const;
    QCoro::Task<> runAgents();
    // The run is one this client is executing now: it went from pending to running under
    // runAgents here, so restarting it would race the run that still writes its results.
    bool isAgentRunExecutingHere(const ParseReviewAgentPtr &reviewAgent) const;
    // The status the run's card shows: a running run whose client went quiet (killed,
    // crashed) is failed, unless this client is executing it. Throws as
    // ParseReviewAgent::status() for a status no value names.
    AgentStatus agentStatus(const ParseReviewAgentPtr &reviewAgent) const;
    // Restart is offered to the author or owner for a running or failed run, except one this
    // client is executing.
    bool canRestartAgent(const ParseReviewAgentPtr &reviewAgent) const;
    // The line of the file an annotation is on, for its location line. An agent's annotation
    // stores that line; a person's stores the position of its diff line in the patch, which is
    // turned here into the new file's line (the old file's for a removed line). None without a
    // line, or when the commit's patch has no such position.
    std::optional<int> annotationFileLine(const ParseReviewAnnotationPtr &annotation) const;
    // A message for the user, or none when the run went back to pending.
    QCoro::Task<std::optional<QString>> restartAgent(ParseReviewAgentPtr reviewAgent);

    // --- what the screen's cards show, current whenever changed() is emitted --------------
    const CommentCardContent &commentCard(const ParseReviewAnnotationPtr &annotation) const
    {
        return m_cards.comment(annotation);
    }
    const QList<ParticipantCardContent> &participantCards() const { return m_cards.participants(); }
    const QList<ParticipantCardContent> &agentCards() const { return m_cards.agents(); }
    const RunAgentsState &runAgentsState() const { return m_cards.runAgents(); }

    // Reloads the selected review keeping the selected cell and tab; the live client calls it
    // when its connection came back, since events sent meanwhile were missed.
    void onLiveReconnected();

    // The display order of review commits: dated before undated, earlier first, then by
    // creation time (rows without one last), then by the given order. A strict ordering.
    static void sortForDisplay(QList<ParseReviewCommitPtr> &commits, const QHash<QString, Commit> &details);
    // The matrix rows of the commits in their order.
    static QStringList buildMatrixFiles(const QList<ParseReviewCommitPtr> &commits,
                                        const QHash<QString, QList<CommitFile>> &filesByHash);
    // A review annotation as the diff panel's comment.
    static Comment toComment(const ParseReviewAnnotation &annotation);

Q_SIGNALS:
    // A general comment was posted: the comment list, when shown, scrolls to its end.
    void commentPosted();
    // The five subscriptions of the selected review are confirmed.
    void liveSubscriptionsReady();
    // The list's subscriptions (the user's part in reviews, the repository's reviews) are confirmed.
    void liveListReady();

private:
    struct Place {
        QString commitHash;
        QString path;
        int tabIndex = 0;
    };
    // One reload at a time; a request while one runs makes it run once more afterwards.
    struct SerialReload {
        bool running = false;
        bool again = false;
    };

    QCoro::Task<> _loadReview(ParseReviewPtr review, std::optional<Place> keep);
    QCoro::Task<> _readReview(ParseReviewPtr review, std::optional<Place> keep);
    // Throws when the load that calls it is no longer the current one.
    using CurrencyCheck = std::function<void()>;
    QCoro::Task<QList<ParseReviewCommitPtr>> _storePullRequestCommits(ParseReviewPtr review, qint64 pullNumber,
                                                                      CurrencyCheck ensureCurrent);
    QCoro::Task<> _readMatrix(quint64 generation, ParseReviewPtr review,
                              std::optional<QCoro::Task<std::optional<QList<CommitFile>>>> pullFiles,
                              CurrencyCheck ensureCurrent);
    void _selectLoadedCell(const std::optional<Place> &keep);
    // Every change of the selected cell goes here: it drops the cell's parsed patch.
    void _setSelectedCell(std::optional<MatrixCell> cell);
    QCoro::Task<> _fetchCommitDetails(quint64 generation, ParseReviewPtr review);
    void _clearSelection();
    void _setCommitFiles(const QString &hash, const QList<CommitFile> &files);
    void _rebuildMatrix();
    bool _isCurrent(quint64 generation, const ParseReviewPtr &review) const;
    void _subscribeToReview(ParseReviewPtr review);
    void _unsubscribeAll();
    bool _allSubscribed() const;
    void _onClassSubscribed(const QString &className);
    void _readAgain(const QString &className);
    QCoro::Task<> _checkCommits();
    void _onReviewUpdated(const parse::ObjectPtr &object);
    template <typename Row>
    void _applyRowEvent(const parse::ObjectPtr &object, QList<std::shared_ptr<Row>> &rows, SerialReload &reload,
                        bool removed, const std::function<void(Row &, const Row &)> &update);
    bool _belongsToSelection(const parse::ParseObject &object) const;
    void _notifyLive();
    QCoro::Task<> _reloadSelectedReview();
    // Commit events that come while the review's commits are being read or saved wait for
    // that to end: the rows the model then holds need no reload.
    void _onCommitCreated(const QString &commitId);
    void _settleCommitEvents();
    // The list stays current for every review the user takes part in, selected or not.
    void _subscribeToList(const ParseRepositoryPtr &row);
    void _subscribeToListReviews(const QString &repositoryId);
    void _onListSubscribed();
    void _onParticipationCreated(const parse::ObjectPtr &object);
    void _onListReviewUpdated(const parse::ObjectPtr &object);
    void _applyReviewUpdate(const ParseReviewPtr &review);
    void _removeFromList(const QString &reviewId);
    QCoro::Task<> _addToList(QString reviewId);
    QCoro::Task<> _refreshList();
    QCoro::Task<> _reloadUsers();
    QCoro::Task<> _reloadAgents();
    QCoro::Task<> _reloadAnnotations();
    template <typename Row>
    QCoro::Task<> _reloadRows(SerialReload &slot, QList<std::shared_ptr<Row>> ReviewViewModel::*rows,
                              std::function<QCoro::Task<QList<std::shared_ptr<Row>>>(ParseReviewPtr)> read);

    // Workflow helpers.
    enum class Recipients { author, reviewers, authorAndReviewers };
    using ReviewStep = std::function<QCoro::Task<>(ParseReviewPtr)>;
    // A std::function rather than a bare member pointer: g++ 12 loses the coroutine's `this`
    // when a member pointer is called from the operation's frame (the sanitizers show it).
    using ReviewCall = std::function<QCoro::Task<bool>(ParseService &, ParseReviewPtr)>;
    struct OwnerOperation {
        OwnerOperation(QString what, QString event, QString verbPhrase, NotificationType type, Recipients recipients,
                       ReviewCall call)
            : what(std::move(what))
            , event(std::move(event))
            , verbPhrase(std::move(verbPhrase))
            , type(type)
            , recipients(recipients)
            , call(std::move(call))
        {}
        QString what; // for the error text: "start the review"
        QString event;
        QString verbPhrase;
        NotificationType type;
        Recipients recipients;
        ReviewCall call; // the review's transition on the backend
        std::function<QCoro::Task<bool>(ParseReviewUserPtr)> ownRowStep;
        ReviewStep beforeEvent;
        ReviewStep beforeNotice;
        ReviewStep afterNotice;
    };
    QCoro::Task<bool> _runOwnerOperation(OwnerOperation operation);
    QCoro::Task<bool> _taken(QCoro::Task<bool> step, ParseReviewPtr review, QString what);
    QCoro::Task<> _showBackendState(ParseReviewPtr review);
    void _refused(const QString &what);
    ParseReviewUserPtr _ownRow() const;
    QString _currentUserDisplayName() const;
    QString _message(const ParseReview &review, const QString &verbPhrase) const;
    KorvalenUserPtr _getAuthorUser() const;
    QList<KorvalenUserPtr> _getReviewerUsers() const;
    bool _isSelected(const ParseReviewPtr &review) const;
    QCoro::Task<> _notifyAuthor(ParseReviewPtr review, QString message, NotificationType type);
    QCoro::Task<> _notifyReviewers(ParseReviewPtr review, QString message, NotificationType type);
    QCoro::Task<> _notifyAuthorAndReviewers(ParseReviewPtr review, QString message, NotificationType type);
    void _track(const QString &event, QJsonObject extra = {});

    // Line annotations: where the line was chosen decides what follows the save.
    enum class LineOrigin { diff, wholeFile };
    // Clears the line error; false when no line annotation may be posted with this body.
    bool _mayPostLineAnnotation(const QString &body);
    QCoro::Task<bool> _postLineAnnotation(qint64 position, QString body, bool isDefect, LineOrigin origin);

    // Whole files.
    std::optional<QString> _fullFileRef() const;
    std::optional<QString> _fullFileKey() const;
    QCoro::Task<> _fetchFullFileContent();

    std::optional<Account> m_account;
    Repository m_repository;
    ParseService &m_parse;
    GitApiService &m_git;
    AgentService &m_agents;
    NotificationService &m_notifications;
    AnalyticsService &m_analytics;
    ReviewTutorialHooks *m_tutorial;
    StagedFileStorageService *m_stagedFiles;
    AnnotationListModel *m_annotationRows;

    QList<ParseReviewPtr> m_reviews;
    bool m_isLoadingReviews = false;
    std::optional<QString> m_reviewsError;
    ParseReviewPtr m_selectedReview;
    QList<ParseReviewCommitPtr> m_reviewCommits;
    QHash<QString, QList<CommitFile>> m_commitFilesByHash;
    QHash<QString, CommitFileIndex> m_fileIndex;
    QHash<QString, Commit> m_commitsByHash;
    QStringList m_matrixFiles;
    std::optional<MatrixCell> m_selectedCell;
    // The selected cell's patch, parsed when first asked for: a render asks several times.
    mutable std::optional<DiffLineList> m_selectedDiff;
    bool m_isLoadingReview = false;
    std::optional<QString> m_reviewError;
    int m_selectedTabIndex = 0;
    QList<ParseReviewAnnotationPtr> m_annotations;
    QList<ParseReviewUserPtr> m_reviewUsers;
    QList<ParseReviewAgentPtr> m_reviewAgents;
    std::optional<QString> m_annotationError;
    std::optional<QString> m_lineAnnotationError;
    bool m_isPostingAnnotation = false;
    std::optional<QString> m_deleteAnnotationError;
    bool m_showInlineAnnotations = false;
    DiffViewMode m_viewMode = DiffViewMode::diff;
    WholeFileCache m_fullFileContentCache{kFullFileCacheLimit};
    bool m_isRunningAgents = false;
    std::optional<QString> m_agentRunError;
    // The runs that were pending when this client's agent run began.
    QSet<QString> m_localAgentRunIds;
    // File line by patch position, per "<hash>\n<path>", for the annotations' location lines.
    mutable QHash<QString, QHash<int, int>> m_fileLineByPosition;
    std::optional<QString> m_deleteReviewError;
    std::optional<QString> m_actionError;

    // Counts selections (and clearings): a load of an older one writes nothing.
    quint64 m_generation = 0;
    SerialReload m_reviewReload;
    SerialReload m_usersReload;
    SerialReload m_agentsReload;
    SerialReload m_annotationsReload;
    // Live row events are told at most once a frame: the first at once, the rest of a burst
    // together when the frame is over.
    QTimer m_liveNotify;
    bool m_liveNotifyPending = false;
    bool m_disposed = false;

    // Commit rows of the selection that arrived while its commits were read or saved.
    int m_commitWork = 0;
    QSet<QString> m_commitEvents;

    // The list's own connection, open from the first list load to dispose.
    QPointer<parse::LiveQueryClient> m_listLive;
    QList<QPointer<parse::LiveQuerySubscription>> m_listSubscriptions;
    QString m_listRepositoryId;
    int m_listConnections = 0;
    bool m_listRefreshed = false;
    QSet<QString> m_addingToList;
    // Reviews this view model is deleting.
    QSet<QString> m_deletingReviews;

    QPointer<parse::LiveQueryClient> m_liveQuery;
    QString m_subscribedReviewId;
    QList<QPointer<parse::LiveQuerySubscription>> m_subscriptions;
    int m_liveConnections = 0;
    // The classes the current load has begun to read, and those confirmed only after that
    // read began: they are read once more when the load ends.
    QSet<QString> m_readsBegun;
    QSet<QString> m_readAfterLoad;
    ReviewCards m_cards{*this};
    Logger m_log{"korvalen.reviews"};
};
