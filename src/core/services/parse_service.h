#pragma once

#include "core/models/backend_classes.h"
#include "core/utils/logger.h"

#include <parse/client_settings.h>
#include <parse/parse_client.h>

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <chrono>
#include <memory>
#include <optional>

class QTimer;
class SecureStorageService;
namespace parse {
class SessionStore;
} // namespace parse

// The application's one client of the backend: connection, session, and (in the other
// source files of this class) the repository, review and workflow records.
//
// The coroutines keep every awaited result in a local before they test or return it: GCC 12
// resumes a freed frame for some co_await written inside an if condition.
class ParseService : public QObject {
    Q_OBJECT
public:
    // The session store keeps the signed-in user across launches; both must outlive this.
    ParseService(SecureStorageService &storage, parse::SessionStore &sessionStore, parse::ClientSettings settings,
                 QObject *parent = nullptr);
    ~ParseService() override;

    // Connects the client and registers the typed classes. A second call registers the
    // classes again and changes nothing else.
    QCoro::Task<> initialize();

    // The signed-in user, or null.
    KorvalenUserPtr currentUser() const { return m_currentUser; }
    // The client; null before initialize().
    parse::ParseClient *client() const { return m_client.get(); }
    // Saves the object's changed columns (every column of a new one). False when there is no
    // client or the backend refuses; a refusal is logged as a warning with the backend's reason.
    QCoro::Task<bool> save(parse::ObjectPtr object);
    // How often an unreachable backend is asked whether it is back.
    void setReachabilityProbeInterval(std::chrono::milliseconds interval);

    // Restores the stored session. A session the server no longer accepts counts as signed
    // out; when the server cannot be reached the stored session is kept. Always notifies.
    QCoro::Task<bool> userLoggedIn();
    // An e-mail address as it is stored and compared: trimmed, in lower case.
    static QString normalizedEmail(const QString &email);
    // True when a user is signed in afterwards; a refusal changes nothing and raises nothing.
    // The address is compared without regard to case; an account stored in another case
    // before is still found when typed as it was stored.
    QCoro::Task<bool> login(QString email, QString password);
    // Signs out at the server and forgets the session here even when the server cannot be
    // reached. Does nothing while nobody is signed in.
    QCoro::Task<> logout();
    // Creates the account through the backend without signing in, under the normalised
    // address. Throws Exception with the backend's message, or "Failed to create account.".
    QCoro::Task<> signUp(QString email, QString password, QString displayName);
    // Asks for a password-reset mail; the server's answer is not examined. Throws
    // Exception with the client's message when the server could not be reached.
    QCoro::Task<> resetPassword(QString email);

    void _syncStorageUserId();
    // The typed classes for the client's answers (also run by initialize()).
    static void registerParseSubClasses() { ::registerParseSubClasses(); }

    // --- repositories ------------------------------------------------------------------
    // The canonical form of a repository URL, so a clone URL and a web URL meet in one row.
    // Trimmed, and its own canonical form: sanitising it again changes nothing.
    static QString sanitizeUrl(const QString &url);
    // The canonical form first, then the forms rows were stored under before (without the
    // canonical one): what a lookup by an address the user gave must try.
    static QStringList storedUrlForms(const QString &url);
    // Compares exactly.
    QCoro::Task<ParseRepositoryPtr> findRepositoryByUrl(QString url);
    // The row of an address the user gave, also when it was stored under an earlier form;
    // the canonical row wins when both exist.
    QCoro::Task<ParseRepositoryPtr> findRepositoryByAnyUrlForm(QString url);
    // When another client created the same URL first, gives that row.
    QCoro::Task<ParseRepositoryPtr> createRepository(QString url);
    QCoro::Task<ParseUserRepositoryPtr> createUserRepository(QString accountName, QString displayName,
                                                             QString localPath, ParseRepositoryPtr repository);
    QCoro::Task<ParseUserRepositoryPtr> addRepository(QString accountName, QString displayName, QString url,
                                                      QString localPath = {});
    QCoro::Task<QList<ParseUserRepositoryPtr>> getRecentUserRepositories();
    QCoro::Task<ParseUserRepositoryPtr> getUserRepositoryById(QString objectId);
    // The signed-in user's own row of the repository at the address (any stored form of it),
    // with its repository included: the most recently opened when there are several. Null
    // when the user has none, or nobody is signed in.
    QCoro::Task<ParseUserRepositoryPtr> findUserRepository(QString url);
    QCoro::Task<bool> updateLastOpenedAt(ParseUserRepositoryPtr row);
    QCoro::Task<bool> clearLastOpenedAt(ParseUserRepositoryPtr row);
    QCoro::Task<bool> closeUserRepository(ParseUserRepositoryPtr row);
    // Saves the row's changed columns (display name, account, local folder); false when refused.
    QCoro::Task<bool> updateUserRepository(ParseUserRepositoryPtr row);
    // Deletes whatever one object it is given (also an annotation).
    QCoro::Task<bool> deleteUserRepository(parse::ObjectPtr object);
    // The other users who have the repository, one row each, with the user included.
    QCoro::Task<QList<ParseUserRepositoryPtr>> getRepositoryUsers(ParseRepositoryPtr repository);

