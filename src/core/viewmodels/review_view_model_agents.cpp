// ReviewViewModel's agent runs: starting, following and restarting them.
#include "core/viewmodels/review_view_model.h"

#include "core/viewmodels/review_view_model_support.h"

#include "core/errors/exception.h"
#include "core/services/agent_service.h"
#include "core/services/parse_service.h"
#include "core/utils/diff_parser.h"

#include <QHash>
#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace review_view_model_support;

namespace {

// Returned by restartAgent for every refusal and every failed restart, except a disabled agent,
// which gets its own message naming the agent.
const QString FailedToRestartAgent = QStringLiteral("Failed to restart agent.");

} // namespace

// --- agents ----------------------------------------------------------------------------------

QCoro::Task<> ReviewViewModel::runAgents()
{
    // Taken once so that every step after an await works on the review the run began with, even if
    // another review is selected meanwhile. With no selection, no account or a run already under
    // way, the call returns without a message.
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
    // The runs still pending at the start are the ones this call will execute;
    // isAgentRunExecutingHere uses this set to tell them apart from runs another client started.
    m_localAgentRunIds.clear();
    for (const ParseReviewAgentPtr &run : std::as_const(m_reviewAgents))
        if (run->status() == AgentStatus::pending)
            m_localAgentRunIds.insert(run->objectId());
    notifyListeners();
    _track(QStringLiteral("Agent Run Started"), {{ReviewIdKey, review->objectId()}});
    // self becomes null if the view model is destroyed during an await, and each check after an
    // await then returns without touching members. The generation passed to _isCurrent keeps
    // results from replacing the rows of a review selected later.
    const auto self = guard(this);
    const quint64 generation = m_generation;
    try {
        AgentService::FilesByCommit files;
        for (auto it = m_commitFilesByHash.cbegin(); it != m_commitFilesByHash.cend(); ++it)
            files.insert(it.key(), it.value());
        // The lists are copied so the service gets a fixed snapshot while live events keep
        // changing m_reviewCommits and m_reviewAgents during the run.
        const QList<ParseReviewCommitPtr> commits = m_reviewCommits;
        const QList<ParseReviewAgentPtr> agents = m_reviewAgents;
        co_await m_agents.runAllAgents(m_account, files, commits, m_repository, review, agents);
        if (!self)
            co_return;
        const QList<ParseReviewAnnotationPtr> annotations = co_await m_parse.getReviewAnnotations(review);
        if (!self)
            co_return;
        // Fresh annotations are discarded when another review was selected during the run; the
        // tracking, the list reload and the flag reset below still happen.
        if (_isCurrent(generation, review))
            m_annotations = annotations;
        const QList<ParseReviewAgentPtr> runs = co_await m_parse.getReviewAgents(review);
        if (!self)
            co_return;
        if (_isCurrent(generation, review))
            m_reviewAgents = runs;
        _track(QStringLiteral("Agent Run Completed"), {{ReviewIdKey, review->objectId()}});
        // The Reviews list is read again as well, so the list shows whatever the run changed on
        // the reviews.
        co_await loadReviews();
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        // Any exception ends the run with its text as the error; the flags below are still reset,
        // so one failed run does not block the next.
        m_agentRunError = errorText(std::current_exception());
    }
    // Reached after success and after a caught failure, so the running flag and the local set are
    // cleared in both cases unless the object was destroyed.
    m_isRunningAgents = false;
    m_localAgentRunIds.clear();
    notifyListeners();
}

bool ReviewViewModel::isAgentRunExecutingHere(const ParseReviewAgentPtr &reviewAgent) const
{
    // True only while this object's own runAgents call is in progress, the row says running, and
    // the run was pending when that call started.
    return reviewAgent && m_isRunningAgents && reviewAgent->status() == AgentStatus::running
        && m_localAgentRunIds.contains(reviewAgent->objectId());
}

AgentStatus ReviewViewModel::agentStatus(const ParseReviewAgentPtr &reviewAgent) const
{
    if (!reviewAgent)
        return AgentStatus::pending;
    // A run this process executes reports its row's status as stored; any other run's status comes
    // from m_agents.runStatus. A null run counts as pending.
    return isAgentRunExecutingHere(reviewAgent) ? reviewAgent->status() : m_agents.runStatus(*reviewAgent);
}

bool ReviewViewModel::canRestartAgent(const ParseReviewAgentPtr &reviewAgent) const
{
    // Requires isAuthor or isOwner directly, where runAgents and restartAgent ask canManageReview.
    if (!reviewAgent || !(isAuthor() || isOwner()))
        return false;
    const AgentStatus status = agentStatus(reviewAgent);
    if (status != AgentStatus::running && status != AgentStatus::failed)
        return false;
    // Only a running or failed run qualifies, and a running one only when another client started
    // it; a run this process is executing cannot be restarted from here.
    return !isAgentRunExecutingHere(reviewAgent);
}

std::optional<int> ReviewViewModel::annotationFileLine(const ParseReviewAnnotationPtr &annotation) const
{
    // An agent's annotation carries its file line as stored; a person's annotation carries a diff
    // position, which is mapped to a file line through the commit's patch.
    if (!annotation || annotation->lineNumber() < 1)
        return std::nullopt;
    if (annotation->agent())
        return int(annotation->lineNumber());
    // Commit hash and file path joined by a newline form the cache key, one map of diff position
    // to file line per file of a commit.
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
        // An empty map is cached too, so a file without a commit file or patch is not looked up
        // and parsed again for this key.
        cached = m_fileLineByPosition.insert(key, lines);
    }
    const auto line = cached->constFind(int(annotation->lineNumber()));
    // A position that is not in the patch gives no line.
    if (line == cached->constEnd())
        return std::nullopt;
    return *line;
}

QCoro::Task<std::optional<QString>> ReviewViewModel::restartAgent(ParseReviewAgentPtr reviewAgent)
{
    if (!reviewAgent)
        co_return FailedToRestartAgent;
    const ParseAgentPtr agent = reviewAgent->agent();
    // The disabled check comes before the permission check so the user sees why; a run without an
    // agent pointer skips it.
    if (agent && !agent->enabled())
        co_return QStringLiteral("Agent \"%1\" has been disabled and cannot be restarted.").arg(agent->name());
    if (!canManageReview())
        co_return FailedToRestartAgent;
    const auto self = guard(this);
    const bool restarted = co_await m_parse.restartAgent(reviewAgent);
    // If the object was destroyed during the call, only the outcome of the restart is reported and
    // no rows are touched.
    if (!self)
        co_return restarted ? std::nullopt : std::optional<QString>(FailedToRestartAgent);
    if (!restarted)
        co_return FailedToRestartAgent;
    // The runs are read again so the restarted run's new status shows; success is reported even
    // when no review is selected or the selection changed meanwhile.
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
