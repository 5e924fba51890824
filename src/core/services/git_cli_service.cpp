#include "core/services/git_cli_service.h"

#include "core/errors/exception.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <coroutine>
#include <memory>

namespace {

// Resolved once: every call runs the same program. Empty when git is not on the PATH.
const QString &gitProgram()
{
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("git"));
    return program;
}

// Variables that would point git at another repository, index or object store than the
// folder it runs in (a hook or a terminal inside another clone sets them).
constexpr const char *kRepositoryVariables[] = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_CONFIG", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY", "GIT_DIR", "GIT_WORK_TREE", "GIT_IMPLICIT_WORK_TREE", "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE", "GIT_NO_REPLACE_OBJECTS", "GIT_REPLACE_REF_BASE", "GIT_PREFIX",
    "GIT_INTERNAL_SUPER_PREFIX", "GIT_SHALLOW_FILE", "GIT_COMMON_DIR",
};

// Options before the command: no pager, every path taken literally, a blank context line
// written as " " rather than as an empty line, and names in patch headers quoted only where
// C quoting needs it. Lists are read from "-z" output, which git never quotes.
QStringList globalOptions()
{
    return {QStringLiteral("--no-pager"), QStringLiteral("--literal-pathspecs"), QStringLiteral("-c"),
            QStringLiteral("diff.suppressBlankEmpty=false"), QStringLiteral("-c"), QStringLiteral("core.quotePath=false")};
}

// "diff --cached" with the options that keep the user's configuration (colours, external
// diff and text conversion drivers, rename and order settings) out of what is parsed.
// Renames are always detected and copies never; patch headers carry the a/ and b/ prefixes
// and a submodule is one "Subproject commit" line.
QStringList stagedDiffCommand(const QStringList &options)
{
    return QStringList{QStringLiteral("diff"),          QStringLiteral("--cached"),       QStringLiteral("--no-color"),
                       QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv"),
                       QStringLiteral("--find-renames"), QStringLiteral("-O/dev/null"),
                       QStringLiteral("--src-prefix=a/"), QStringLiteral("--dst-prefix=b/"),
                       QStringLiteral("--submodule=short")}
           + options;
}

// Argument lists are built outside the coroutines: g++ 12 cannot keep the literal arrays of
// QStringLiteral alive across a co_await expression.
QStringList nameStatusArguments()
{
    return stagedDiffCommand({QStringLiteral("--name-status"), QStringLiteral("-z")});
}

QStringList numstatArguments()
{
    return stagedDiffCommand({QStringLiteral("--numstat"), QStringLiteral("-z")});
}

QStringList patchArguments(const QStringList &paths)
{
    return stagedDiffCommand(QStringList{QStringLiteral("--unified=3"), QStringLiteral("--")} + paths);
}

// ":0:" names stage 0 explicitly, so a path such as "0:x" is not read as "x" of stage 0.
// Only a blob has staged text: a submodule's entry names a commit, whose log "show" would
// print.
QStringList showArguments(const QString &filePath)
{
    return {QStringLiteral("cat-file"), QStringLiteral("blob"), QStringLiteral(":0:") + filePath};
}

QStringList writeTreeArguments()
{
    return {QStringLiteral("write-tree")};
}

QStringList gitDirArguments()
{
    return {QStringLiteral("rev-parse"), QStringLiteral("--git-dir")};
}

QStringList workTreeArguments()
{
    return {QStringLiteral("rev-parse"), QStringLiteral("--is-bare-repository"), QStringLiteral("--show-toplevel")};
}

