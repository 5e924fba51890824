#pragma once

#include "core/models/commit_file.h"

#include <QString>

// The selected cell of the commits-by-files matrix; the file's `filename` names its row.
struct MatrixCell {
    QString commitSha;
    CommitFile file;

    bool operator==(const MatrixCell &) const = default;
};
