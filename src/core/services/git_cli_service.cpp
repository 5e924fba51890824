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
// folder it runs in (a hook or a terminal inside another clone sets them), run a program of
// their own for a diff, or change how a pathspec is read.
constexpr const char *kRepositoryVariables[] = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_CONFIG",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY",
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_REPLACE_REF_BASE",
    "GIT_PREFIX",
    "GIT_INTERNAL_SUPER_PREFIX",
    "GIT_SHALLOW_FILE",
    "GIT_COMMON_DIR",
    "GIT_ATTR_SOURCE",
    "GIT_EXTERNAL_DIFF",
    "GIT_DIFF_OPTS",
    "GIT_LITERAL_PATHSPECS",
    "GIT_GLOB_PATHSPECS",
    "GIT_NOGLOB_PATHSPECS",
    "GIT_ICASE_PATHSPECS",
};

// The values that the overrides of a clone's own configuration read (through --config-env,
// which takes a key of any characters).
constexpr const char *kBlankVariable = "KORVALEN_GIT_BLANK";
constexpr const char *kFalseVariable = "KORVALEN_GIT_FALSE";
constexpr const char *kNeverVariable = "KORVALEN_GIT_NEVER";

// Options before the command. A clone handed over carries its own configuration and hooks,
// so git runs nothing of it: no pager, no file system monitor, hooks looked for under a path
// that is no folder (so there are none), and no transport, so that a partial clone's lazy
// fetch cannot start ssh, a proxy or a remote helper. Then a blank context line written as
// " " rather than as an empty line, and names in patch headers quoted only where C quoting
// needs it. Lists are read from "-z" output, which git never quotes.
QStringList globalOptions()
{
    return {QStringLiteral("--no-pager"),
            QStringLiteral("-c"),
            QStringLiteral("core.fsmonitor=false"),
            QStringLiteral("-c"),
            QStringLiteral("core.hooksPath=/dev/null"),
            QStringLiteral("-c"),
            QStringLiteral("protocol.allow=never"),
            QStringLiteral("-c"),
            QStringLiteral("diff.suppressBlankEmpty=false"),
            QStringLiteral("-c"),
            QStringLiteral("core.quotePath=false")};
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

// The length of the well-formed UTF-8 sequence at the start of `data`, or 0 when there is
// none (a stray byte, an overlong form, a surrogate, a cut sequence).
qsizetype utf8SequenceLength(const uchar *data, qsizetype size)
{
    const uchar lead = data[0];
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    uchar low = 0x80;
    uchar high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (size < length || data[1] < low || data[1] > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (data[i] < 0x80 || data[i] > 0xbf)
            return 0;
    }
    return length;
}

// Calls `valid` for each run of well-formed UTF-8 and `stray` for each byte outside one.
template <typename Valid, typename Stray>
void splitUtf8(const QByteArray &bytes, Valid valid, Stray stray)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < size) {
        const qsizetype length = utf8SequenceLength(data + i, size - i);
        if (length > 0) {
            i += length;
            continue;
        }
        if (i > runStart)
            valid(QByteArrayView(bytes).sliced(runStart, i - runStart));
        stray(data[i]);
        runStart = ++i;
    }
    if (size > runStart)
        valid(QByteArrayView(bytes).sliced(runStart, size - runStart));
}

bool isUtf8(const QByteArray &bytes)
{
    bool stray = false;
    splitUtf8(
        bytes, [](QByteArrayView) {}, [&stray](uchar) { stray = true; });
    return !stray;
}

// A byte that is not part of UTF-8, as Windows-1252 reads it: Latin-1, with the typographic
// characters (quotes, dashes, the euro sign) in 0x80 to 0x9f, where those files have them.
QChar windows1252(uchar byte)
{
    static constexpr char16_t kHigh[32] = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
    };
    return byte >= 0x80 && byte < 0xa0 ? QChar(kHigh[byte - 0x80]) : QChar(byte);
}

