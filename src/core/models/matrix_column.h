#pragma once

#include <QString>
#include <optional>

// One commit column of the commits-by-files matrix.
struct MatrixColumn {
    QString commitSha; // "" for the column of a local clone's staged changes
    QString label;     // the short hash, or "Staged"
    std::optional<QString> tooltip;

    bool operator==(const MatrixColumn &) const = default;
};
