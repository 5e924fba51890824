/*
 * Builds and caches the review screen's card contents and matrix counts from the ReviewViewModel's
 * rows. Comment cards are kept per objectId and made on first request; participant, agent and Run
 * Agents contents are made together as one People value; counts are tallied for every (commit,
 * path) cell in one pass over the annotations. annotationsChanged, reviewChanged and filesArrived
 * drop the matching caches so the next read rebuilds them, and the caches are mutable so the const
 * getters can fill them. A returned reference stays valid only until the cache it points into is
 * dropped.
 */
#include "core/viewmodels/review_cards.h"

#include "core/models/enums.h"
#include "core/utils/date_formatter.h"
#include "core/viewmodels/review_view_model.h"

namespace {

const QString &unknownAuthor()
{
    static const QString text = QStringLiteral("Unknown");
    return text;
}

const QString &noAccountTip()
{
    static const QString text = QStringLiteral(
        "Connect a Git account for this repository to run agents: they read the changed files through it.");
    return text;
}

QString urlText(const std::optional<QUrl> &url)
{
    return url ? url->toString() : QString();
}

// An annotation of a type this build does not know counts as neither.
std::optional<AnnotationType> typeOf(const ParseReviewAnnotation &annotation)
{
    // tryReadEnum gives none when the stored value cannot be read as an AnnotationType; describe
    // then treats it as a comment, countCells counts it nowhere.
    return tryReadEnum([&] { return annotation.type(); });
}

ParticipantCardContent describeParticipant(const ParseReviewUser &row)
{
    ParticipantCardContent card;
    card.id = row.objectId();
    const KorvalenUserPtr user = row.user();
    card.name = user ? user->nameForDisplay(unknownAuthor()) : unknownAuthor();
    card.avatarUrl = user ? urlText(user->avatarUrl()) : QString();
    // An unreadable status or role falls back to pending and observer, so every participant card
    // still gets both badges, status first.
    const ReviewerStatus status = tryReadEnum([&] { return row.status(); }).value_or(ReviewerStatus::pending);
    const ReviewUserRole role = tryReadEnum([&] { return row.role(); }).value_or(ReviewUserRole::observer);
    card.badges = {ReviewBadges::forReviewerStatus(status), ReviewBadges::forRole(role)};
    // Only an approval carries the reviewer's rating.
    if (role == ReviewUserRole::reviewer && status == ReviewerStatus::approved && row.rating())
        card.rating = double(*row.rating());
    return card;
}

ParticipantCardContent describeAgentRun(const ParseReviewAgent &row, AgentStatus status, bool canRestart)
{
    ParticipantCardContent card;
    card.id = row.objectId();
    card.isAgent = true;
    const ParseAgentPtr agent = row.agent();
    card.name = agent ? agent->name() : QStringLiteral("Unknown Agent");
    card.detail = agent ? agent->model() : QString();
    card.avatarUrl = agent ? urlText(agent->avatarUrl()) : QString();
    card.badges = {ReviewBadges::forAgentStatus(status)};
    // An agent run shows its rating whatever its status, unlike a person's card, which needs an
    // approval.
    if (row.rating())
        card.rating = double(*row.rating());
    card.canRestart = canRestart;
    return card;
}

} // namespace

const CommentCardContent &ReviewCards::comment(const ParseReviewAnnotationPtr &annotation) const
{
    // A shared empty card for a null annotation, so a reference can still be returned.
    static const CommentCardContent none;
    if (!annotation)
        return none;
    // Described on first request and stored by objectId; later calls return the stored card until
    // annotationsChanged or filesArrived removes it.
    auto cached = m_comments.constFind(annotation->objectId());
    if (cached == m_comments.constEnd())
        cached = m_comments.insert(annotation->objectId(), describe(annotation));
    return *cached;
}

const QList<ParticipantCardContent> &ReviewCards::participants() const
{
    return people().participants;
}

const QList<ParticipantCardContent> &ReviewCards::agents() const
{
    return people().agents;
}

const RunAgentsState &ReviewCards::runAgents() const
{
    return people().runAgents;
}

CellCounts ReviewCards::counts(const QString &commitHash, const QString &path) const
{
    // Counted for all cells at once on the first call after a change; a cell with no annotations
    // gives zero counts through value().
    if (!m_counts)
        m_counts = countCells();
    return m_counts->value(Cell(commitHash, path));
}

void ReviewCards::annotationsChanged()
{
    m_comments.clear();
    // Every card will be described afresh, so the record of cards waiting for files goes with
    // them.
    m_describedWithoutFile.clear();
    m_counts.reset();
}

