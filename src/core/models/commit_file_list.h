#pragma once

#include "core/models/commit_file.h"

#include <QList>
#include <QString>
#include <optional>

// A host's changed files of a commit or a pull request. `incomplete` says, in words for the
// user, why files are missing (the host cut the list, a later page could not be read); none
// when the list is whole. It reads as a plain list where the reason does not matter.
struct CommitFileList : QList<CommitFile> {
    CommitFileList() = default;
    CommitFileList(QList<CommitFile> files, std::optional<QString> incompleteReason = std::nullopt)
        : QList<CommitFile>(std::move(files))
        , incomplete(std::move(incompleteReason))
    {}

    std::optional<QString> incomplete;

    // The notice of a list that a failure ended early, none without a reason.
    static std::optional<QString> endedEarly(const std::optional<QString> &reason)
    {
        if (!reason)
            return std::nullopt;
        return QStringLiteral("Not every file is listed: ") + *reason;
    }
};
