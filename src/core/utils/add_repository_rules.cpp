#include "core/utils/add_repository_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AddRepositoryRules {

namespace {

const QString kInvalidFormat = QStringLiteral("Invalid git repository URL format");
const QString kNoRepoPath = QStringLiteral("URL does not appear to contain a valid repository path");
const QString kNoConfig = QStringLiteral("Not a git repository: .git/config not found");
const QString kNoOrigin = QStringLiteral("No remote origin URL found in .git/config");
const QString kReadFailed = QStringLiteral("Failed to read .git/config: ");

QString withoutGitSuffix(QString text)
{
    if (text.endsWith(QLatin1String(".git")))
        text.chop(4);
    return text;
}

QString lastPiece(const QStringList &pieces)
{
    for (auto it = pieces.crbegin(); it != pieces.crend(); ++it) {
        if (!it->isEmpty())
            return *it;
    }
    return {};
}

bool matchesAcceptedForm(const QString &url)
{
    // A host of at least two dot-separated labels, followed directly by the path.
    static const QString host = QStringLiteral("[a-zA-Z0-9][-a-zA-Z0-9]*(\\.[a-zA-Z0-9][-a-zA-Z0-9]*)+");
    static const QList<QRegularExpression> forms = {
        QRegularExpression(QStringLiteral("^https?://") + host + QStringLiteral("/.+"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^git://") + host + QStringLiteral("/.+"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^git@") + host + QStringLiteral(":.+"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("^ssh://[^@]+@") + host + QStringLiteral("/.+"),
                           QRegularExpression::CaseInsensitiveOption),
    };
    for (const QRegularExpression &form : forms) {
        if (form.match(url).hasMatch())
            return true;
    }
    return false;
}

bool isScpForm(const QString &url)
{
    return url.contains(QLatin1Char('@')) && url.contains(QLatin1Char(':'))
        && !url.startsWith(QLatin1String("ssh://"), Qt::CaseInsensitive);
}

struct FileRead {
    std::optional<QByteArray> bytes;
    QString error;
};

// Opened without blocking and checked on the open descriptor, so a FIFO or a device put in
// the file's place cannot stall the caller and a file swapped after a check is still checked.
FileRead readSmallRegularFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, QString::fromLocal8Bit(std::strerror(errno))};
    struct stat info {};
    FileRead result;
    if (::fstat(fd, &info) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(info.st_mode)) {
        result.error = QStringLiteral("not a regular file");
    } else if (info.st_size > kMaxConfigBytes) {
        result.error = QStringLiteral("file is larger than 1 MiB");
    } else {
        QByteArray bytes;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result.error = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (n == 0) {
                result.bytes = bytes;
                break;
            }
            bytes.append(buffer, n);
            if (bytes.size() > kMaxConfigBytes) { // grew since the check
                result.error = QStringLiteral("file is larger than 1 MiB");
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

QString resolvedAgainst(const QString &base, const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : base + QLatin1Char('/') + path);
}

// The configuration file of the repository in `folder`: <folder>/.git/config, or for a ".git"
// file (a worktree or submodule) the config of the git folder it names, which for a
// worktree is the main repository's. None when there is none to be found.
std::optional<QString> configPathOf(const QString &folder, QString &error)
{
    const QString dotGit = folder + QStringLiteral("/.git");
    const QFileInfo dotGitInfo(dotGit);
    if (!dotGitInfo.exists() || dotGitInfo.isDir())
        return dotGit + QStringLiteral("/config");

    const FileRead link = readSmallRegularFile(dotGit);
    if (!link.bytes) {
        error = kReadFailed + link.error;
        return std::nullopt;
    }
    QString gitDir;
    for (const QString &line : QString::fromUtf8(*link.bytes).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("gitdir:"))) {
            gitDir = trimmed.mid(7).trimmed();
            break;
        }
    }
    if (gitDir.isEmpty())
        return std::nullopt;
    gitDir = resolvedAgainst(QFileInfo(folder).absoluteFilePath(), gitDir);

