#pragma once

#include <QString>
#include <QStringList>

// Deterministic inputs of the diff benchmarks, made alike on every run.
namespace benchdata {

// One file's git diff of about `lines` lines (file header included, so unified-diff readers
// that need it accept the same text): hunks with correct counts and code-like lines of
// varied length, additions, deletions and blank context lines.
QString generatePatch(int lines);

// A whole `git diff` of about `lines` lines over many files, as git writes it: files changed
// by a few lines and a few by many, some added, deleted or renamed, and now and then a line
// of non-ASCII text. Ends with a line break.
QString generateGitPatch(int lines);

// `count` file paths of a repository-like layout: nested directories that many files share.
QStringList generatePaths(int count);

} // namespace benchdata