    // --- reviews -------------------------------------------------------------------------
    using ChosenUsers = QList<QPair<KorvalenUserPtr, ReviewUserRole>>;
    // Where an annotation sits; all none for a review-level comment.
    struct AnnotationPlace {
        std::optional<QString> filePath;
        std::optional<qint64> lineNumber;
        std::optional<QString> hash;
    };

    // A review of staged changes carries its tree hash from its first save on, so a run that
    // fails later still keeps the same staged state from being reviewed twice.
    QCoro::Task<ParseReviewPtr> createReview(QList<ParseAgentPtr> agents, QStringList commitHashes,
                                             ParseRepositoryPtr repository, ChosenUsers chosenUsers, QString title,
                                             std::optional<qint64> pullNumber = std::nullopt, bool isAuthor = true,
                                             std::optional<QString> stagedTreeHash = std::nullopt);
    // The reviews of the repository the signed-in user takes part in, newest first (objectId
    // breaking ties), each with its creator included. A few requests of up to largestPage()
    // rows each, whatever the count.
    QCoro::Task<QList<ParseReviewPtr>> getReviewsForRepository(ParseRepositoryPtr repository);
    // The most rows one request of the lists asks for: the server's own cap, smaller in tests.
    static constexpr int kServerPageLimit = 1000;
    int largestPage() const { return m_largestPage; }
    void setLargestPage(int rows) { m_largestPage = qBound(1, rows, kServerPageLimit); }
    // One review with its repository included; null when it is gone or may not be read.
    QCoro::Task<ParseReviewPtr> getReviewWithRepository(QString objectId);
    QCoro::Task<QList<ParseReviewCommitPtr>> getReviewCommits(ParseReviewPtr review);
    QCoro::Task<QList<ParseReviewUserPtr>> getReviewUsers(ParseReviewPtr review);
    QCoro::Task<QList<ParseReviewAgentPtr>> getReviewAgents(ParseReviewPtr review);
    QCoro::Task<QList<ParseReviewAnnotationPtr>> getReviewAnnotations(ParseReviewPtr review);
    QCoro::Task<QList<ParseReviewCommitPtr>> addCommitsToReview(QStringList commitHashes, ParseReviewPtr review);
    QCoro::Task<ParseReviewAnnotationPtr> createReviewAnnotation(QString body, ParseReviewPtr review,
                                                                 AnnotationType type = AnnotationType::comment,
                                                                 AnnotationPlace place = {});
    QCoro::Task<ParseReviewAnnotationPtr> createAgentAnnotation(ParseAgentPtr agent, QString body,
                                                                ParseReviewPtr review, AnnotationType type,
                                                                AnnotationPlace place = {});
    // The enabled agents, by name.
    QCoro::Task<QList<ParseAgentPtr>> getAgents();
    QCoro::Task<ParseReviewPtr> findReviewByStagedTreeHash(ParseRepositoryPtr repository, QString treeHash);
    // Deletes the review's rows (every page of them) and then the review; false, with the
    // review kept, at the first refused delete. Only the review's creator may delete it: for
    // anyone else nothing is sent.
    QCoro::Task<bool> deleteReview(ParseReviewPtr review);

