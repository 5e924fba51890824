// The review records of ParseService.
#include "core/services/parse_service.h"

#include <QSet>

#include <algorithm>

namespace {

// Copies only the parts of the place that are set; an absent file path, line number or hash leaves
// that column unset. Shared by both annotation constructors below.
void writePlace(ParseReviewAnnotation &annotation, const ParseService::AnnotationPlace &place)
{
    if (place.filePath)
        annotation.setFilePath(*place.filePath);
    if (place.lineNumber)
        annotation.setLineNumber(*place.lineNumber);
    if (place.hash)
        annotation.setHash(*place.hash);
}

// Matches the rows of one child class whose "review" column points at this review; rowsOfReview
// and deleteReview build their queries from it.
parse::ParseQuery reviewRowsQuery(const QString &className, const ParseReview &review)
{
    parse::ParseQuery query(className);
    query.whereEqualTo(QStringLiteral("review"), review);
    return query;
}

} // namespace

// Saves the review as a draft, then its creator's row, then one row per chosen user, agent and
// commit hash, one save after another. Only the first two saves decide the result; the later rows'
// saves are awaited but their results are not checked, so the review is returned once it and its
// creator's row exist.
QCoro::Task<ParseReviewPtr> ParseService::createReview(QList<ParseAgentPtr> agents, QStringList commitHashes,
                                                       ParseRepositoryPtr repository, ChosenUsers chosenUsers,
                                                       QString title, std::optional<qint64> pullNumber, bool isAuthor,
                                                       std::optional<QString> stagedTreeHash)
{
    // No signed-in user, repository or client gives an empty pointer and saves nothing.
    if (!m_currentUser || !repository || !m_client)
        co_return {};

    auto review = std::make_shared<ParseReview>();
    review->setUser(*m_currentUser);
    review->setRepository(*repository);
    review->setTitle(title);
    review->setState(ReviewState::draft);
    review->setPullNumber(pullNumber);
    if (stagedTreeHash)
        review->setStagedTreeHash(*stagedTreeHash);
    // The review is saved before any row that refers to it.
    const bool succeeded = co_await save(review);
    if (!succeeded)
        co_return {};

    auto creator = std::make_shared<ParseReviewUser>();
    creator->setUser(*m_currentUser);
    creator->setReview(*review);
    creator->setRepository(*repository);
    // An author only watches; anyone else who creates a review is its owner and starts pending, so
    // they judge the code like a reviewer.
    creator->setRole(isAuthor ? ReviewUserRole::author : ReviewUserRole::owner);
    creator->setStatus(isAuthor ? ReviewerStatus::observing : ReviewerStatus::pending);
    const bool creatorSaved = co_await save(creator);
    if (!creatorSaved) {
        // Without its creator's row the review would be invisible to the one who made it.
        co_await m_client->deleteObject(review);
        co_return {};
    }

    for (const auto &chosen : std::as_const(chosenUsers)) {
        const KorvalenUserPtr &user = chosen.first;
        const ReviewUserRole role = chosen.second;
        // Null users are skipped without a row.
        if (!user)
            continue;
        auto row = std::make_shared<ParseReviewUser>();
        row->setUser(*user);
        row->setReview(*review);
        row->setRepository(*repository);
        row->setRole(role);
        // Observers and authors start observing; reviewers and owners start pending, e.g. a pair
        // of some user and the reviewer role gets a pending row.
        const bool observes = role == ReviewUserRole::observer || role == ReviewUserRole::author;
        row->setStatus(observes ? ReviewerStatus::observing : ReviewerStatus::pending);
        co_await save(row);
    }
    for (const auto &agent : std::as_const(agents)) {
        if (!agent)
            continue;
        auto run = std::make_shared<ParseReviewAgent>();
        run->setAgent(*agent);
        run->setReview(*review);
        co_await save(run);
    }
    // Hashes are saved as given, duplicates included; an empty list adds no commit rows.
    for (const QString &hash : std::as_const(commitHashes)) {
        auto commit = std::make_shared<ParseReviewCommit>();
        commit->setHash(hash);
        commit->setReview(*review);
        co_await save(commit);
    }
    co_return review;
}

