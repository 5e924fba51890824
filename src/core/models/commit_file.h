#pragma once

#include <QString>
#include <optional>

// One changed file of a commit, a pull request or the staged changes of a local clone.
struct CommitFile {
    QString filename;
    QString status; // "added", "removed", "modified", "renamed", or a host's own word
    int additions = 0;
    int deletions = 0;
    int changes = 0;
    std::optional<QString> patch;

    bool operator==(const CommitFile &) const = default;
};
