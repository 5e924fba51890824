/*
 * Builds throw-away git repositories by running the real git program in a QTemporaryDir, with an
 * environment that replaces HOME and the configuration folder with one shared temporary folder and
 * disables the system and global configuration files. Every git call goes through git(), which
 * uses environment(); the file helpers write straight to the working tree and record failures in
 * m_error. Names given as raw bytes are remembered so the destructor can remove them before the
 * folder is deleted.
 */
#include "support/temp_git_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <fstream>

namespace {

QString homeFolder()
{
    // A function-local static: one temporary folder, made on the first call and shared by every
    // repository and by isolateProcessEnvironment() until the process ends.
    static const QTemporaryDir home;
    return home.path();
}

} // namespace

TempGitRepo::TempGitRepo()
{
    // The && chain stops at the first failing step, which leaves m_valid false and that step's
    // message in m_error.
    m_valid = m_dir.isValid()
        && git({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")})
        && setConfig(QStringLiteral("user.name"), QStringLiteral("Korvalen Test"))
        && setConfig(QStringLiteral("user.email"), QStringLiteral("test@example.com"))
        && setConfig(QStringLiteral("commit.gpgsign"), QStringLiteral("false"));
}

TempGitRepo::~TempGitRepo()
{
    // Every raw name passed to writeRawName is listed, including ones whose write failed; a
    // failing std::remove is ignored here.
    for (const QByteArray &name : std::as_const(m_rawNames))
        std::remove((QFile::encodeName(path()) + '/' + name).constData());
}

QProcessEnvironment TempGitRepo::environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every inherited variable starting with GIT_ is removed, so a value such as GIT_DIR from the
    // caller's shell cannot send git to another repository.
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("GIT_")))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("HOME"), homeFolder());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homeFolder());
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    // Using /dev/null as the global configuration file means no user-level settings are read.
    environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    // A temporary folder inside some other clone must not be taken for part of it.
    environment.insert(QStringLiteral("GIT_CEILING_DIRECTORIES"), QDir::tempPath());
    return environment;
}

void TempGitRepo::isolateProcessEnvironment()
{
    const QProcessEnvironment isolated = environment();
    // Two passes: first unset every current variable that the isolated set lacks, then set each
    // isolated value, so the process ends up with exactly that set.
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys()) {
        if (!isolated.contains(name))
            qunsetenv(name.toLocal8Bit().constData());
    }
    for (const QString &name : isolated.keys())
        qputenv(name.toLocal8Bit().constData(), isolated.value(name).toLocal8Bit());
}

bool TempGitRepo::git(const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProgram(QStringLiteral("git"));
    // --literal-pathspecs makes git take a path such as "*.c" as a file name, not a pattern.
    process.setArguments(QStringList{QStringLiteral("--literal-pathspecs")} + arguments);
    process.setWorkingDirectory(path());
    process.setProcessEnvironment(environment());
    // With standard input from the null device, git cannot wait for typed input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // Waits at most 60 seconds; if git did not start or did not finish, the message comes from
    // QProcess, not from git.
    if (!process.waitForFinished(60'000)) {
        m_error = QStringLiteral("git %1: %2").arg(arguments.join(QLatin1Char(' ')), process.errorString());
        return false;
    }
    // The output is copied before the exit check, so a caller also gets it when git fails.
    if (output)
        *output = process.readAllStandardOutput();
    // A crash and a nonzero exit code both count as failure, and git's standard error becomes the
    // message.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("git %1: %2")
                      .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(process.readAllStandardError()));
        return false;
    }
    return true;
}

bool TempGitRepo::setConfig(const QString &key, const QString &value)
{
    return git({QStringLiteral("config"), key, value});
}

bool TempGitRepo::write(const QString &relativePath, const QByteArray &content)
{
    const QString filePath = QDir(path()).filePath(relativePath);
    // The result of mkpath is not checked; a folder that could not be made shows up as the open
    // error below.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QFile file(filePath);
    // A short write counts as a failure, as does an open that fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(relativePath, file.errorString());
        return false;
    }
    return true;
}

bool TempGitRepo::removeFile(const QString &relativePath)
{
    if (!QFile::remove(QDir(path()).filePath(relativePath))) {
        m_error = QStringLiteral("cannot remove %1").arg(relativePath);
        return false;
    }
    return true;
}

bool TempGitRepo::writeRawName(const QByteArray &relativePath, const QByteArray &content)
{
    // The path is joined from bytes and never passes through QString, so the name's bytes reach
    // the file system unchanged.
    std::ofstream file((QFile::encodeName(path()) + '/' + relativePath).toStdString(), std::ios::binary);
    file.write(content.constData(), content.size());
    // The name is recorded before the stream is checked, so the destructor also tries to remove
    // names whose write failed.
    m_rawNames.append(relativePath);
    if (!file.good()) {
        m_error = QStringLiteral("cannot write %1").arg(QString::fromLatin1(relativePath));
        return false;
    }
    return true;
}

bool TempGitRepo::removeRawName(const QByteArray &relativePath)
{
    if (std::remove((QFile::encodeName(path()) + '/' + relativePath).constData()) != 0) {
        m_error = QStringLiteral("cannot remove %1").arg(QString::fromLatin1(relativePath));
        return false;
    }
    return true;
}

bool TempGitRepo::stage(const QStringList &relativePaths)
{
    // -A stages deletions too, and "--" keeps a path that starts with a dash from being read as an
    // option.
    return git(QStringList{QStringLiteral("add"), QStringLiteral("-A"), QStringLiteral("--")} + relativePaths);
}

bool TempGitRepo::stageAll()
{
    return git({QStringLiteral("add"), QStringLiteral("-A")});
}

bool TempGitRepo::commit(const QString &message)
{
    return git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
}

bool TempGitRepo::commitFiles(const QList<std::pair<QString, QByteArray>> &files)
{
    QStringList paths;
    for (const auto &[relativePath, content] : files) {
        if (!write(relativePath, content))
            return false;
        paths.append(relativePath);
    }
    // Stops at the first file that cannot be written; the commit gets the default message
    // "commit".
    return stage(paths) && commit();
}