// Two steps: every row that ties the signed-in user to a review of this repository, then the
// reviews those rows point at, newest first with ties broken by objectId. Any failed request gives
// an empty list, dropping what was already fetched.
QCoro::Task<QList<ParseReviewPtr>> ParseService::getReviewsForRepository(ParseRepositoryPtr repository)
{
    if (!m_currentUser || !repository || !m_client)
        co_return {};
    // The same number serves as the page size of the row look-up and as the largest chunk of ids
    // per review request.
    const int page = m_largestPage;
    parse::ParseQuery rowsQuery(ParseReviewUser::ClassName);
    rowsQuery.whereEqualTo(QStringLiteral("user"), *m_currentUser).whereEqualTo(QStringLiteral("repo"), *repository);
    const auto rows = co_await m_client->findAll(rowsQuery, page);
    if (!rows.ok()) {
        m_log.debug(QStringLiteral("Finding the review rows failed: %1").arg(rows.error().message));
        co_return {};
    }

    QStringList ids;
    QSet<QString> seen;
    for (const auto &row : parse::objectsAs<ParseReviewUser>(rows.value())) {
        const auto review = row->review();
        // One user may hold several rows of the same review, so each id is kept once, in the order
        // its first row came; rows without a review or with one that has no objectId are skipped.
        if (!review || review->objectId().isEmpty() || seen.contains(review->objectId()))
            continue;
        seen.insert(review->objectId());
        ids.append(review->objectId());
    }

    // Each review is asked for once, in requests of at most a page of ids, so each answer is
    // whole without paging; the creator's row comes with it (one look-up of users a request,
    // which is what a request costs most on the server).
    QList<ParseReviewPtr> reviews;
    // With a page of 100 and 250 ids there are three requests: ids 0 to 99, 100 to 199 and 200 to
    // 249.
    for (qsizetype start = 0; start < ids.size(); start += page) {
        const QStringList chunk = ids.mid(start, page);
        parse::ParseQuery query(ParseReview::ClassName);
        // The limit equals the chunk's size, so every review asked for fits in the one answer.
        query.whereContainedIn(QStringLiteral("objectId"), chunk)
            .include(QStringLiteral("user"))
            .orderByDescending(QStringLiteral("createdAt"))
            .addAscending(QStringLiteral("objectId"))
            .setLimit(int(chunk.size()));
        const auto found = co_await m_client->find(query);
        if (!found.ok()) {
            m_log.debug(QStringLiteral("Finding the reviews failed: %1").arg(found.error().message));
            co_return {};
        }
        reviews.append(parse::objectsAs<ParseReview>(found.value()));
    }
    // One request is already in final order; only answers of several requests need merging.
    if (ids.size() > page) {
        // The requests' answers are each in order; together in the same order.
        std::stable_sort(reviews.begin(), reviews.end(), [](const ParseReviewPtr &a, const ParseReviewPtr &b) {
            // A review without createdAt is compared as a default QDateTime.
            const QDateTime left = a->createdAt().value_or(QDateTime());
            const QDateTime right = b->createdAt().value_or(QDateTime());
            if (left != right)
                return left > right;
            // Equal times fall back to ascending objectId, the same tie-break as the query's, so
            // the merged list matches what a single request would give.
            return a->objectId() < b->objectId();
        });
    }
    co_return reviews;
}

