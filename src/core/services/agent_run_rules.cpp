/*
 * Implements the agent-run rules as stateless free functions over plain values: a size test for
 * the prompt, a greedy in-order grouping of files into chunks, rating clamping and averaging, and
 * a liveness check that reports a stale running run as failed. Because nothing is shared, the
 * functions can be called in any order.
 */
#include "core/services/agent_run_rules.h"

#include <algorithm>
#include <cmath>

namespace agent_run {

bool needsChunking(const QString &prompt)
{
    return prompt.size() > kPromptCharLimit;
}

QList<QList<AgentFlatFileContext>> groupFilesIntoChunks(const QList<AgentFlatFileContext> &files)
{
    QList<QList<AgentFlatFileContext>> chunks;
    QList<AgentFlatFileContext> current;
    // Every chunk starts with the header allowance, so its files share at most 473000 units unless
    // a single file alone is larger.
    qsizetype size = kChunkBaseCharCount;
    for (const AgentFlatFileContext &file : files) {
        const qsizetype estimate = file.estimatedCharCount();
        // The isEmpty test keeps an oversized first file from closing an empty chunk. With
        // estimates 300000 and 200000, 2000+300000+200000 = 502000 > 475000, so the second file
        // opens a new chunk.
        if (!current.isEmpty() && size + estimate > kPromptCharLimit) {
            chunks.append(std::move(current));
            current = {};
            size = kChunkBaseCharCount;
        }
        current.append(file);
        size += estimate;
    }
    if (!current.isEmpty())
        chunks.append(std::move(current));
    return chunks;
}

qint64 clampRating(qint64 rating)
{
    return std::clamp(rating, kMinRating, kMaxRating);
}

std::optional<qint64> meanRating(const QList<qint64> &ratings)
{
    if (ratings.isEmpty())
        return std::nullopt;
    // The sum is kept as a double. For example, {3, 4} averages 3.5, which rounds to 4.
    double sum = 0;
    for (qint64 rating : ratings)
        sum += static_cast<double>(rating);
    // std::llround rounds halves away from zero.
    return std::llround(sum / static_cast<double>(ratings.size()));
}

AgentStatus shownStatus(const ParseReviewAgent &run, const QDateTime &now, std::chrono::milliseconds lease)
{
    const AgentStatus status = run.status();
    if (status != AgentStatus::running)
        return status;
    // A heartbeat takes precedence over the row's last save time.
    const std::optional<QDateTime> heardFrom = run.heartbeatAt() ? run.heartbeatAt() : run.updatedAt();
    // A row that was never saved has no runner elsewhere to lose.
    if (!heardFrom)
        return status;
    // A silence of exactly the lease still counts as alive. With the 3-minute lease, a run last
    // heard from 180001 ms ago shows as failed.
    return heardFrom->msecsTo(now) > lease.count() ? AgentStatus::failed : status;
}

} // namespace agent_run