// A name as git writes it in a patch header: in C quotes, with the prefix inside them, when
// it holds a control character, a double quote or a backslash.
QString headerName(const QString &prefix, const QString &path)
{
    const QByteArray bytes = (prefix + path).toUtf8();
    bool needsQuotes = false;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '"' || c == '\\')
            needsQuotes = true;
    }
    if (!needsQuotes)
        return QString::fromUtf8(bytes);
    QByteArray quoted = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\a': quoted += "\\a"; break;
        case '\b': quoted += "\\b"; break;
        case '\t': quoted += "\\t"; break;
        case '\n': quoted += "\\n"; break;
        case '\v': quoted += "\\v"; break;
        case '\f': quoted += "\\f"; break;
        case '\r': quoted += "\\r"; break;
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        default:
            if (u < 0x20 || u == 0x7f) {
                quoted += '\\';
                quoted += char('0' + ((u >> 6) & 7));
                quoted += char('0' + ((u >> 3) & 7));
                quoted += char('0' + (u & 7));
            } else {
                quoted += c;
            }
        }
    }
    quoted += '"';
    return QString::fromUtf8(quoted);
}

QString sectionHeader(const QString &from, const QString &to)
{
    return QStringLiteral("diff --git ") + headerName(QStringLiteral("a/"), from) + QLatin1Char(' ')
           + headerName(QStringLiteral("b/"), to);
}

// The hunks of the sections whose header is one of `headers`, from each section's first
// hunk header on. A path can have two sections (a file turned into a symlink: the file's
// removal and the link's addition), and a folder that replaced a file brings sections of its
// own files, which belong to other paths.
QString hunksOfSections(const QString &diff, const QStringList &headers)
{
    QStringList kept;
    bool inSection = false;
    bool inHunks = false;
    for (QStringView line : QStringView(diff).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("diff --git "))) {
            inSection = headers.contains(line);
            inHunks = false;
            continue;
        }
        if (!inSection)
            continue;
        if (!inHunks && line.startsWith(QLatin1String("@@")))
            inHunks = true;
        if (inHunks)
            kept.append(line.toString());
    }
    return kept.join(QLatin1Char('\n'));
}

// Resumes the awaiting coroutine once the process has finished or failed to start (QCoro's
// start() never resumes after a failed start). The coroutine is resumed from the event
// loop, outside QProcess's own signal handling, so that it may destroy the process.
class ProcessEnd {
public:
    explicit ProcessEnd(QProcess &process) : m_process(process) {}

