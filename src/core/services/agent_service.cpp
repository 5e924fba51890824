/*
 * Runs the AI reviewers of a review. Each pending review-agent row is started on the backend and
 * given a prompt, built either from commit files fetched through the git API or from staged diffs.
 * The model's answer is parsed into annotations that ParseService stores, and then the run is
 * marked completed or failed. _runPending takes the runs one after another. _guardedRun wraps each
 * run with start, heartbeat, loading of findings already saved, and completion or failure.
 * m_underWay lists the runs between start and end, so failRunsUnderWay can mark them failed on
 * quit.
 */
#include "core/services/agent_service.h"

#include "core/errors/exception.h"
#include "core/services/agent_run_rules.h"
#include "core/services/git_api_service.h"
#include "core/services/parse_service.h"
#include "core/services/vendor_api_exception.h"
#include "core/services/vendor_api_service.h"
#include "core/utils/agent_answer_parser.h"
#include "core/utils/detached_task.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <exception>

namespace {

const QString instructions = QStringLiteral("Review this code for bugs, issues, and improvements.");
const QString removedStatus = QStringLiteral("removed");

// The sleeper used when the constructor receives none; it really waits on a Qt timer.
QCoro::Task<> timerWait(std::chrono::seconds duration)
{
    co_await QCoro::sleepFor(duration);
}

// Used in error lines, so a row without an agent reference still gets a name.
QString agentName(const ParseReviewAgentPtr &reviewAgent)
{
    const ParseAgentPtr agent = reviewAgent->agent();
    return agent ? agent->name() : QStringLiteral("Unknown");
}

QString ratingText(const std::optional<qint64> &rating)
{
    return rating ? QString::number(*rating) : QStringLiteral("null");
}

// An absent rating stays absent instead of being clamped to 0.
std::optional<qint64> clampedRating(const AgentResponse &response)
{
    return response.rating ? std::optional<qint64>(agent_run::clampRating(*response.rating)) : std::nullopt;
}

// A reply without a review in it fails the run: the user sees that and can restart it,
// where a run completed with nothing would hide the loss.
AgentResponse readAnswer(const PromptReply &reply)
{
    std::optional<AgentResponse> response = parseAgentAnswer(reply.text);
    if (!response)
        throw Exception(QStringLiteral("The model's answer holds no review that can be read (%1 characters)")
                            .arg(reply.text.size()));
    return std::move(*response);
}

// Each path's last commit, so every finding lands on a cell that shows the file.
QHash<QString, QString> lastCommitByPath(const QList<AgentFlatFileContext> &files)
{
    // insert overwrites, so when a path appears in several commits, the one flattened last
    // supplies the hash.
    QHash<QString, QString> hashes;
    for (const AgentFlatFileContext &file : files)
        hashes.insert(file.filePath, file.lastCommitHash);
    return hashes;
}

// A finding's place, type and body: what makes two of one agent's findings the same.
QString findingKey(const ParseService::AnnotationPlace &place, AnnotationType type, const QString &body)
{
    // The fields are joined with NUL characters so neighbouring fields cannot run together. A
    // missing path or hash counts as "" and a missing line as 0, so a missing field and an empty
    // one give the same key.
    return QStringList{place.filePath.value_or(QString()), QString::number(place.lineNumber.value_or(0)),
                       place.hash.value_or(QString()), enumName(type), body}
        .join(QChar(0));
}

// One finding unless `saved` holds it already; a failure is logged as "Failed to save <what>".
QCoro::Task<> saveFinding(ParseService &parse, const Logger &log, ParseAgentPtr agent, ParseReviewPtr review,
                          QString body, AnnotationType type, ParseService::AnnotationPlace place, QSet<QString> &saved,
                          QString what)
{
    // The key is added only after the backend confirms the store. A finding whose save failed can
    // therefore be saved again by a later answer that repeats it.
    const QString key = findingKey(place, type, body);
    if (saved.contains(key))
        co_return;
    // Errors are logged and swallowed, so one finding that cannot be saved never fails the run.
    try {
        const ParseReviewAnnotationPtr stored = co_await parse.createAgentAnnotation(agent, body, review, type, place);
        if (stored)
            saved.insert(key);
        else
            log.error(QStringLiteral("Failed to save %1: the backend did not store it").arg(what));
    } catch (const std::exception &error) {
        log.error(QStringLiteral("Failed to save %1: %2").arg(what, errorText(error)));
    }
}

// The flag is cleared before the result is checked, so a refused stamp still lets the next tick
// try again. The throw ends only this detached task, not the run.
QCoro::Task<> beat(ParseService &parse, QString runId, std::shared_ptr<bool> beating)
{
    const bool stamped = co_await parse.beatAgent(runId);
    *beating = false;
    if (!stamped)
        throw Exception(QStringLiteral("The backend did not store the heartbeat"));
}

// Stamps a run on the backend while the run goes on, one beat at a time; stops when it
// goes out of scope.
class RunHeartbeat {
public:
    // The lambda copies runId and the shared flag, but it captures parse by reference, so the
    // ParseService must outlive the heartbeat.
    RunHeartbeat(ParseService &parse, const QString &runId, std::chrono::milliseconds interval, const Logger &log)
    {
        m_timer.setInterval(interval);
        // With m_timer as the context object, the connection dies with the timer, so destroying
        // RunHeartbeat stops further ticks.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [&parse, runId, beating = m_beating, log] {
            // A tick that comes while the previous beat is still awaited is skipped, so beats
            // never overlap.
            if (*beating)
                return;
            *beating = true;
            startDetached(beat(parse, runId, beating), QStringLiteral("Heartbeat of agent run ") + runId, log);
        });
        // QTimer fires first after one full interval, not at once.
        m_timer.start();
    }

