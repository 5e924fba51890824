#include "core/services/git_cli_service.h"

#include "core/errors/exception.h"
#include "core/utils/git_output_parser.h"

#include <QCoreApplication>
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
    return QStringList{QStringLiteral("diff"),
                       QStringLiteral("--cached"),
                       QStringLiteral("--no-color"),
                       QStringLiteral("--no-ext-diff"),
                       QStringLiteral("--no-textconv"),
                       QStringLiteral("--find-renames"),
                       QStringLiteral("-O/dev/null"),
                       QStringLiteral("--src-prefix=a/"),
                       QStringLiteral("--dst-prefix=b/"),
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

QStringList patchArguments(const QList<QByteArray> &paths)
{
    QStringList options{QStringLiteral("--unified=3"), QStringLiteral("--")};
    for (const QByteArray &path : paths)
        options.append(gitoutput::pathspec(path));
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
// configuration names, its includes too, is turned off by name.
ProgramOverrides programOverrides(const QByteArray &configuration)
{
    const gitoutput::ConfiguredPrograms programs = gitoutput::parseConfiguredPrograms(configuration);
    ProgramOverrides overrides;
    const auto add = [&overrides](const QString &key, const char *variable) {
        overrides.options.append(QStringLiteral("--config-env=%1=%2").arg(key, QLatin1String(variable)));
    };
    const auto refuse = [&overrides](const QString &kind, const QByteArray &name) {
        overrides.refusal = QStringLiteral("the clone's configuration sets up %1 \"%2\" whose name is not UTF-8, "
                                           "so it cannot be turned off")
                                .arg(kind, gitoutput::gitText(name));
    };
    for (const QByteArray &name : programs.filters) {
        if (!gitoutput::isUtf8(name)) {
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
    for (const QByteArray &name : programs.protocols) {
        if (!gitoutput::isUtf8(name)) {
            refuse(QStringLiteral("the protocol"), name);
            return overrides;
        }
        add(QStringLiteral("protocol.") + QString::fromUtf8(name) + QStringLiteral(".allow"), kNeverVariable);
    }
    return overrides;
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
    const gitoutput::WorkTreeAnswer parsed = gitoutput::parseWorkTree(answer.standardOutput);
    WorkTree tree{folder, parsed.bare, {}, {}};
    if (answer.exitCode == 0 && !parsed.top.isEmpty())
        tree.top = parsed.top;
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
    return failure
        + QStringLiteral("%1 is a bare repository: it has no working tree and no staged changes").arg(folder);
}

QCoro::Task<QString> GitCliService::diffFailure(QString repoPath, QString standardError)
{
    // Outside a repository "git diff" turns into a comparison of two files and answers
    // with its usage; git's own "not a git repository" tells the cause.
    const Result gitDir = co_await run(repoPath, gitDirArguments(), Access::readOnly);
    co_return gitDir.exitCode != 0 ? gitDir.standardError : standardError;
}

QCoro::Task<GitCliService::WorkTree> GitCliService::usableWorkTree(QString folder, QString failure)
{
    const WorkTree tree = co_await workTree(folder);
    if (tree.bare)
        throw Exception(bareRepositoryMessage(failure, folder));
    if (!tree.refusal.isEmpty())
        throw Exception(failure + tree.refusal);
    co_return tree;
}

QCoro::Task<GitCliService::Result> GitCliService::runDiff(WorkTree tree, QStringList arguments, QString failure)
{
    const Result diff = co_await run(tree.top, tree.overrides + arguments, Access::readOnly);
    if (diff.exitCode != 0) {
        const QString reason = co_await diffFailure(tree.top, diff.standardError);
        throw Exception(failure + reason);
    }
    co_return diff;
}

QCoro::Task<QList<CommitFile>> GitCliService::getStagedFiles(QString folder)
{
    const QString failure = QStringLiteral("git diff --cached --name-status failed: ");
    const WorkTree tree = co_await usableWorkTree(folder, failure);
    const Result nameStatus = co_await runDiff(tree, nameStatusArguments(), failure);
    const Result numstat =
        co_await runDiff(tree, numstatArguments(), QStringLiteral("git diff --cached --numstat failed: "));
    co_return gitoutput::stagedFiles(nameStatus.standardOutput, numstat.standardOutput);
}

// A Task function takes copies, as a coroutine must, should it become one.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
QCoro::Task<std::optional<QString>> GitCliService::getStagedDiff(QString repoPath, QString filePath)
{
    return getStagedDiff(std::move(repoPath), filePath.toUtf8());
}

QCoro::Task<std::optional<QString>> GitCliService::getStagedDiff(QString folder, QByteArray filePath)
{
    const QString failure = QStringLiteral("git diff --cached failed: ");
    const WorkTree tree = co_await usableWorkTree(folder, failure);
    const Result nameStatus = co_await runDiff(tree, nameStatusArguments(), failure);
    const gitoutput::PatchRequest patch =
        gitoutput::patchRequest(filePath, gitoutput::parseNameStatus(nameStatus.standardOutput));
    const Result diff = co_await runDiff(tree, patchArguments(patch.paths), failure);
    co_return gitoutput::sectionHunks(diff.standardOutput, patch.headers);
}

// A Task function takes copies, as a coroutine must, should it become one.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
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
    co_return gitoutput::batchText(show.standardOutput);
}

QCoro::Task<QString> GitCliService::getTreeHash(QString folder)
{
    const QString failure = QStringLiteral("git write-tree failed: ");
    const WorkTree tree = co_await usableWorkTree(folder, failure);
    const Result writeTree = co_await run(tree.top, tree.overrides + writeTreeArguments(), Access::writesObjects);
    if (writeTree.exitCode != 0)
        throw Exception(failure + writeTree.standardError);
    co_return QString::fromUtf8(writeTree.standardOutput).trimmed();
}
