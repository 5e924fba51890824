#pragma once

#include <QString>
#include <optional>

// One staged file handed to the AI agents: its path, status and staged diff, and its
// staged text when git gave one (never for a removed file).
struct StagedDiffEntry {
    QString filename;
    QString status;
    std::optional<QString> patch;
    std::optional<QString> sourceContent;

    bool operator==(const StagedDiffEntry &) const = default;
};