private:
    QTimer m_timer;
    // Shared with each detached beat, so the beat can clear the flag even after the heartbeat
    // object is gone.
    std::shared_ptr<bool> m_beating = std::make_shared<bool>(false);
};

} // namespace

// An empty sleeper falls back to timerWait. Liveness supplies the clock, the lease and the
// heartbeat interval used below.
AgentService::AgentService(ParseService &parse, GitApiService &git, VendorApiService &vendor, Sleeper sleeper,
                           Liveness liveness)
    : m_parse(parse)
    , m_git(git)
    , m_vendor(vendor)
    , m_sleeper(sleeper ? std::move(sleeper) : Sleeper(timerWait))
    , m_liveness(std::move(liveness))
{}

AgentStatus AgentService::runStatus(const ParseReviewAgent &run) const
{
    // An injected clock replaces the system's UTC time. Either way, shownStatus compares against
    // this moment.
    const QDateTime now = m_liveness.now ? m_liveness.now() : QDateTime::currentDateTimeUtc();
    return agent_run::shownStatus(run, now, m_liveness.lease);
}

QCoro::Task<> AgentService::runAllAgents(std::optional<Account> account, FilesByCommit filesByCommit,
                                         QList<ParseReviewCommitPtr> reviewCommits, Repository repository,
                                         ParseReviewPtr review, QList<ParseReviewAgentPtr> reviewAgents)
{
    // The lambda captures this coroutine's parameters by reference. They stay valid because the
    // frame lives while _runPending is awaited.
    const RunOne run = [&](ParseReviewAgentPtr reviewAgent) {
        return runAgent(account, filesByCommit, reviewCommits, repository, review, std::move(reviewAgent));
    };
    co_await _runPending(reviewAgents, run);
}

QCoro::Task<> AgentService::runAllAgentsWithLocalDiffs(QList<StagedDiffEntry> stagedFiles, ParseReviewPtr review,
                                                       QList<ParseReviewAgentPtr> reviewAgents)
{
    const RunOne run = [&](ParseReviewAgentPtr reviewAgent) {
        return runAgentWithLocalDiffs(stagedFiles, review, std::move(reviewAgent));
    };
    co_await _runPending(reviewAgents, run);
}