// Looks a review up by objectId with its repository expanded; an empty id, no client or a failed
// request gives an empty pointer, and so does an answer that is not a ParseReview.
QCoro::Task<ParseReviewPtr> ParseService::getReviewWithRepository(QString objectId)
{
    if (!m_client || objectId.isEmpty())
        co_return {};
    parse::ParseQuery query(ParseReview::ClassName);
    query.whereEqualTo(QStringLiteral("objectId"), objectId).include(QStringLiteral("repo"));
    const auto result = co_await m_client->first(query);
    if (!result.ok())
        co_return {};
    co_return std::dynamic_pointer_cast<ParseReview>(result.value());
}

// Loads every row of type T belonging to one review through findAllOf, expanding the given pointer
// columns. T must provide ClassName. Without oldestFirst no order is requested, so the server's
// order stands; a null review gives an empty list.
template <typename T>
QCoro::Task<QList<std::shared_ptr<T>>> ParseService::rowsOfReview(ParseReviewPtr review, QStringList includes,
                                                                  bool oldestFirst)
{
    if (!review)
        co_return {};
    auto query = reviewRowsQuery(T::ClassName, *review);
    query.include(includes);
    // Rows saved in one batch share a millisecond; their objectId keeps them in one order.
    if (oldestFirst)
        query.orderByAscending(QStringLiteral("createdAt")).addAscending(QStringLiteral("objectId"));
    auto result = co_await findAllOf<T>(query);
    co_return result;
}

QCoro::Task<QList<ParseReviewCommitPtr>> ParseService::getReviewCommits(ParseReviewPtr review)
{
    // Commits need no expanded column and come oldest first, in the order they were added.
    const QStringList includes;
    auto rows = co_await rowsOfReview<ParseReviewCommit>(std::move(review), includes, true);
    co_return rows;
}

QCoro::Task<QList<ParseReviewUserPtr>> ParseService::getReviewUsers(ParseReviewPtr review)
{
    // Participants come with their user expanded, in no requested order.
    const QStringList includes{QStringLiteral("user")};
    auto rows = co_await rowsOfReview<ParseReviewUser>(std::move(review), includes, false);
    co_return rows;
}

QCoro::Task<QList<ParseReviewAgentPtr>> ParseService::getReviewAgents(ParseReviewPtr review)
{
    const QStringList includes{QStringLiteral("agent")};
    auto rows = co_await rowsOfReview<ParseReviewAgent>(std::move(review), includes, false);
    co_return rows;
}

QCoro::Task<QList<ParseReviewAnnotationPtr>> ParseService::getReviewAnnotations(ParseReviewPtr review)
{
    // Annotations expand both a human and an agent author, since either may have written one, and
    // come oldest first.
    const QStringList includes{QStringLiteral("user"), QStringLiteral("agent")};
    auto rows = co_await rowsOfReview<ParseReviewAnnotation>(std::move(review), includes, true);
    co_return rows;
}

// Returns only the commits whose save succeeded; a failed save is skipped and the rest are still
// tried. A null review gives an empty list and saves nothing.
QCoro::Task<QList<ParseReviewCommitPtr>> ParseService::addCommitsToReview(QStringList commitHashes,
                                                                          ParseReviewPtr review)
{
    QList<ParseReviewCommitPtr> saved;
    if (!review)
        co_return saved;
    for (const QString &hash : std::as_const(commitHashes)) {
        auto commit = std::make_shared<ParseReviewCommit>();
        commit->setHash(hash);
        commit->setReview(*review);
        const bool succeeded = co_await save(commit);
        if (succeeded)
            saved.append(commit);
    }
    co_return saved;
}

// The annotation is written by the signed-in user; without one, or without a review, nothing is
// saved and the result is empty.
QCoro::Task<ParseReviewAnnotationPtr> ParseService::createReviewAnnotation(QString body, ParseReviewPtr review,
                                                                           AnnotationType type, AnnotationPlace place)
{
    if (!m_currentUser || !review)
        co_return {};
    auto annotation = std::make_shared<ParseReviewAnnotation>();
    annotation->setReview(*review);
    annotation->setUser(*m_currentUser);
    annotation->setBody(body);
    annotation->setType(type);
    writePlace(*annotation, place);
    const bool succeeded = co_await save(annotation);
    if (!succeeded)
        co_return {};
    co_return annotation;
}