    // --- workflow ------------------------------------------------------------------------
    // Each checks its transition table first (false and no request when not allowed, also
    // when the stored value names nothing, which is logged); a refused save gives false and
    // puts the previous value back.
    QCoro::Task<bool> startReview(ParseReviewPtr review);
    QCoro::Task<bool> requestRework(ParseReviewPtr review);
    QCoro::Task<bool> approveReview(ParseReviewPtr review);
    QCoro::Task<bool> abandonReview(ParseReviewPtr review);
    // Back to reviewing, every reviewer and owner and every agent run back to pending.
    QCoro::Task<bool> submitRework(ParseReviewPtr review);
    QCoro::Task<bool> startReviewing(ParseReviewUserPtr row);
    QCoro::Task<bool> requestChangesAsReviewer(ParseReviewUserPtr row);
    QCoro::Task<bool> approveAsReviewer(ParseReviewUserPtr row, std::optional<qint64> rating = std::nullopt,
                                        ParseReviewPtr review = nullptr);
    QCoro::Task<bool> requestChangesAndRework(ParseReviewUserPtr row, ParseReviewPtr review);
    QCoro::Task<bool> startAgent(ParseReviewAgentPtr run);
    QCoro::Task<bool> completeAgent(ParseReviewAgentPtr run, ParseReviewPtr review);
    QCoro::Task<bool> failAgent(ParseReviewAgentPtr run);
    // Tells the backend the run's runner is still alive; only that column is written, on a
    // row of its own, so it never races a save of the run itself.
    QCoro::Task<bool> beatAgent(QString runId);
    // Allowed from running or failed: pending with the rating cleared.
    QCoro::Task<bool> restartAgent(ParseReviewAgentPtr run);
    // The mean of every participant's and agent's rating, computed from fresh rows; only
    // the rating column is written.
    QCoro::Task<> recalculateReviewRating(ParseReviewPtr review);

Q_SIGNALS:
    // The signed-in user was looked up, changed or cleared.
    void changed();
    // The backend refused the signed-in user's session on a request: the user is signed out
    // here (after changed()) and the stored session is forgotten; the shell shows sign-in.
    void sessionExpired();
    // A request found the backend unreachable. The operations still give their empty
    // results; a screen tells failure from emptiness by this (see BackendFailureWatch).
    void backendUnreachable(const QString &message);
    // The backend answers again after it was unreachable: screens whose loads failed reload.
    // While it is unreachable the service asks it at intervals, so this comes by itself.
    void backendReachable();

private:
    void setCurrentUser(const parse::UserPtr &user);
    void noteUnreachable();
    void noteAnswered();
    QCoro::Task<> probeBackend();
    QCoro::Task<bool> setReviewState(ParseReviewPtr review, ReviewState state);
    QCoro::Task<bool> setReviewerStatus(ParseReviewUserPtr row, ReviewerStatus status);
    QCoro::Task<bool> setAgentStatus(ParseReviewAgentPtr run, AgentStatus status);
    template <typename T>
    QCoro::Task<QList<std::shared_ptr<T>>> findAllOf(parse::ParseQuery query);
    // Every row of T that belongs to the review, with the pointer columns included, oldest
    // first when asked, else in the backend's order.
    template <typename T>
    QCoro::Task<QList<std::shared_ptr<T>>> rowsOfReview(ParseReviewPtr review, QStringList includes, bool oldestFirst);

    SecureStorageService &m_storage;
    parse::SessionStore &m_sessionStore;
    parse::ClientSettings m_settings;
    std::unique_ptr<parse::ParseClient> m_client;
    KorvalenUserPtr m_currentUser;
    bool m_unreachable = false;
    bool m_probing = false;
    QTimer *m_probe = nullptr;
    int m_largestPage = kServerPageLimit;
    Logger m_log{"korvalen.parse"};
};

template <typename T>
QCoro::Task<QList<std::shared_ptr<T>>> ParseService::findAllOf(parse::ParseQuery query)
{
    if (!m_client)
        co_return {};
    const QString className = query.className();
    const auto result = co_await m_client->findAll(std::move(query));
    if (!result.ok()) {
        // Told apart from an empty result only here; the callers read both as "none".
        m_log.debug(QStringLiteral("Finding %1 rows failed: %2").arg(className, result.error().message));
        co_return {};
    }
    co_return parse::objectsAs<T>(result.value());
}