// Text that git hands over as bytes: file names and file contents carry no encoding, and a
// file that is not UTF-8 is most often in a Windows code page. Its bytes are read as that
// rather than shown as U+FFFD; the reading of a line never depends on the other lines, so the
// lines of a diff read as the same lines of the whole file.
QString gitText(const QByteArray &bytes)
{
    QString text;
    bool stray = false;
    splitUtf8(
        bytes, [&text](QByteArrayView run) { text += QString::fromUtf8(run); },
        [&text, &stray](uchar byte) {
            text += windows1252(byte);
            stray = true;
        });
    return stray ? text : QString::fromUtf8(bytes);
}

// A pathspec that finds `path` and nothing git could take for magic. An argument cannot
// carry bytes that are not UTF-8: each of them becomes a pattern of one byte, which may find
// a few paths more, whose sections are then left out by their headers.
QString pathspec(const QByteArray &path)
{
    if (isUtf8(path))
        return QStringLiteral(":(literal)") + QString::fromUtf8(path);
    QString pattern = QStringLiteral(":(glob)");
    splitUtf8(
        path,
        [&pattern](QByteArrayView run) {
            for (const QChar c : QString::fromUtf8(run)) {
                if (c == u'*' || c == u'?' || c == u'[' || c == u'\\')
                    pattern += u'\\';
                pattern += c;
            }
        },
        [&pattern](uchar) { pattern += u'?'; });
    return pattern;
}

QStringList patchArguments(const QList<QByteArray> &paths)
{
    QStringList options{QStringLiteral("--unified=3"), QStringLiteral("--")};
    for (const QByteArray &path : paths)
        options.append(pathspec(path));
    return stagedDiffCommand(options);
}

// The staged blob is asked for on the standard input, which carries any bytes of its name.
QStringList batchArguments()
{
    return {QStringLiteral("cat-file"), QStringLiteral("--batch"), QStringLiteral("-z")};
}

// ":0:" names stage 0 explicitly, so a path such as "0:x" is not read as "x" of stage 0.
QByteArray stagedObjectName(const QByteArray &path)
{
    return QByteArrayLiteral(":0:") + path + '\0';
}

