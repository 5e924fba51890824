#pragma once

#include "core/models/account.h"
#include "core/models/agent_request.h"
#include "core/models/agent_response.h"
#include "core/models/commit_file.h"
#include "core/models/parse_review.h"
#include "core/models/parse_review_agent.h"
#include "core/models/parse_review_commit.h"
#include "core/models/prompt_reply.h"
#include "core/models/repository.h"
#include "core/models/staged_diff_entry.h"
#include "core/services/agent_run_rules.h"
#include "core/utils/logger.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class GitApiService;
class ParseService;
class VendorApiService;

// How a run shows it is alive, and when one counts as gone.
struct AgentRunLiveness {
    std::chrono::milliseconds heartbeat = agent_run::kHeartbeatInterval;
    std::chrono::milliseconds lease = agent_run::kRunLease;
    std::function<QDateTime()> now; // the system clock when empty
};

// Runs the AI review agents of one review: each pending run is marked running, gets the
// changed files as a prompt (cut into chunks of whole files when it is too long for one
// call), sends it through the backend, saves the findings, a summary and the rating, and
// ends completed or failed. Agents run one after another; nothing is kept between calls.
// While a run goes on its row is stamped now and then, so that everyone can tell a run
// whose client is gone (shown failed, and restartable); a restarted run does not post
// again the findings it had already saved.
class AgentService {
public:
    // The changed files of each commit, as the caller loaded them.
    using FilesByCommit = QHash<QString, QList<CommitFile>>;
    // How the waits between retries of a rate-limited call are spent.
    using Sleeper = std::function<QCoro::Task<>(std::chrono::seconds)>;

    using Liveness = AgentRunLiveness;

    static constexpr int maxRetries = 3;
    static constexpr std::chrono::seconds retryStep{60};

    // All three must outlive the service. Without a sleeper the waits are real timers.
    AgentService(ParseService &parse, GitApiService &git, VendorApiService &vendor, Sleeper sleeper = {},
                 Liveness liveness = {});

    // The status a run counts as now, for every screen and action: a running run whose
    // client went quiet for the lease is failed. Throws as ParseReviewAgent::status().
    AgentStatus runStatus(const ParseReviewAgent &run) const;

    // Every pending run over the review's commits, in the given order. A failed agent does
    // not stop the next; afterwards one Exception lists "<agent name>: <error text>" per
    // failed agent, a line each.
    QCoro::Task<> runAllAgents(std::optional<Account> account, FilesByCommit filesByCommit,
                               QList<ParseReviewCommitPtr> reviewCommits, Repository repository, ParseReviewPtr review,
                               QList<ParseReviewAgentPtr> reviewAgents);
    // The same over a local clone's staged changes.
    QCoro::Task<> runAllAgentsWithLocalDiffs(QList<StagedDiffEntry> stagedFiles, ParseReviewPtr review,
                                             QList<ParseReviewAgentPtr> reviewAgents);

    // One run. A run without agent, with a disabled agent or that cannot be started is
    // skipped quietly; any other failure marks the run failed and is rethrown.
    QCoro::Task<> runAgent(std::optional<Account> account, FilesByCommit filesByCommit,
                           QList<ParseReviewCommitPtr> reviewCommits, Repository repository, ParseReviewPtr review,
                           ParseReviewAgentPtr reviewAgent);
    QCoro::Task<> runAgentWithLocalDiffs(QList<StagedDiffEntry> stagedFiles, ParseReviewPtr review,
                                         ParseReviewAgentPtr reviewAgent);

    // Runs this service has started and not yet ended.
    bool hasRunsUnderWay() const { return !m_underWay.isEmpty(); }
    // Stores every run under way as failed, for an application that quits before their
    // answers come: a run left "running" would wait for a client that is gone.
    QCoro::Task<> failRunsUnderWay();

private:
    using RunOne = std::function<QCoro::Task<>(ParseReviewAgentPtr)>;
    // Each pending run in turn, one failure not stopping the next; then the combined error.
    QCoro::Task<> _runPending(QList<ParseReviewAgentPtr> reviewAgents, RunOne run);
    // The findings a run has saved, as keys of their place, type and body, so that a restart
    // does not post them again.
    using SavedFindings = QSet<QString>;
    // Ask the model and save its answer with the run's rating; the run is already running.
    using Steps = std::function<QCoro::Task<>(ParseAgentPtr, SavedFindings &)>;
    // Starts the run, takes the steps and completes it; a failure marks it failed and is rethrown.
    QCoro::Task<> _guardedRun(ParseReviewAgentPtr reviewAgent, ParseReviewPtr review, Steps steps);
    QCoro::Task<> _reviewCommits(std::optional<Account> account, FilesByCommit filesByCommit,
                                 QList<ParseReviewCommitPtr> reviewCommits, Repository repository,
                                 ParseReviewPtr review, ParseReviewAgentPtr reviewAgent, ParseAgentPtr agent,
                                 SavedFindings &saved);
    QCoro::Task<> _reviewStaged(QList<StagedDiffEntry> stagedFiles, ParseReviewPtr review,
                                ParseReviewAgentPtr reviewAgent, ParseAgentPtr agent, SavedFindings &saved);
    // What this agent already saved in this review.
    QCoro::Task<SavedFindings> _savedFindings(ParseAgentPtr agent, ParseReviewPtr review);
    // The run's agent once the run is marked running; null when the run is skipped.
    QCoro::Task<ParseAgentPtr> _beginRun(ParseReviewAgentPtr reviewAgent);
    QCoro::Task<> _completeRun(ParseReviewAgentPtr reviewAgent, ParseReviewPtr review, QString agentName,
                               std::optional<qint64> previousRating);
    // Logs the failure and marks the run failed.
    QCoro::Task<> _failRun(ParseReviewAgentPtr reviewAgent, QString agentName, std::exception_ptr failure);

    QCoro::Task<AgentRequest> _buildRequest(std::optional<Account> account, FilesByCommit filesByCommit,
                                            QList<ParseReviewCommitPtr> reviewCommits, Repository repository);
    QCoro::Task<QList<AgentFileContext>> _fetchFileContents(std::optional<Account> account, QString hash,
                                                            QList<CommitFile> files, Repository repository);
    QCoro::Task<> _runSingleCall(AgentRequest request, QString prompt, ParseReviewPtr review,
                                 ParseReviewAgentPtr reviewAgent, ParseAgentPtr agent, SavedFindings &saved);
    QCoro::Task<> _runChunkedCalls(AgentRequest request, ParseReviewPtr review, ParseReviewAgentPtr reviewAgent,
                                   ParseAgentPtr agent, SavedFindings &saved);
    QCoro::Task<PromptReply> _sendWithRetry(QString model, QString prompt, QString vendor);
    // Each finding, then the summary as a comment, leaving out those in `saved` and adding
    // those it saves. `hashByPath` places each finding on the last commit that touched its
    // file; none saves every finding without a commit.
    QCoro::Task<> _saveAnswer(ParseAgentPtr agent, ParseReviewPtr review, AgentResponse response,
                              std::optional<QHash<QString, QString>> hashByPath, SavedFindings &saved);

    ParseService &m_parse;
    GitApiService &m_git;
    VendorApiService &m_vendor;
    Sleeper m_sleeper;
    Liveness m_liveness;
    QList<ParseReviewAgentPtr> m_underWay;
    Logger m_log{"korvalen.agent"};
};
