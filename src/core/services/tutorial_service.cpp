/*
 * Runs the interactive tutorial. The manifest is loaded from the tutorial repository through
 * GitApiService and cached. startTutorial creates a tutorial review with the bot as author and the
 * user as reviewer, plus its first commit. checkForActiveTutorial resumes a stored review instead.
 * The hook methods advance the step only while a manifest is loaded and the tutorial is active,
 * and only when the current step expects the reported action. Every state change goes through
 * setState, which emits changed.
 */
#include "core/services/tutorial_service.h"

#include "core/errors/exception.h"
#include "core/models/api_auth_exception.h"
#include "core/models/parse_review_annotation.h"
#include "core/models/parse_review_commit.h"
#include "core/models/parse_review_user.h"
#include "core/services/git_api_service.h"
#include "core/services/parse_service.h"
#include "core/services/storage_service.h"
#include "core/services/tutorial_exception.h"
#include "core/services/tutorial_manifest_reader.h"

#include <QCoro/QCoroTimer>

namespace {

const QString NoUserMessage = QStringLiteral("No user is signed in.");
const QString NoManifestMessage = QStringLiteral("Failed to load tutorial manifest from GitHub.");
const QString NoRepositoryMessage = QStringLiteral("Failed to create tutorial repository.");
const QString NoBotMessage = QStringLiteral("Tutorial bot user not found.");
const QString NoReviewMessage = QStringLiteral("Failed to create tutorial review.");

namespace ActionType {
// These strings are compared with each step's expectedAction.type from the manifest.
const QString selectCommit = QStringLiteral("select_commit");
const QString selectCell = QStringLiteral("select_cell");
const QString startReviewing = QStringLiteral("start_reviewing");
const QString annotation = QStringLiteral("annotation");
const QString requestChanges = QStringLiteral("request_changes");
const QString approve = QStringLiteral("approve");
} // namespace ActionType

// This is the default Sleeper. The bot's reply delay is awaited through m_sleeper, so a different
// sleeper can replace the timer.
QCoro::Task<> timerWait(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

parse::ParseQuery tutorialReviewsOf(const KorvalenUser &user)
{
    parse::ParseQuery query(ParseReview::ClassName);
    // Only the user's own reviews with the tutorial flag set are returned.
    query.whereEqualTo(QStringLiteral("user"), user).whereEqualTo(QStringLiteral("tutorial"), true);
    // Oldest first, so that which one is resumed does not depend on how the rows are stored.
    query.orderByAscending(QStringLiteral("createdAt"));
    return query;
}

// Finished tutorial reviews are cleaned up; a state the application does not know is left
// alone, as a review still going on.
bool isFinished(const ParseReview &review)
{
    try {
        // state() may throw for an unknown value, and that case counts as not finished.
        const ReviewState state = review.state();
        return state == ReviewState::approved || state == ReviewState::abandoned;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

TutorialService::TutorialService(GitApiService &git, ParseService &parse, StorageService &storage, Settings settings,
                                 Sleeper sleeper, QObject *parent)
    : QObject(parent)
    , m_git(git)
    , m_parse(parse)
    , m_storage(storage)
    , m_settings(std::move(settings))
    , m_sleeper(sleeper ? std::move(sleeper) : Sleeper(timerWait))
{}

Repository TutorialService::tutorialRepository() const
{
    Repository repository;
    repository.platform = Platform::github;
    repository.name = RepositoryName;
    // For example, owner "o" gives the full name "o/" followed by RepositoryName.
    repository.fullName = m_settings.repositoryOwner + u'/' + RepositoryName;
    repository.isPrivate = false;
    // The URL uses the configured GitHub web host, not a fixed one.
    repository.url = QStringLiteral("https://") + m_settings.githubWebHost + u'/' + m_settings.repositoryOwner + u'/'
        + RepositoryName;
    return repository;
}

const TutorialStep *TutorialService::currentStep() const
{
    // When the last step is passed, advanceStep moves the index to steps.size(), so this returns
    // null.
    if (!m_isActive || !m_manifest || m_currentStepIndex < 0 || m_currentStepIndex >= m_manifest->steps.size())
        return nullptr;
    return &m_manifest->steps[m_currentStepIndex];
}

QCoro::Task<std::optional<TutorialManifest>> TutorialService::loadManifest()
{
    // Only a manifest that was read successfully is cached. A missing file or a failure is retried
    // on the next call.
    if (m_manifest)
        co_return *m_manifest;
    if (m_settings.repositoryOwner.isEmpty())
        throw Exception(QStringLiteral("No tutorial repository is configured"));

    // With no stored GitHub account the account passed is none.
    const std::optional<Account> account = co_await _findGitHubAccount();
    std::optional<QString> text;
    try {
        text = co_await m_git.getFileContent(account, tutorialRepository(), ManifestPath, ManifestRef);
    } catch (const ApiAuthException &refusal) {
        // Read anonymously, a missing file is a 404 like any refusal; the others (a rate
        // limit, a private repository) say nothing about the manifest.
        if (refusal.statusCode() != 404)
            throw Exception(refusal.toString());
    }
    // No text is read either when a 404 was caught or when getFileContent gave none.
    if (!text)
        co_return std::nullopt;
    // A malformed manifest throws here, before anything is cached.
    TutorialManifest manifest = TutorialManifestReader::read(text->toUtf8());
    m_manifest = manifest;
    co_return manifest;
}

QCoro::Task<TutorialStartResult> TutorialService::startTutorial()
{
    const KorvalenUserPtr user = m_parse.currentUser();
    if (!user || !m_parse.client())
        throw TutorialException(NoUserMessage);

    // The manifest first: a tutorial that cannot start must not cost the user the one
    // they have.
    std::optional<TutorialManifest> manifest;
    // Any load error is logged and then reported the same way as a missing manifest.
    try {
        manifest = co_await loadManifest();
    } catch (const std::exception &error) {
        m_log.warning(QStringLiteral("Failed to load the tutorial manifest: ") + errorText(error));
    }
    if (!manifest)
        throw TutorialException(NoManifestMessage);

    // Every tutorial review of the user is deleted, finished or not, before a new one is made.
    co_await _cleanupExistingTutorial();

    const QString url = ParseService::sanitizeUrl(tutorialRepository().url);
    // An existing repository row with the sanitized URL is reused. Otherwise one is created.
    ParseRepositoryPtr repository = co_await m_parse.findRepositoryByUrl(url);
    if (!repository)
        repository = co_await m_parse.createRepository(url);
    if (!repository)
        throw TutorialException(NoRepositoryMessage);

    const KorvalenUserPtr bot = co_await _findBotUser();
    if (!bot)
        throw TutorialException(NoBotMessage);

    auto review = std::make_shared<ParseReview>();
    review->setUser(*user);
    review->setRepository(*repository);
    review->setTitle(manifest->title);
    review->setState(ReviewState::reviewing);
    review->setIsTutorial(true);
    review->setTutorialStep(0);
    review->setReworkCommitSha(manifest->commits.rework);
    // This is the only save whose failure stops the start. The rows below only log their failures.
    const auto saved = co_await m_parse.client()->save(review);
    if (!saved.ok())
        throw TutorialException(NoReviewMessage);

    // The bot as the author, then the user as the reviewer; neither save is checked.
    const QList<std::pair<KorvalenUserPtr, ReviewUserRole>> people{{bot, ReviewUserRole::author},
                                                                   {user, ReviewUserRole::reviewer}};
    for (const auto &person : people) {
        const ReviewUserRole role = person.second;
        auto row = std::make_shared<ParseReviewUser>();
        row->setUser(*person.first);
        row->setReview(*review);
        row->setRepository(*repository);
        row->setRole(role);
        // The bot observes as author, and the user starts as a pending reviewer.
        row->setStatus(role == ReviewUserRole::author ? ReviewerStatus::observing : ReviewerStatus::pending);
        const auto rowSaved = co_await m_parse.client()->save(row);
        if (!rowSaved.ok())
            m_log.warning(QStringLiteral("A participant of the tutorial was not saved: ") + rowSaved.error().message);
    }

    auto commit = std::make_shared<ParseReviewCommit>();
    commit->setHash(manifest->commits.initial);
    commit->setReview(*review);
    const auto commitSaved = co_await m_parse.client()->save(commit);
    if (!commitSaved.ok())
        m_log.warning(QStringLiteral("The tutorial's commit was not saved: ") + commitSaved.error().message);

    // State is set only after all the saves, at step 0.
    setState(true, 0, review->objectId());
    // The account is looked up again for the result and may be none.
    const std::optional<Account> account = co_await _findGitHubAccount();
    co_return TutorialStartResult{tutorialRepository(), review->objectId(), account};
}

QCoro::Task<std::optional<TutorialStartResult>> TutorialService::checkForActiveTutorial()
{
    const KorvalenUserPtr user = m_parse.currentUser();
    if (!user || !m_parse.client())
        co_return std::nullopt;
    const auto found = co_await m_parse.client()->find(tutorialReviewsOf(*user));
    if (!found.ok())
        co_return std::nullopt;

    ParseReviewPtr resumed;
    for (const ParseReviewPtr &review : parse::objectsAs<ParseReview>(found.value())) {
        // Rows come oldest first. Finished reviews before the first unfinished one are deleted,
        // and later rows are left as they are. For example, [approved, reviewing, abandoned]
        // deletes the first and resumes the second.
        if (!isFinished(*review)) {
            resumed = review;
            break;
        }
        co_await m_parse.deleteReview(review);
    }
    if (!resumed)
        co_return std::nullopt;

    // The steps are needed before resuming. A cached manifest skips the load.
    if (!m_manifest) {
        bool unavailable = false;
        std::optional<TutorialManifest> manifest;
        try {
            manifest = co_await loadManifest();
        } catch (const std::exception &error) {
            // The host may answer later; the user's tutorial waits for it.
            unavailable = true;
            m_log.warning(QStringLiteral("The tutorial cannot be resumed now: ") + errorText(error));
        }
        // A load error leaves the stored review for a later try. A manifest that does not exist
        // deletes the review instead, since it can never be resumed.
        if (unavailable)
            co_return std::nullopt;
        if (!manifest) {
            co_await m_parse.deleteReview(resumed);
            co_return std::nullopt;
        }
    }

    // The stored step is used as it is. An index out of range leaves currentStep null.
    setState(true, int(resumed->tutorialStep()), resumed->objectId());
    const std::optional<Account> account = co_await _findGitHubAccount();
    co_return TutorialStartResult{tutorialRepository(), resumed->objectId(), account};
}

void TutorialService::advanceStep()
{
    if (!m_manifest)
        return;
    const int next = m_currentStepIndex + 1;
    // With 3 steps and index 2, next is 3, so the tutorial turns inactive. The review id is kept.
    setState(next < m_manifest->steps.size() ? m_isActive : false, next, m_activeReviewId);
}

QCoro::Task<> TutorialService::abandonTutorial()
{
    // A failed query is ignored. The state is cleared in every case, even with no client or no id.
    if (m_activeReviewId && m_parse.client()) {
        parse::ParseQuery query(ParseReview::ClassName);
        query.whereEqualTo(QStringLiteral("objectId"), *m_activeReviewId);
        const auto found = co_await m_parse.client()->find(query);
        if (found.ok()) {
            for (const ParseReviewPtr &review : parse::objectsAs<ParseReview>(found.value()))
                co_await m_parse.deleteReview(review);
        }
    }
    setState(false, 0, std::nullopt);
}

const TutorialStep *TutorialService::stepExpecting(const QString &type) const
{
    const TutorialStep *step = currentStep();
    return step && step->expectedAction.type == type ? step : nullptr;
}

bool TutorialService::pathMatches(const TutorialExpectedAction &action, const QString &filePath)
{
    // An action without a path matches any file. Otherwise a suffix match is used, so
    // "src/main.cpp" matches "main.cpp".
    return !action.filePath || filePath.endsWith(*action.filePath);
}

void TutorialService::onUserSelectedCell(const QString &filePath)
{
    const TutorialStep *step = stepExpecting(ActionType::selectCell);
    if (step && pathMatches(step->expectedAction, filePath))
        advanceStep();
}

void TutorialService::onUserSelectedCommit()
{
    if (stepExpecting(ActionType::selectCommit))
        advanceStep();
}

void TutorialService::onUserStartedReviewing()
{
    if (stepExpecting(ActionType::startReviewing))
        advanceStep();
}

QCoro::Task<> TutorialService::onUserAnnotationPosted(QString filePath, QString hash, bool isDefect, qint64 lineNumber,
                                                      ParseReviewPtr review)
{
    const TutorialStep *step = stepExpecting(ActionType::annotation);
    // The defect flag has to equal what the step demands, and the path has to match too.
    if (!step || isDefect != step->expectedAction.demandsDefect() || !pathMatches(step->expectedAction, filePath))
        co_return;
    // The response is copied because the step stops being current after advanceStep and the
    // coroutine suspends below.
    const TutorialBotResponse response = step->botResponse;
    // The step advances before the bot answers, so a failed reply does not hold the tutorial back.
    advanceStep();
    // The bot posts only for a "reply" response with a body and a review.
    if (response.type != QLatin1String("reply") || !response.replyBody || !review || !m_parse.client())
        co_return;

    const KorvalenUserPtr bot = co_await _findBotUser();
    if (!bot) {
        m_log.warning(QStringLiteral("The tutorial bot cannot answer: its user was not found"));
        co_return;
    }
    // The bot waits the step's delay before posting.
    co_await m_sleeper(std::chrono::milliseconds(response.delay));

    auto reply = std::make_shared<ParseReviewAnnotation>();
    reply->setReview(*review);
    reply->setUser(*bot);
    reply->setBody(*response.replyBody);
    reply->setType(AnnotationType::comment);
    // The reply goes on the same file, line and commit hash as the user's annotation.
    reply->setFilePath(filePath);
    reply->setLineNumber(lineNumber);
    reply->setHash(hash);
    const auto saved = co_await m_parse.client()->save(reply);
    if (!saved.ok())
        m_log.warning(QStringLiteral("The tutorial bot's answer was not saved: ") + saved.error().message);
}

QCoro::Task<> TutorialService::onUserRequestedChanges(ParseReviewPtr review)
{
    if (!stepExpecting(ActionType::requestChanges))
        co_return;
    // stepExpecting returned a step, so m_manifest is set. If either call throws, the step does
    // not advance.
    const QStringList rework{m_manifest->commits.rework};
    co_await m_parse.addCommitsToReview(rework, review);
    co_await m_parse.submitRework(review);
    advanceStep();
}

QCoro::Task<> TutorialService::onUserApproved(ParseReviewPtr review)
{
    if (!stepExpecting(ActionType::approve))
        co_return;
    co_await m_parse.approveReview(review);
    // Approval ends the tutorial. The index is kept and the review id is cleared.
    setState(false, m_currentStepIndex, std::nullopt);
}

QCoro::Task<std::optional<Account>> TutorialService::_findGitHubAccount()
{
    try {
        // The first GitHub account in stored order is used. A storage error is logged and treated
        // as no account.
        const QList<Account> accounts = co_await m_storage.getAccounts();
        for (const Account &account : accounts) {
            if (account.platform == Platform::github)
                co_return account;
        }
    } catch (const std::exception &error) {
        m_log.warning(QStringLiteral("Failed to read the stored accounts: ") + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<KorvalenUserPtr> TutorialService::_findBotUser()
{
    // The bot is looked up by its normalized email, first in the username column and then in the
    // email column.
    const QString email = ParseService::normalizedEmail(m_settings.botEmail);
    if (email.isEmpty() || !m_parse.client())
        co_return {};
    static const QStringList columns{QStringLiteral("username"), QStringLiteral("email")};
    for (const QString &column : columns) {
        parse::ParseQuery query(KorvalenUser::ClassName);
        query.whereEqualTo(column, email);
        const auto found = co_await m_parse.client()->first(query);
        if (found.ok() && found.value())
            co_return std::dynamic_pointer_cast<KorvalenUser>(found.value());
    }
    co_return {};
}

QCoro::Task<> TutorialService::_cleanupExistingTutorial()
{
    const KorvalenUserPtr user = m_parse.currentUser();
    if (!user || !m_parse.client())
        co_return;
    const auto found = co_await m_parse.client()->find(tutorialReviewsOf(*user));
    if (!found.ok())
        co_return;
    // If the query fails, nothing is deleted and the start carries on.
    for (const ParseReviewPtr &review : parse::objectsAs<ParseReview>(found.value()))
        co_await m_parse.deleteReview(review);
}

void TutorialService::setState(bool active, int stepIndex, std::optional<QString> reviewId)
{
    // Listeners hear of every change, including one that leaves the values as they were.
    m_isActive = active;
    m_currentStepIndex = stepIndex;
    m_activeReviewId = std::move(reviewId);
    Q_EMIT changed();
}