// The contents of the one blob that "cat-file --batch" answered with: "<id> blob <size>", a
// line feed and the bytes. Only a blob has staged text: a submodule's entry names a commit,
// and a missing name is answered "<name> missing".
std::optional<QByteArray> batchBlob(const QByteArray &output)
{
    const qsizetype lineEnd = output.indexOf('\n');
    if (lineEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = output.left(lineEnd).split(' ');
    if (fields.size() != 3 || fields.at(1) != "blob")
        return std::nullopt;
    bool ok = false;
    const qsizetype size = fields.at(2).toLongLong(&ok);
    if (!ok || size < 0 || output.size() - lineEnd - 1 < size)
        return std::nullopt;
    return output.mid(lineEnd + 1, size);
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

// Reading the configuration runs nothing of it.
QStringList programConfigArguments()
{
    return {QStringLiteral("config"), QStringLiteral("-z"), QStringLiteral("--get-regexp"),
            QStringLiteral("^(filter|protocol)\\.")};
}

struct ProgramOverrides {
    QStringList options;
    QString refusal;
};

// A filter driver of any name runs on whatever file .gitattributes gives it when git writes
// the index (to check entries staged in the same instant as the index was written), and a
// protocol a clone allows for itself would let a lazy fetch start its program. Each one the
// configuration names, its includes too, is turned off by name. The key of "-z" output ends
// at its line feed; a key without value has none.
ProgramOverrides programOverrides(const QByteArray &configuration)
{
    QList<QByteArray> filters;
    QList<QByteArray> protocols;
    for (const QByteArray &record : configuration.split('\0')) {
        const qsizetype keyEnd = record.indexOf('\n');
        const QByteArray key = keyEnd < 0 ? record : record.left(keyEnd);
        const qsizetype firstDot = key.indexOf('.');
        const qsizetype lastDot = key.lastIndexOf('.');
        if (firstDot < 0 || lastDot <= firstDot)
            continue; // no subsection: protocol.allow itself, set on every call
        const QByteArray section = key.left(firstDot);
        const QByteArray name = key.mid(firstDot + 1, lastDot - firstDot - 1);
        QList<QByteArray> &names = section == "filter" ? filters : protocols;
        if (!names.contains(name))
            names.append(name);
    }

    ProgramOverrides overrides;
    const auto add = [&overrides](const QString &key, const char *variable) {
        overrides.options.append(QStringLiteral("--config-env=%1=%2").arg(key, QLatin1String(variable)));
    };
    const auto refuse = [&overrides](const QString &kind, const QByteArray &name) {
        overrides.refusal = QStringLiteral("the clone's configuration sets up %1 \"%2\" whose name is not UTF-8, "
                                           "so it cannot be turned off")
                                .arg(kind, gitText(name));
    };
    for (const QByteArray &name : std::as_const(filters)) {
        if (!isUtf8(name)) {
            refuse(QStringLiteral("the filter"), name);
            return overrides;
        }
        const QString prefix = QStringLiteral("filter.") + QString::fromUtf8(name);
        add(prefix + QStringLiteral(".clean"), kBlankVariable);
        add(prefix + QStringLiteral(".smudge"), kBlankVariable);
        add(prefix + QStringLiteral(".process"), kBlankVariable);
        // A required filter that does not run fails the command.
        add(prefix + QStringLiteral(".required"), kFalseVariable);
    }
    for (const QByteArray &name : std::as_const(protocols)) {
        if (!isUtf8(name)) {
            refuse(QStringLiteral("the protocol"), name);
            return overrides;
        }
        add(QStringLiteral("protocol.") + QString::fromUtf8(name) + QStringLiteral(".allow"), kNeverVariable);
    }
    return overrides;
}

// A name as git writes it in a patch header: in C quotes, with the prefix inside them, when
// it holds a control character, a double quote or a backslash.
QByteArray headerName(const QByteArray &prefix, const QByteArray &path)
{
    QByteArray bytes = prefix + path;
    bool needsQuotes = false;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '"' || c == '\\')
            needsQuotes = true;
    }
    if (!needsQuotes)
        return bytes;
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
    return quoted;
}

QByteArray sectionHeader(const QByteArray &from, const QByteArray &to)
{
    return QByteArrayLiteral("diff --git ") + headerName("a/", from) + ' ' + headerName("b/", to);
}

// The hunks of the sections whose header is one of `headers`, from each section's first
// hunk header on. A path can have two sections (a file turned into a symlink: the file's
// removal and the link's addition), and a folder that replaced a file brings sections of its
// own files, which belong to other paths.
QByteArray hunksOfSections(const QByteArray &diff, const QList<QByteArray> &headers)
{
    QList<QByteArray> kept;
    bool inSection = false;
    bool inHunks = false;
    for (const QByteArray &line : diff.split('\n')) {
        if (line.startsWith("diff --git ")) {
            inSection = headers.contains(line);
            inHunks = false;
            continue;
        }
        if (!inSection)
            continue;
        if (!inHunks && line.startsWith("@@"))
            inHunks = true;
        if (inHunks)
            kept.append(line);
    }
    return kept.join('\n');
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
    QByteArray path;       // the path in the index (the new path of a rename or copy)
    QByteArray sourcePath; // the path before a rename or copy; empty otherwise
};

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
        if (entry.letter == QLatin1Char('R') || entry.letter == QLatin1Char('C'))
            entry.sourcePath = next();
        entry.path = next();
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
QHash<QByteArray, LineCounts> parseNumstat(const QByteArray &output)
{
    const QList<QByteArray> fields = output.split('\0');
    QHash<QByteArray, LineCounts> counts;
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
        counts.insert(path, lineCounts);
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
QByteArray withoutTrailingLineFeeds(QByteArray text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == '\n')
        --end;
    text.truncate(end);
    return text;
}