    bool await_ready() const noexcept { return m_process.state() == QProcess::NotRunning; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto resumed = std::make_shared<bool>(false);
        const auto resume = [awaiting, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            awaiting.resume();
        };
        QObject *context = QCoreApplication::instance();
        QObject::connect(&m_process, &QProcess::finished, context, resume, Qt::QueuedConnection);
        QObject::connect(
            &m_process, &QProcess::errorOccurred, context,
            [resume](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    QProcess &m_process;
};

struct NameStatusEntry {
    QChar letter;
    QString path;       // the path in the index (the new path of a rename or copy)
    QString sourcePath; // the path before a rename or copy; "" otherwise
};

QString pathText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

// Records of "--name-status -z": the status, then one path, or two for a rename or copy.
QList<NameStatusEntry> parseNameStatus(const QByteArray &output)
{
    const QList<QByteArray> fields = output.split('\0');
    QList<NameStatusEntry> entries;
    qsizetype i = 0;
    const auto next = [&]() { return i < fields.size() ? fields.at(i++) : QByteArray(); };
    while (i < fields.size()) {
        const QByteArray status = next();
        if (status.trimmed().isEmpty())
            continue;
        NameStatusEntry entry;
        entry.letter = QLatin1Char(status.at(0));
        if (entry.letter == QLatin1Char('R') || entry.letter == QLatin1Char('C')) {
            entry.sourcePath = pathText(next());
            entry.path = pathText(next());
        } else {
            entry.path = pathText(next());
        }
        entries.append(entry);
    }
    return entries;
}

struct LineCounts {
    qint64 additions = 0;
    qint64 deletions = 0;
};

// Git writes "-" for the counts of a binary file: they count 0.
qint64 countField(const QByteArray &field)
{
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    return ok ? value : 0;
}

// Records of "--numstat -z": "<added>\t<deleted>\t<path>", or, for a rename or copy,
// "<added>\t<deleted>\t" followed by the old and the new path as fields of their own.
// Keyed by the path in the index; a later record of a path replaces an earlier one.
QHash<QString, LineCounts> parseNumstat(const QByteArray &output)
{
    const QList<QByteArray> fields = output.split('\0');
    QHash<QString, LineCounts> counts;
    qsizetype i = 0;
    while (i < fields.size()) {
        const QByteArray &record = fields.at(i++);
        const qsizetype firstTab = record.indexOf('\t');
        const qsizetype secondTab = firstTab < 0 ? -1 : record.indexOf('\t', firstTab + 1);
        if (secondTab < 0)
            continue;
        const LineCounts lineCounts{countField(record.left(firstTab)),
                                    countField(record.mid(firstTab + 1, secondTab - firstTab - 1))};
        QByteArray path = record.mid(secondTab + 1);
        if (path.isEmpty()) {
            i++; // the old path
            path = i < fields.size() ? fields.at(i++) : QByteArray();
        }
        counts.insert(pathText(path), lineCounts);
    }
    return counts;
}

QString statusName(QChar letter)
{
    switch (letter.unicode()) {
    case 'A':
        return QStringLiteral("added");
    case 'D':
        return QStringLiteral("removed");
    case 'R':
        return QStringLiteral("renamed");
    default: // M, and C, T, U and whatever else git reports
        return QStringLiteral("modified");
    }
}

// Drops line feeds at the end only: a last context line of a blank line is " ", and
// trimming all white space would take its space and corrupt the hunk.
QString withoutTrailingLineFeeds(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('\n'))
        --end;
    text.truncate(end);
    return text;
}

} // namespace

QCoro::Task<GitCliService::Result> GitCliService::run(QString repoPath, QStringList arguments, Access access)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : kRepositoryVariables)
        environment.remove(QString::fromLatin1(name));
    // Reading must never take the index lock that the user's own git may be holding.
    if (access == Access::readOnly)
        environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));

    if (gitProgram().isEmpty())
        throw Exception(QStringLiteral("git was not found on the PATH"));

    QProcess process;
    process.setProgram(gitProgram());
    process.setArguments(globalOptions() + arguments);
    process.setWorkingDirectory(repoPath);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());

    process.start(QIODevice::ReadOnly);
    co_await ProcessEnd(process);
    if (process.error() == QProcess::FailedToStart)
        throw Exception(process.errorString());

    Result result;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::CrashExit) {
        result.exitCode = -1;
        if (result.standardError.isEmpty())
            result.standardError = process.errorString();
    } else {
        result.exitCode = process.exitCode();
    }
    co_return result;
}

QCoro::Task<GitCliService::WorkTree> GitCliService::workTree(QString folder)
{
    // git lists every path from the top of the work tree, while a pathspec is taken from the
    // folder it runs in: run in a folder below the top, it would find no file it listed.
    const Result answer = co_await run(folder, workTreeArguments(), Access::readOnly);
    const QList<QByteArray> lines = answer.standardOutput.split('\n');
    WorkTree tree{folder, lines.value(0).trimmed() == "true"};
    if (answer.exitCode == 0 && lines.size() >= 2 && !lines.at(1).isEmpty())
        tree.top = QString::fromUtf8(lines.at(1));
    // Otherwise git's own error follows from the command itself.
    co_return tree;
}

QString GitCliService::bareRepositoryMessage(const QString &failure, const QString &folder)
{
    return failure + QStringLiteral("%1 is a bare repository: it has no working tree and no staged changes").arg(folder);
}

QCoro::Task<QString> GitCliService::diffFailure(QString repoPath, QString standardError)
{
    // Outside a repository "git diff" turns into a comparison of two files and answers
    // with its usage; git's own "not a git repository" tells the cause.
    const Result gitDir = co_await run(repoPath, gitDirArguments(), Access::readOnly);
    co_return gitDir.exitCode != 0 ? gitDir.standardError : standardError;
}

