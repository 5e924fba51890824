#pragma once

#include "core/models/staged_diff_entry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One changed file of one commit as an agent sees it.
struct AgentFileContext {
    QString filePath;
    std::optional<QString> content; // the whole file at that commit; none when removed or not fetched
    std::optional<QString> patch;
    QString status; // "added", "modified", "removed", "renamed", ...

    bool operator==(const AgentFileContext &) const = default;
};

struct AgentCommitContext {
    QString commitHash; // "" when the review commit has none
    QList<AgentFileContext> files;

    bool operator==(const AgentCommitContext &) const = default;
};

// One file merged over every commit of a request, for prompts cut into chunks.
struct AgentFlatFileContext {
    QString filePath;
    std::optional<QString> content; // the last content any commit had
    QStringList diffs;              // one per commit that touched the file with a patch, in order
    QString status;                 // as of the last commit that touched the file
    QString lastCommitHash;

    // Size of the file's part of a chunk prompt, in UTF-16 code units, with room for its
    // headers; used to cut chunks before any prompt text is built.
    qsizetype estimatedCharCount() const;

    bool operator==(const AgentFlatFileContext &) const = default;
};

// What an AI review agent is asked about: the review's commits with their changed files.
struct AgentRequest {
    QString instructions;
    QList<AgentCommitContext> commits;

    // The prompt for the whole request in one model call.
    QString toPromptString() const;

    // One entry per path, in the order paths were first seen over the commits.
    QList<AgentFlatFileContext> flattenToFiles() const;

    // The prompt for one chunk of flat files. Reads no request: the instruction line is fixed.
    static QString buildChunkPromptString(const QList<AgentFlatFileContext> &files);

    // The prompt for a review of a local clone's staged changes.
    static QString buildStagedPromptString(const QList<StagedDiffEntry> &files);
};