// Binary content, as git tells it (a NUL byte), has no text to show: a clone's attributes can
// make git print such a file's hunks all the same.
bool isBinary(const QByteArray &content)
{
    return content.contains('\0');
}

} // namespace

QCoro::Task<GitCliService::Result> GitCliService::run(QString repoPath, QStringList arguments, Access access,
                                                      QByteArray input)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : kRepositoryVariables)
        environment.remove(QString::fromLatin1(name));
    // Reading must never take the index lock that the user's own git may be holding.
    if (access == Access::readOnly)
        environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    // A partial clone fetches what it lacks from its remote; the gits that know this
    // variable do not, the others find every transport refused.
    environment.insert(QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("1"));
    environment.insert(QLatin1String(kBlankVariable), QString());
    environment.insert(QLatin1String(kFalseVariable), QStringLiteral("false"));
    environment.insert(QLatin1String(kNeverVariable), QStringLiteral("never"));

    if (gitProgram().isEmpty())
        throw Exception(QStringLiteral("git was not found on the PATH"));

    QProcess process;
    process.setProgram(gitProgram());
    process.setArguments(globalOptions() + arguments);
    process.setWorkingDirectory(repoPath);
    process.setProcessEnvironment(environment);
    if (input.isNull())
        process.setStandardInputFile(QProcess::nullDevice());

    process.start(input.isNull() ? QIODevice::ReadOnly : QIODevice::ReadWrite);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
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
    WorkTree tree{folder, lines.value(0).trimmed() == "true", {}, {}};
    if (answer.exitCode == 0 && lines.size() >= 2 && !lines.at(1).isEmpty())
        tree.top = QString::fromUtf8(lines.at(1));
    // Otherwise git's own error follows from the command itself.
    if (tree.bare)
        co_return tree;

    // git answers 1 when nothing matches.
    const Result configuration = co_await run(tree.top, programConfigArguments(), Access::readOnly);
    if (configuration.exitCode != 0 && configuration.exitCode != 1) {
        tree.refusal = QStringLiteral("its configuration cannot be read: ") + configuration.standardError;
        co_return tree;
    }
    ProgramOverrides overrides = programOverrides(configuration.standardOutput);
    tree.overrides = std::move(overrides.options);
    tree.refusal = std::move(overrides.refusal);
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
    const QString failure = QStringLiteral("git diff --cached --name-status failed: ");
    const WorkTree tree = co_await workTree(folder);
    if (tree.bare)
        throw Exception(bareRepositoryMessage(failure, folder));
    if (!tree.refusal.isEmpty())
        throw Exception(failure + tree.refusal);
    const QString repoPath = tree.top;
    const Result nameStatus = co_await run(repoPath, tree.overrides + nameStatusArguments(), Access::readOnly);
    if (nameStatus.exitCode != 0) {
        const QString reason = co_await diffFailure(repoPath, nameStatus.standardError);
        throw Exception(failure + reason);
    }

    const Result numstat = co_await run(repoPath, tree.overrides + numstatArguments(), Access::readOnly);
    if (numstat.exitCode != 0) {
        const QString reason = co_await diffFailure(repoPath, numstat.standardError);
        throw Exception(QStringLiteral("git diff --cached --numstat failed: ") + reason);
    }

    const QHash<QByteArray, LineCounts> counts = parseNumstat(numstat.standardOutput);
    QList<CommitFile> files;
    for (const NameStatusEntry &entry : parseNameStatus(nameStatus.standardOutput)) {
        const LineCounts lineCounts = counts.value(entry.path);
        CommitFile file;
        file.filename = gitText(entry.path);
        file.gitPath = entry.path;
        file.status = statusName(entry.letter);
        file.additions = lineCounts.additions;
        file.deletions = lineCounts.deletions;
        file.changes = lineCounts.additions + lineCounts.deletions;
        files.append(file);
    }
    co_return files;
}

