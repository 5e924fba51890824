#pragma once

#include "core/models/agent_request.h"
#include "core/models/parse_review_agent.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// The pure rules of an AI agent run: when a prompt is cut into chunks, how files are
// grouped into chunks, how the model's ratings become the run's rating, and when a run
// whose runner went quiet counts as failed.
namespace agent_run {

// Largest prompt sent in one call, and largest chunk, in UTF-16 code units.
inline constexpr qsizetype kPromptCharLimit = 475000;
// A chunk's count starts here, for the prompt's header.
inline constexpr qsizetype kChunkBaseCharCount = 2000;

inline constexpr qint64 kMinRating = 0;
inline constexpr qint64 kMaxRating = 5;

// A prompt of exactly the limit still goes in one call.
bool needsChunking(const QString &prompt);

// Whole files in order; a chunk closes when the next file would pass the limit, so a file
// whose estimate alone passes it is sent in a chunk of its own.
QList<QList<AgentFlatFileContext>> groupFilesIntoChunks(const QList<AgentFlatFileContext> &files);

// A model's rating brought into 0 to 5. The answer is read as written; the run applies
// this to each rating it takes, before averaging or storing it.
qint64 clampRating(qint64 rating);

// The mean of chunk ratings rounded to the nearest integer, halves away from zero
// (2.5 -> 3); none when no chunk gave a rating.
std::optional<qint64> meanRating(const QList<qint64> &ratings);

// A running run's client stamps it this often; one silent for the lease is gone (killed,
// crashed, asleep), and its run counts as failed for everyone, so it can be restarted.
inline constexpr std::chrono::milliseconds kHeartbeatInterval = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kRunLease = std::chrono::minutes(3);

// The status a run counts as at `now`: failed for a running run last heard from more than
// `lease` ago (its heartbeat, else its last save), else its stored status. Throws as
// ParseReviewAgent::status() does for a status no value names.
AgentStatus shownStatus(const ParseReviewAgent &run, const QDateTime &now, std::chrono::milliseconds lease = kRunLease);

} // namespace agent_run