QCoro::Task<> AgentService::_runPending(QList<ParseReviewAgentPtr> reviewAgents, RunOne run)
{
    // Runs go strictly one after another. One agent's failure is collected and does not stop the
    // rest. All failures are thrown together at the end, one "name: error" line each.
    QStringList errors;
    for (const ParseReviewAgentPtr &reviewAgent : std::as_const(reviewAgents)) {
        // A status no value names stops everything: InvalidEnumValue goes to the caller.
        if (!reviewAgent || reviewAgent->status() != AgentStatus::pending)
            continue;
        std::exception_ptr failure;
        try {
            co_await run(reviewAgent);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            errors.append(agentName(reviewAgent) + QStringLiteral(": ") + errorText(failure));
    }
    if (!errors.isEmpty())
        throw Exception(errors.join(u'\n'));
}

QCoro::Task<> AgentService::runAgent(std::optional<Account> account, FilesByCommit filesByCommit,
                                     QList<ParseReviewCommitPtr> reviewCommits, Repository repository,
                                     ParseReviewPtr review, ParseReviewAgentPtr reviewAgent)
{
    const Steps steps = [&](ParseAgentPtr agent, SavedFindings &saved) {
        return _reviewCommits(account, filesByCommit, reviewCommits, repository, review, reviewAgent, std::move(agent),
                              saved);
    };
    co_await _guardedRun(reviewAgent, review, steps);
}

QCoro::Task<> AgentService::runAgentWithLocalDiffs(QList<StagedDiffEntry> stagedFiles, ParseReviewPtr review,
                                                   ParseReviewAgentPtr reviewAgent)
{
    const Steps steps = [&](ParseAgentPtr agent, SavedFindings &saved) {
        return _reviewStaged(stagedFiles, review, reviewAgent, std::move(agent), saved);
    };
    co_await _guardedRun(reviewAgent, review, steps);
}

QCoro::Task<> AgentService::_guardedRun(ParseReviewAgentPtr reviewAgent, ParseReviewPtr review, Steps steps)
{
    // Read before the run can overwrite it, so _completeRun can tell a cleared rating from one
    // that never existed.
    const std::optional<qint64> previousRating = reviewAgent ? reviewAgent->rating() : std::nullopt;
    // A null agent means nothing was started: there was no agent, it was disabled, or the row was
    // not pending. The row is left untouched and no error reaches _runPending.
    const ParseAgentPtr agent = co_await _beginRun(reviewAgent);
    if (!agent)
        co_return;
    const QString name = agent->name();
    // The run is listed only once the backend accepted the start, and it is removed below on
    // either outcome.
    m_underWay.append(reviewAgent);

    // co_await cannot appear inside a catch handler, so the exception is kept here and the failure
    // is handled after the block.
    std::exception_ptr failure;
    try {
        // Held by pointer so the beats can stop before completion is stored. On an exception,
        // unwinding destroys the pointer as well.
        auto heartbeat = std::make_unique<RunHeartbeat>(m_parse, reviewAgent->objectId(), m_liveness.heartbeat, m_log);
        // Loads the findings this agent already stored on the review, for example from an earlier
        // failed run, so they are not stored twice.
        SavedFindings saved = co_await _savedFindings(agent, review);
        co_await steps(agent, saved);
        // From here on, no new beat starts while the completed state is being written.
        heartbeat.reset();
        co_await _completeRun(reviewAgent, review, name, previousRating);
    } catch (...) {
        failure = std::current_exception();
    }
    // Removed before _failRun awaits, so failRunsUnderWay does not mark the same run a second
    // time.
    m_underWay.removeOne(reviewAgent);
    if (failure) {
        co_await _failRun(reviewAgent, name, failure);
        // The original exception goes on to _runPending, which adds it to the combined error.
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> AgentService::failRunsUnderWay()
{
    // Iterates a copy, because runs that finish while this loop awaits remove themselves from
    // m_underWay.
    const QList<ParseReviewAgentPtr> runs = m_underWay;
    for (const ParseReviewAgentPtr &run : runs) {
        const bool marked = co_await m_parse.failAgent(run);
        if (marked)
            m_log.warning(QStringLiteral("Agent run %1 ended as failed: the application quit").arg(run->objectId()));
        else
            m_log.error(QStringLiteral("Could not mark agent run %1 as failed before quitting").arg(run->objectId()));
    }
}

QCoro::Task<> AgentService::_reviewCommits(std::optional<Account> account, FilesByCommit filesByCommit,
                                           QList<ParseReviewCommitPtr> reviewCommits, Repository repository,
                                           ParseReviewPtr review, ParseReviewAgentPtr reviewAgent, ParseAgentPtr agent,
                                           SavedFindings &saved)
{
    // Fetches file contents for every commit before anything is sent.
    const AgentRequest request = co_await _buildRequest(account, filesByCommit, reviewCommits, repository);
    const QString prompt = request.toPromptString();
    m_log.info(QStringLiteral("Sending prompt to %1 (%2), length: %3")
                   .arg(enumDebugName(agent->vendor()), agent->model())
                   .arg(prompt.size()));
    // The size of the whole prompt decides. A 480000-unit prompt is chunked, while one of exactly
    // 475000 goes in a single call.
    if (agent_run::needsChunking(prompt)) {
        m_log.info(QStringLiteral("Prompt exceeds safe limit (%1 > %2), switching to chunked review")
                       .arg(prompt.size())
                       .arg(agent_run::kPromptCharLimit));
        co_await _runChunkedCalls(request, review, reviewAgent, agent, saved);
    } else {
        co_await _runSingleCall(request, prompt, review, reviewAgent, agent, saved);
    }
}

QCoro::Task<> AgentService::_reviewStaged(QList<StagedDiffEntry> stagedFiles, ParseReviewPtr review,
                                          ParseReviewAgentPtr reviewAgent, ParseAgentPtr agent, SavedFindings &saved)
{
    const QString prompt = AgentRequest::buildStagedPromptString(stagedFiles);
    m_log.info(QStringLiteral("Sending staged review prompt to %1 (%2), length: %3")
                   .arg(enumDebugName(agent->vendor()), agent->model())
                   .arg(prompt.size()));
    const QString model = agent->model();
    const QString vendor = enumName(agent->vendor());
    const PromptReply reply = co_await m_vendor.sendPrompt(model, prompt, vendor);
    const AgentResponse response = readAnswer(reply);
    // Staged files belong to no commit, so their findings are saved without a hash.
    const std::optional<QHash<QString, QString>> noCommits;
    co_await _saveAnswer(agent, review, response, noCommits, saved);
    // An answer without a rating clears any rating left from an earlier run.
    reviewAgent->setRating(clampedRating(response));
}

QCoro::Task<ParseAgentPtr> AgentService::_beginRun(ParseReviewAgentPtr reviewAgent)
{
    const ParseAgentPtr agent = reviewAgent ? reviewAgent->agent() : nullptr;
    if (!agent) {
        m_log.error(QStringLiteral("ReviewAgent has no agent reference"));
        co_return {};
    }
    if (!agent->enabled()) {
        m_log.warning(QStringLiteral("Agent %1 is disabled, skipping").arg(agent->name()));
        co_return {};
    }
    // Awaited results go to a local first: GCC 12 mishandles a co_await inside a condition.
    const bool started = co_await m_parse.startAgent(reviewAgent);
    // A false means the backend did not move the row out of pending. The run is then skipped, not
    // failed, and nothing is thrown.
    if (!started) {
        m_log.warning(QStringLiteral("Could not start agent %1 - not in pending state").arg(agent->name()));
        co_return {};
    }
    co_return agent;
}

QCoro::Task<> AgentService::_completeRun(ParseReviewAgentPtr reviewAgent, ParseReviewPtr review, QString agentName,
                                         std::optional<qint64> previousRating)
{
    // A refused save leaves the run running on the backend: that is a failure, not a success.
    const bool completed = co_await m_parse.completeAgent(reviewAgent, review);
    if (!completed)
        throw Exception(QStringLiteral("The backend did not store the completed run of agent %1").arg(agentName));
    // completeAgent recalculates only for a run with a rating; one whose old rating was
    // cleared must leave the review's mean too.
    if (previousRating && !reviewAgent->rating() && review)
        co_await m_parse.recalculateReviewRating(review);
    m_log.info(QStringLiteral("Agent %1 completed successfully with rating: %2")
                   .arg(agentName, ratingText(reviewAgent->rating())));
}

QCoro::Task<> AgentService::_failRun(ParseReviewAgentPtr reviewAgent, QString agentName, std::exception_ptr failure)
{
    // Logged before the backend call, so the cause is recorded even if marking the run fails.
    m_log.error(QStringLiteral("Agent %1 failed: %2").arg(agentName, errorText(failure)));
    const bool marked = co_await m_parse.failAgent(reviewAgent);
    if (!marked)
        m_log.error(QStringLiteral("Could not mark agent %1 as failed").arg(agentName));
}

QCoro::Task<AgentRequest> AgentService::_buildRequest(std::optional<Account> account, FilesByCommit filesByCommit,
                                                      QList<ParseReviewCommitPtr> reviewCommits, Repository repository)
{
    // One commit context per review commit, in the given order. A null commit gives an empty hash
    // and, unless the map holds that key, no files.
    AgentRequest request;
    request.instructions = instructions;
    for (const ParseReviewCommitPtr &reviewCommit : std::as_const(reviewCommits)) {
        const QString hash = reviewCommit ? reviewCommit->hash() : QString();
        const QList<CommitFile> files = filesByCommit.value(hash);
        // Commits are fetched one after another, never in parallel.
        QList<AgentFileContext> contexts = co_await _fetchFileContents(account, hash, files, repository);
        request.commits.append(AgentCommitContext{hash, std::move(contexts)});
    }
    co_return request;
}

QCoro::Task<QList<AgentFileContext>> AgentService::_fetchFileContents(std::optional<Account> account, QString hash,
                                                                      QList<CommitFile> files, Repository repository)
{
    QList<AgentFileContext> contexts;
    for (const CommitFile &file : std::as_const(files)) {
        std::optional<QString> content;
        // A removed file gets no fetch and no content. A failed fetch is logged, and the file is
        // still sent with only its patch and status.
        if (file.status != removedStatus) {
            const QString path = file.filename;
            try {
                content = co_await m_git.getFileContent(account, repository, path, hash);
            } catch (const std::exception &error) {
                m_log.error(QStringLiteral("Failed to fetch content for %1: %2").arg(path, errorText(error)));
            }
        }
        contexts.append(AgentFileContext{file.filename, std::move(content), file.patch, file.status});
    }
    co_return contexts;
}

QCoro::Task<> AgentService::_runSingleCall(AgentRequest request, QString prompt, ParseReviewPtr review,
                                           ParseReviewAgentPtr reviewAgent, ParseAgentPtr agent, SavedFindings &saved)
{
    const QString model = agent->model();
    const QString vendor = enumName(agent->vendor());
    const PromptReply reply = co_await m_vendor.sendPrompt(model, prompt, vendor);
    const AgentResponse response = readAnswer(reply);
    // Hashes are taken from every file in the request, so a finding on any of its paths lands on
    // that path's last commit.
    const std::optional<QHash<QString, QString>> hashes = lastCommitByPath(request.flattenToFiles());
    co_await _saveAnswer(agent, review, response, hashes, saved);
    reviewAgent->setRating(clampedRating(response));
}

QCoro::Task<> AgentService::_runChunkedCalls(AgentRequest request, ParseReviewPtr review,
                                             ParseReviewAgentPtr reviewAgent, ParseAgentPtr agent, SavedFindings &saved)
{
    const QList<AgentFlatFileContext> files = request.flattenToFiles();
    const QList<QList<AgentFlatFileContext>> chunks = agent_run::groupFilesIntoChunks(files);
    m_log.info(QStringLiteral("Split %1 files into %2 chunks").arg(files.size()).arg(chunks.size()));

    const std::optional<QHash<QString, QString>> hashes = lastCommitByPath(files);
    const QString model = agent->model();
    const QString vendor = enumName(agent->vendor());
    QList<qint64> ratings;
    // A failing chunk ends the run; what the earlier chunks saved stays.
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        m_log.info(
            QStringLiteral("Processing chunk %1/%2 (%3 files)").arg(i + 1).arg(chunks.size()).arg(chunks[i].size()));
        // Each prompt holds only its own chunk's files, so findings from different chunks never
        // overlap by file.
        const QString prompt = AgentRequest::buildChunkPromptString(chunks[i]);
        // Only chunked calls retry. In a single call, a rate-limit error fails the run at once.
        const PromptReply reply = co_await _sendWithRetry(model, prompt, vendor);
        const AgentResponse response = readAnswer(reply);
        co_await _saveAnswer(agent, review, response, hashes, saved);
        // A chunk without a rating is left out of the mean, not counted as 0. For example, ratings
        // 4, none and 3 give 3.5, which rounds to 4.
        if (const std::optional<qint64> rating = clampedRating(response))
            ratings.append(*rating);
    }
    // No rating from any chunk clears an old one, as a single call without rating does.
    reviewAgent->setRating(agent_run::meanRating(ratings));
}

QCoro::Task<PromptReply> AgentService::_sendWithRetry(QString model, QString prompt, QString vendor)
{
    // attempt counts the retries already made, so the prompt is sent at most maxRetries + 1 times.
    for (int attempt = 0;;) {
        try {
            co_return co_await m_vendor.sendPrompt(model, prompt, vendor);
        } catch (const VendorApiException &error) {
            // Only the backend's rate-limit status is retried, never a text that happens to hold "429".
            if (!error.isRateLimited() || attempt >= maxRetries)
                throw;
        }
        ++attempt;
        // The waits grow linearly: retryStep, then twice retryStep, and so on up to maxRetries
        // times retryStep.
        const std::chrono::seconds wait = retryStep * attempt;
        m_log.warning(QStringLiteral("Rate limited (attempt %1/%2), waiting %3s before retry")
                          .arg(attempt)
                          .arg(maxRetries)
                          .arg(wait.count()));
        // Awaited outside the catch block, where co_await is not allowed. A non-rate-limit error
        // never reaches this line.
        co_await m_sleeper(wait);
    }
}

QCoro::Task<AgentService::SavedFindings> AgentService::_savedFindings(ParseAgentPtr agent, ParseReviewPtr review)
{
    SavedFindings saved;
    // Reads all annotations of the review and keeps only those written by this agent.
    const QList<ParseReviewAnnotationPtr> annotations = co_await m_parse.getReviewAnnotations(review);
    for (const ParseReviewAnnotationPtr &annotation : annotations) {
        const ParseAgentPtr author = annotation->agent();
        if (!author || author->objectId() != agent->objectId())
            continue;
        ParseService::AnnotationPlace place;
        // The place is rebuilt by the same rules _saveAnswer uses: an empty path or hash and a
        // line below 1 count as absent. Stored findings therefore give the same keys as new ones.
        if (!annotation->filePath().isEmpty())
            place.filePath = annotation->filePath();
        if (annotation->lineNumber() >= 1)
            place.lineNumber = annotation->lineNumber();
        if (!annotation->hash().isEmpty())
            place.hash = annotation->hash();
        try {
            saved.insert(findingKey(place, annotation->type(), annotation->body()));
        } catch (const std::exception &error) {
            // A type no value names is no finding this agent writes.
            m_log.warning(QStringLiteral("Unreadable finding %1: %2").arg(annotation->objectId(), errorText(error)));
        }
    }
    co_return saved;
}

QCoro::Task<> AgentService::_saveAnswer(ParseAgentPtr agent, ParseReviewPtr review, AgentResponse response,
                                        std::optional<QHash<QString, QString>> hashByPath, SavedFindings &saved)
{
    for (const AgentAnnotation &annotation : std::as_const(response.annotations)) {
        ParseService::AnnotationPlace place;
        // A hash is attached only when the path is among the request's files. An unknown path, or
        // a staged review with no map, saves the finding without one.
        if (!annotation.filePath.isEmpty()) {
            place.filePath = annotation.filePath;
            if (hashByPath && hashByPath->contains(annotation.filePath))
                place.hash = hashByPath->value(annotation.filePath);
        }
        // Lines below 1 are treated as no line, so such a finding is attached to its file or to
        // the review as a whole.
        if (annotation.lineNumber >= 1)
            place.lineNumber = annotation.lineNumber;
        co_await saveFinding(m_parse, m_log, agent, review, annotation.body, annotation.type, place, saved,
                             QStringLiteral("annotation"));
    }
    // The summary is saved last, as a comment with no place. An empty summary saves nothing.
    if (response.summary.isEmpty())
        co_return;
    co_await saveFinding(m_parse, m_log, agent, review, response.summary, AnnotationType::comment, {}, saved,
                         QStringLiteral("summary annotation"));
}