// Needs no signed-in user. The review and agent are linked only when they carry an objectId, so a
// null or unsaved one is left out and the annotation is saved without it.
QCoro::Task<ParseReviewAnnotationPtr> ParseService::createAgentAnnotation(ParseAgentPtr agent, QString body,
                                                                          ParseReviewPtr review, AnnotationType type,
                                                                          AnnotationPlace place)
{
    auto annotation = std::make_shared<ParseReviewAnnotation>();
    annotation->setBody(body);
    annotation->setType(type);
    if (review && !review->objectId().isEmpty())
        annotation->setReview(*review);
    if (agent && !agent->objectId().isEmpty())
        annotation->setAgent(*agent);
    writePlace(*annotation, place);
    const bool succeeded = co_await save(annotation);
    if (!succeeded)
        co_return {};
    co_return annotation;
}

// Only agents whose "enabled" column is true, sorted by name.
QCoro::Task<QList<ParseAgentPtr>> ParseService::getAgents()
{
    parse::ParseQuery query(ParseAgent::ClassName);
    query.whereEqualTo(QStringLiteral("enabled"), true).orderByAscending(QStringLiteral("name"));
    auto result = co_await findAllOf<ParseAgent>(query);
    co_return result;
}

// The first review of the repository staged from this tree hash whose state is anything but
// abandoned; the state is compared by its stored name. Unlike most look-ups here it needs no
// signed-in user.
QCoro::Task<ParseReviewPtr> ParseService::findReviewByStagedTreeHash(ParseRepositoryPtr repository, QString treeHash)
{
    if (!repository || !m_client)
        co_return {};
    parse::ParseQuery query(ParseReview::ClassName);
    query.whereEqualTo(QStringLiteral("repo"), *repository)
        .whereEqualTo(QStringLiteral("stagedTreeHash"), treeHash)
        .whereNotEqualTo(QStringLiteral("state"), enumName(ReviewState::abandoned));
    const auto result = co_await m_client->first(query);
    if (!result.ok())
        co_return {};
    co_return std::dynamic_pointer_cast<ParseReview>(result.value());
}

// Returns true only when every child row and then the review itself were deleted; a null review,
// one without an objectId, or no client gives false at once.
QCoro::Task<bool> ParseService::deleteReview(ParseReviewPtr review)
{
    if (!review || review->objectId().isEmpty() || !m_client)
        co_return false;
    // Only the review's creator may delete it; anyone else would strip the rows they may
    // delete (their own annotations) before the first refusal.
    const KorvalenUserPtr creator = review->user();
    // The check applies only when both the review's user and a signed-in user are known; if either
    // is missing, deletion goes ahead.
    if (creator && m_currentUser && creator->objectId() != m_currentUser->objectId())
        co_return false;

    // Children first, every page of them, in this order; the review goes only when all of
    // them went, so a refused delete never leaves a stripped review reported as deleted.
    static const QStringList childClasses{ParseReviewAgent::ClassName, ParseReviewAnnotation::ClassName,
                                          ParseReviewCommit::ClassName, ParseReviewUser::ClassName};
    for (const QString &className : childClasses) {
        const parse::ParseQuery query = reviewRowsQuery(className, *review);
        // A failed look-up of any class stops the deletion with the review still present.
        const auto rows = co_await m_client->findAll(query);
        if (!rows.ok())
            co_return false;
        for (const parse::ObjectPtr &row : rows.value()) {
            const auto deleted = co_await m_client->deleteObject(row);
            // The first refused delete stops here: rows already deleted stay deleted, the review
            // remains, and false is returned.
            if (!deleted.ok())
                co_return false;
        }
    }
    const auto result = co_await m_client->deleteObject(review);
    co_return result.ok();
}