    QString configDir = gitDir;
    const QString commonDirFile = gitDir + QStringLiteral("/commondir");
    if (QFileInfo::exists(commonDirFile)) {
        const FileRead common = readSmallRegularFile(commonDirFile);
        if (!common.bytes) {
            error = kReadFailed + common.error;
            return std::nullopt;
        }
        const QString commonDir = QString::fromUtf8(*common.bytes).trimmed();
        if (!commonDir.isEmpty())
            configDir = resolvedAgainst(gitDir, commonDir);
    }
    return configDir + QStringLiteral("/config");
}

} // namespace

UrlCheck validateRemoteUrl(const QString &url)
{
    if (!matchesAcceptedForm(url))
        return {std::nullopt, kInvalidFormat};
    if (!extractRepoPath(url))
        return {std::nullopt, kNoRepoPath};
    return {toWebUrl(url), std::nullopt};
}

std::optional<QString> extractRepoPath(const QString &url)
{
    if (isScpForm(url)) {
        const qsizetype colon = url.indexOf(QLatin1Char(':'));
        if (colon <= 0 || colon == url.size() - 1)
            return std::nullopt;
        const QString path = withoutGitSuffix(url.mid(colon + 1));
        if (!path.contains(QLatin1Char('/')))
            return std::nullopt;
        return path;
    }
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return std::nullopt;
    return segments.at(0) + QLatin1Char('/') + withoutGitSuffix(segments.at(1));
}

QString extractDisplayName(const QString &text, bool isLocal)
{
    if (text.isEmpty())
        return {};
    if (isLocal) {
        static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
        return lastPiece(text.split(separators));
    }
    const QUrl parsed(text, QUrl::TolerantMode);
    if (!parsed.isValid())
        return withoutGitSuffix(lastPiece(text.split(QLatin1Char('/'))));
    return withoutGitSuffix(lastPiece(parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts)));
}

std::optional<QString> extractRemoteUrl(const QString &configText)
{
    static const QRegularExpression urlLine(QStringLiteral("url\\s*=\\s*(.+)"));
    bool inside = false;
    for (const QString &rawLine : configText.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1String("[remote \"origin\"]"))) {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        if (line.startsWith(QLatin1Char('[')))
            return std::nullopt;
        if (line.startsWith(QLatin1String("url"))) {
            const auto match = urlLine.match(line);
            if (match.hasMatch())
                return match.captured(1).trimmed();
        }
    }
    return std::nullopt;
}

QString toWebUrl(const QString &url)
{
    QString host;
    QString path;
    static const QRegularExpression scp(QStringLiteral("^git@([^:/]+):/*(.+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ssh(QStringLiteral("^(?:ssh://[^@/]+@|git://)([^/]+)/+(.+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = scp.match(url); m.hasMatch() && !url.contains(QLatin1String("://"))) {
        host = m.captured(1);
        path = m.captured(2);
    } else if (const auto s = ssh.match(url); s.hasMatch()) {
        host = s.captured(1);
        path = s.captured(2);
    } else {
        return url;
    }
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QStringLiteral("https://") + host.toLower() + QLatin1Char('/') + withoutGitSuffix(path);
}

QString withoutUserInfo(const QString &url)
{
    // Only web addresses carry a token there; an ssh:// user is kept until the URL is put
    // into its web form, which drops it.
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return url;
    const QString scheme = url.left(schemeEnd).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return url;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = url.indexOf(QLatin1Char('/'), authorityStart);
    if (authorityEnd < 0)
        authorityEnd = url.size();
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (at < authorityStart)
        return url;
    return url.left(authorityStart) + url.mid(at + 1);
}

UrlCheck parseGitConfig(const QString &folder)
{
    QString error;
    const std::optional<QString> configPath = configPathOf(folder, error);
    if (!configPath)
        return {std::nullopt, error.isEmpty() ? kNoConfig : error};
    if (!QFileInfo::exists(*configPath))
        return {std::nullopt, kNoConfig};
    const FileRead config = readSmallRegularFile(*configPath);
    if (!config.bytes)
        return {std::nullopt, kReadFailed + config.error};
    const std::optional<QString> origin = extractRemoteUrl(QString::fromUtf8(*config.bytes));
    if (!origin)
        return {std::nullopt, kNoOrigin};
    // An origin may carry a token ("https://user:TOKEN@host/..."): it is never shown or kept.
    return validateRemoteUrl(withoutUserInfo(*origin));
}

} // namespace AddRepositoryRules
