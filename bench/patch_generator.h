#pragma once

#include <QString>
#include <QStringList>

// Deterministic inputs of the diff benchmarks, made alike on every run.
namespace benchdata {

// One file's git diff of about `lines` lines (file header included, so unified-diff readers
// that need it accept the same text): hunks with correct counts and code-like lines of
// varied length, additions, deletions and blank context lines.
QString generatePatch(int lines);

// `count` file paths of a repository-like layout: nested directories that many files share.
QStringList generatePaths(int count);

} // namespace benchdata