QCoro::Task<std::optional<QString>> GitCliService::getStagedDiff(QString repoPath, QString filePath)
{
    return getStagedDiff(std::move(repoPath), filePath.toUtf8());
}

QCoro::Task<std::optional<QString>> GitCliService::getStagedDiff(QString folder, QByteArray filePath)
{
    const QString failure = QStringLiteral("git diff --cached failed: ");
    const WorkTree tree = co_await workTree(folder);
    if (tree.bare)
        throw Exception(bareRepositoryMessage(failure, folder));
    if (!tree.refusal.isEmpty())
        throw Exception(failure + tree.refusal);
    const QString repoPath = tree.top;
    // A renamed file's patch needs both of its paths, or git shows it as a new file.
    QList<QByteArray> paths{filePath};
    QList<QByteArray> headers{sectionHeader(filePath, filePath)};
    const Result nameStatus = co_await run(repoPath, tree.overrides + nameStatusArguments(), Access::readOnly);
    if (nameStatus.exitCode != 0) {
        const QString reason = co_await diffFailure(repoPath, nameStatus.standardError);
        throw Exception(failure + reason);
    }
    for (const NameStatusEntry &entry : parseNameStatus(nameStatus.standardOutput)) {
        if (entry.letter == QLatin1Char('R') && entry.path == filePath) {
            paths.prepend(entry.sourcePath);
            headers.append(sectionHeader(entry.sourcePath, filePath));
        }
    }

    const Result diff = co_await run(repoPath, tree.overrides + patchArguments(paths), Access::readOnly);
    if (diff.exitCode != 0) {
        const QString reason = co_await diffFailure(repoPath, diff.standardError);
        throw Exception(failure + reason);
    }

    const QByteArray hunks = withoutTrailingLineFeeds(hunksOfSections(diff.standardOutput, headers));
    if (hunks.trimmed().isEmpty() || isBinary(hunks))
        co_return std::nullopt;
    co_return gitText(hunks);
}

QCoro::Task<std::optional<QString>> GitCliService::getStagedFileContent(QString repoPath, QString filePath)
{
    return getStagedFileContent(std::move(repoPath), filePath.toUtf8());
}

QCoro::Task<std::optional<QString>> GitCliService::getStagedFileContent(QString folder, QByteArray filePath)
{
    // A bare repository has no staged text: none, as for any other failure here.
    const WorkTree tree = co_await workTree(folder);
    if (tree.bare || !tree.refusal.isEmpty())
        co_return std::nullopt;
    const Result show =
        co_await run(tree.top, tree.overrides + batchArguments(), Access::readOnly, stagedObjectName(filePath));
    if (show.exitCode != 0)
        co_return std::nullopt;
    const std::optional<QByteArray> blob = batchBlob(show.standardOutput);
    if (!blob || blob->isEmpty() || isBinary(*blob))
        co_return std::nullopt;
    co_return gitText(*blob);
}

QCoro::Task<QString> GitCliService::getTreeHash(QString folder)
{
    const QString failure = QStringLiteral("git write-tree failed: ");
    const WorkTree tree = co_await workTree(folder);
    if (tree.bare)
        throw Exception(bareRepositoryMessage(failure, folder));
    if (!tree.refusal.isEmpty())
        throw Exception(failure + tree.refusal);
    const Result writeTree = co_await run(tree.top, tree.overrides + writeTreeArguments(), Access::writesObjects);
    if (writeTree.exitCode != 0)
        throw Exception(failure + writeTree.standardError);
    co_return QString::fromUtf8(writeTree.standardOutput).trimmed();
}