QStringList ReviewCards::filesArrived(const QString &commitHash)
{
    QStringList described;
    // Erases while iterating, so the iterator advances only past entries it keeps; each removed
    // card is dropped so the next comment() call describes it again, now with its line.
    for (auto it = m_describedWithoutFile.begin(); it != m_describedWithoutFile.end();) {
        if (it.value() != commitHash) {
            ++it;
            continue;
        }
        described.append(it.key());
        m_comments.remove(it.key());
        it = m_describedWithoutFile.erase(it);
    }
    return described;
}

void ReviewCards::reviewChanged()
{
    m_people.reset();
}

const ReviewCards::People &ReviewCards::people() const
{
    if (!m_people)
        m_people = describePeople();
    return *m_people;
}

CommentCardContent ReviewCards::describe(const ParseReviewAnnotationPtr &annotation) const
{
    CommentCardContent card;
    card.id = annotation->objectId();
    card.isDefect = typeOf(*annotation).value_or(AnnotationType::comment) == AnnotationType::defect;
    const ParseAgentPtr agent = annotation->agent();
    card.isAgent = agent != nullptr;
    if (agent) {
        card.author = agent->name();
        card.avatarUrl = urlText(agent->avatarUrl());
    } else if (const KorvalenUserPtr user = annotation->user()) {
        card.author = user->nameForDisplay(unknownAuthor());
        card.avatarUrl = urlText(user->avatarUrl());
    } else {
        card.author = unknownAuthor();
    }
    const std::optional<QDateTime> created = annotation->createdAt();
    card.time = created ? DateFormatter::formatDateTime(*created) : QString();
    if (!annotation->filePath().isEmpty()) {
        const QString hash = annotation->hash();
        QString location = hash.isEmpty() ? QString() : shortHash(hash) + QLatin1Char(':');
        location += annotation->filePath();
        if (const std::optional<int> line = m_model.annotationFileLine(annotation))
            location += QLatin1Char(':') + QString::number(*line);
        else if (!agent && annotation->lineNumber() >= 1 && !m_model.getFileForCommit(hash, annotation->filePath()))
            m_describedWithoutFile.insert(annotation->objectId(), hash);
        card.location = location;
    }
    card.body = annotation->body();
    card.canDelete = m_model.isOwnAnnotation(annotation);
    return card;
}

ReviewCards::People ReviewCards::describePeople() const
{
    People people;
    for (const ParseReviewUserPtr &row : m_model.reviewUsers())
        people.participants.append(describeParticipant(*row));
    bool anyPending = false;
    for (const ParseReviewAgentPtr &row : m_model.reviewAgents()) {
        // An unreadable agent status counts as pending, which also keeps Run Agents offered.
        const AgentStatus status = tryReadEnum([&] { return m_model.agentStatus(row); }).value_or(AgentStatus::pending);
        anyPending = anyPending || status == AgentStatus::pending;
        people.agents.append(describeAgentRun(*row, status, m_model.canRestartAgent(row)));
    }
    // Offered to the author or owner while the review is under way and some run waits.
    const ParseReviewPtr &review = m_model.selectedReview();
    RunAgentsState &run = people.runAgents;
    // Shown only with a selected review in the reviewing state, an author or owner as user, and at
    // least one pending run; without an account it is shown but disabled.
    run.shown = review && m_model.canManageReview() && review->knownState() == ReviewState::reviewing && anyPending;
    run.running = m_model.isRunningAgents();
    run.enabled = m_model.account().has_value();
    // The tooltip is set even when an account exists; enabled decides whether it applies.
    run.tooltip = noAccountTip();
    return people;
}

QHash<ReviewCards::Cell, CellCounts> ReviewCards::countCells() const
{
    QHash<Cell, CellCounts> cells;
    for (const ParseReviewAnnotationPtr &annotation : m_model.annotations()) {
        const std::optional<AnnotationType> type = typeOf(*annotation);
        // A comment counts on a line of a file; a defect on the file counts wherever it is.
        const bool comment =
            type == AnnotationType::comment && !annotation->filePath().isEmpty() && annotation->lineNumber() > 0;
        const bool defect = type == AnnotationType::defect;
        if (!comment && !defect)
            continue;
        // operator[] creates the cell with zero counts on its first use.
        CellCounts &counts = cells[Cell(annotation->hash(), annotation->filePath())];
        counts.comments += comment ? 1 : 0;
        counts.defects += defect ? 1 : 0;
    }
    return cells;
}