QCoro::Task<QList<CommitFile>> GitCliService::getStagedFiles(QString folder)
{
    const WorkTree tree = co_await workTree(folder);
    if (tree.bare)
        throw Exception(bareRepositoryMessage(QStringLiteral("git diff --cached --name-status failed: "), folder));
    const QString repoPath = tree.top;
    const Result nameStatus = co_await run(repoPath, nameStatusArguments(), Access::readOnly);
    if (nameStatus.exitCode != 0) {
        const QString reason = co_await diffFailure(repoPath, nameStatus.standardError);
        throw Exception(QStringLiteral("git diff --cached --name-status failed: ") + reason);
    }

    const Result numstat = co_await run(repoPath, numstatArguments(), Access::readOnly);
    if (numstat.exitCode != 0) {
        const QString reason = co_await diffFailure(repoPath, numstat.standardError);
        throw Exception(QStringLiteral("git diff --cached --numstat failed: ") + reason);
    }

    const QHash<QString, LineCounts> counts = parseNumstat(numstat.standardOutput);
    QList<CommitFile> files;
    for (const NameStatusEntry &entry : parseNameStatus(nameStatus.standardOutput)) {
        const LineCounts lineCounts = counts.value(entry.path);
        CommitFile file;
        file.filename = entry.path;
        file.status = statusName(entry.letter);
        file.additions = lineCounts.additions;
        file.deletions = lineCounts.deletions;
        file.changes = lineCounts.additions + lineCounts.deletions;
        files.append(file);
    }
    co_return files;
}

QCoro::Task<std::optional<QString>> GitCliService::getStagedDiff(QString folder, QString filePath)
{
    const WorkTree tree = co_await workTree(folder);
    if (tree.bare)
        throw Exception(bareRepositoryMessage(QStringLiteral("git diff --cached failed: "), folder));
    const QString repoPath = tree.top;
    // A renamed file's patch needs both of its paths, or git shows it as a new file.
    QStringList paths{filePath};
    QStringList headers{sectionHeader(filePath, filePath)};
    const Result nameStatus = co_await run(repoPath, nameStatusArguments(), Access::readOnly);
    if (nameStatus.exitCode != 0) {
        const QString reason = co_await diffFailure(repoPath, nameStatus.standardError);
        throw Exception(QStringLiteral("git diff --cached failed: ") + reason);
    }
    for (const NameStatusEntry &entry : parseNameStatus(nameStatus.standardOutput)) {
        if (entry.letter == QLatin1Char('R') && entry.path == filePath) {
            paths.prepend(entry.sourcePath);
            headers.append(sectionHeader(entry.sourcePath, filePath));
        }
    }

    const Result diff = co_await run(repoPath, patchArguments(paths), Access::readOnly);
    if (diff.exitCode != 0) {
        const QString reason = co_await diffFailure(repoPath, diff.standardError);
        throw Exception(QStringLiteral("git diff --cached failed: ") + reason);
    }

    const QString text = withoutTrailingLineFeeds(
        hunksOfSections(QString::fromUtf8(diff.standardOutput), headers));
    if (text.trimmed().isEmpty())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<QString>> GitCliService::getStagedFileContent(QString folder, QString filePath)
{
    // A bare repository has no staged text: none, as for any other failure here.
    const WorkTree tree = co_await workTree(folder);
    if (tree.bare)
        co_return std::nullopt;
    const QString repoPath = tree.top;
    const Result show = co_await run(repoPath, showArguments(filePath), Access::readOnly);
    if (show.exitCode != 0 || show.standardOutput.isEmpty())
        co_return std::nullopt;
    co_return QString::fromUtf8(show.standardOutput);
}

QCoro::Task<QString> GitCliService::getTreeHash(QString folder)
{
    const WorkTree tree = co_await workTree(folder);
    if (tree.bare)
        throw Exception(bareRepositoryMessage(QStringLiteral("git write-tree failed: "), folder));
    const QString repoPath = tree.top;
    const Result writeTree = co_await run(repoPath, writeTreeArguments(), Access::writesObjects);
    if (writeTree.exitCode != 0)
        throw Exception(QStringLiteral("git write-tree failed: ") + writeTree.standardError);
    co_return QString::fromUtf8(writeTree.standardOutput).trimmed();
}
