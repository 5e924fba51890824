#pragma once

#include "core/models/commit_file.h"

#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// What `git` prints for the staged changes of a clone, read into plain data. Every function
// is stateless and takes git's bytes as they came; none runs git (GitCliService does).
namespace gitoutput {

// True when the bytes are well-formed UTF-8 throughout.
bool isUtf8(const QByteArray &bytes);
// Text that git hands over as bytes (file names, file contents carry no encoding). A byte
// that is not part of UTF-8 is read as Windows-1252, where such files most often come from,
// rather than shown as U+FFFD; a line reads the same whatever the lines around it hold.
QString gitText(const QByteArray &bytes);

// A pathspec that finds `path` and nothing git could take for magic. An argument cannot
// carry bytes that are not UTF-8: each of them becomes a pattern of one byte, which may find
// a few paths more, whose sections are then left out by their headers.
QString pathspec(const QByteArray &path);

struct NameStatusEntry {
    QChar letter;
    QByteArray path;       // the path in the index (the new path of a rename or copy)
    QByteArray sourcePath; // the path before a rename or copy; empty otherwise

    bool operator==(const NameStatusEntry &) const = default;
};
// Records of "diff --name-status -z": the status, then one path, or two for a rename or copy.
QList<NameStatusEntry> parseNameStatus(const QByteArray &output);

// Records of "diff --numstat -z", keyed by the path in the index; a later record of a path
// replaces an earlier one. A binary file's counts ("-") are 0.
QHash<QByteArray, CommitFile::LineCounts> parseNumstat(const QByteArray &output);

// The word a file's status letter is shown as: added, removed, renamed, else modified.
QString statusName(QChar letter);

// The staged files in the order of the name-status list, with the counts of the numstat list
// and no patch.
QList<CommitFile> stagedFiles(const QByteArray &nameStatus, const QByteArray &numstat);

// The "diff --git" line of a section from `from` to `to`, quoted as git quotes it.
QByteArray sectionHeader(const QByteArray &from, const QByteArray &to);

// What one file's patch is asked for with: its path, and its old path first when it was
// renamed (without it git shows the file as new); and the headers of its sections.
struct PatchRequest {
    QList<QByteArray> paths;
    QList<QByteArray> headers;
};
PatchRequest patchRequest(const QByteArray &filePath, const QList<NameStatusEntry> &staged);

// The hunks of the sections of `diff` whose header is one of `headers`, each from its first
// hunk header on, without line feeds at the end; none when there are no hunks or they hold
// binary content. A path can have two sections (a file turned into a symlink), and a folder
// that replaced a file brings sections of its own files, which belong to other paths.
std::optional<QString> sectionHunks(const QByteArray &diff, const QList<QByteArray> &headers);

// The text of the one object "cat-file --batch" answered with; none unless it is a blob of
// text that is not empty (a submodule's entry names a commit, a missing name is answered
// "<name> missing", a NUL byte tells binary content).
std::optional<QString> batchText(const QByteArray &output);

// The answer of "rev-parse --is-bare-repository --show-toplevel".
struct WorkTreeAnswer {
    bool bare = false;
    QString top; // empty when git named none
};
WorkTreeAnswer parseWorkTree(const QByteArray &output);

// The names of the filter drivers and protocols in the "-z" output of
// "config --get-regexp ^(filter|protocol)\.", each once, in their first order. A key
// without a subsection (protocol.allow itself) names none.
struct ConfiguredPrograms {
    QList<QByteArray> filters;
    QList<QByteArray> protocols;
};
ConfiguredPrograms parseConfiguredPrograms(const QByteArray &configuration);

} // namespace gitoutput
