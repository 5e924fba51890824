/*
 * Talks to the Bitbucket REST API for repositories, commits, pull requests, comments, branches and
 * file contents, all through one GitHostHttpClient set up in the constructor with the account's
 * authorization header and "pagelen" paging. The files of a commit or pull request come from two
 * requests sent together: the diffstat gives the list, and the raw diff, split per file by
 * parseDiffToPatches, gives the patches that withPatches joins to it by path. File content
 * resolves a ref with a slash to a commit hash first, and hands every failure to
 * fileContentFailure.
 */
#include "core/services/bitbucket_api_service.h"
#include "core/services/file_content_failure.h"
#include "core/services/http_error.h"

#include "core/errors/exception.h"
#include "core/models/api_auth_exception.h"
#include "core/models/json_fields.h"
#include "core/services/http_error.h"
#include "core/utils/logger.h"
#include "core/utils/settled.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace Qt::Literals::StringLiterals;

namespace {

// One logger for the whole file, built on first use.
const Logger &logger()
{
    static const Logger instance("korvalen.git.bitbucket");
    return instance;
}

// The page size asked for where a listing should come in as few pages as possible.
constexpr int largestPage = 100;

// A folder's listing is a JSON page of the entries under it, each of a commit_* type. A
// .json file is served as JSON too, so its text alone says nothing.
bool isFolderListing(const HttpResponse &response, const QString &path)
{
    // Without a JSON content type the reply cannot be a listing.
    if (!response.header("Content-Type").contains("json"))
        return false;
    // An unparsable body, or one without a "values" key, yields an undefined value and so counts
    // as no listing.
    const QJsonValue values = QJsonDocument::fromJson(response.body).object().value("values"_L1);
    // An empty array is not taken as a listing either.
    if (!values.isArray() || values.toArray().isEmpty())
        return false;
    for (const QJsonValue &value : values.toArray()) {
        const QJsonObject entry = value.toObject();
        const QString type = entry.value("type"_L1).toString();
        // Every entry must pass; e.g. for path src, an entry src/a.cpp of type commit_file passes,
        // while one at srcx/a.cpp or of another type makes the whole reply a file.
        if (!type.startsWith("commit_"_L1) || !entry.value("path"_L1).toString().startsWith(path + u'/'))
            return false;
    }
    return true;
}

void logFailure(const QString &what, const std::exception &error)
{
    // The exception text is read as UTF-8 and appended to the caller's prefix.
    logger().error(what + QString::fromUtf8(error.what()));
}

// The header lines git writes between "diff --git" and a file's first hunk.
bool isHeaderLine(QStringView line)
{
    static const QLatin1StringView prefixes[] = {
        "index "_L1,    "--- "_L1,    "+++ "_L1,          "similarity index"_L1,  "rename from"_L1, "rename to"_L1,
        "copy from"_L1, "copy to"_L1, "new file mode"_L1, "deleted file mode"_L1, "old mode"_L1,    "new mode"_L1,
    };
    // Matched as prefixes, so "index abc..def 100644" and "rename from old.txt" both count.
    for (QLatin1StringView prefix : prefixes) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

// git's C-style quoting of unusual paths: "a/caf\303\251.txt". Reads one quoted text at
// `pos`, leaves `pos` after its closing quote; none when it is not well formed.
std::optional<QString> readQuoted(QStringView text, qsizetype &pos)
{
    // The quote must sit exactly at pos; on any failure pos is left as it was.
    if (pos >= text.size() || text[pos] != u'"')
        return std::nullopt;
    // Collected as bytes, because each octal escape gives one UTF-8 byte and only several together
    // form a character.
    QByteArray bytes;
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            pos = i + 1;
            // Decoded only at the closing quote, once every escape is in.
            return QString::fromUtf8(bytes);
        }
        if (c != u'\\') {
            // Plain characters are encoded as UTF-8 so they join the escaped bytes.
            bytes += QString(c).toUtf8();
            continue;
        }
        // A backslash as the last character leaves the text without its closing quote.
        if (++i >= text.size())
            return std::nullopt;
        const QChar e = text[i];
        if (e >= u'0' && e <= u'7') {
            int value = 0;
            int digits = 0;
            // At most three octal digits make one byte: \101 gives 65, and in \1012 the 2 stays an
            // ordinary character.
            while (digits < 3 && i < text.size() && text[i] >= u'0' && text[i] <= u'7') {
                value = value * 8 + (text[i].unicode() - u'0');
                ++i;
                ++digits;
            }
            // Steps back onto the last digit, since the for loop's ++i moves past it.
            --i;
            bytes += char(value);
            continue;
        }
        switch (e.unicode()) {
        case u'a':
            bytes += '\a';
            break;
        case u'b':
            bytes += '\b';
            break;
        case u't':
            bytes += '\t';
            break;
        case u'n':
            bytes += '\n';
            break;
        case u'v':
            bytes += '\v';
            break;
        case u'f':
            bytes += '\f';
            break;
        case u'r':
            bytes += '\r';
            break;
        default:
            bytes += QString(e).toUtf8();
            break; // \" and \\ and anything else as is
        }
    }
    // The text ended before a closing quote.
    return std::nullopt;
}

// The new-side path of a "diff --git a/<old> b/<new>" line; none when it names none.
std::optional<QString> diffGitPath(const QString &line)
{
    // The rest after the prefix; it is only used once the prefix is confirmed.
    const QStringView rest = QStringView(line).mid(QLatin1StringView("diff --git ").size());
    if (!line.startsWith("diff --git "_L1))
        return std::nullopt;

    // Quoted paths: either side may be quoted on its own.
    if (rest.endsWith(u'"')) {
        // Searched from the end so a quoted b side is found even when the a side is quoted too; in
        // "a/x y" "b/x y" it finds the space before the second quote.
        qsizetype start = rest.lastIndexOf(QStringLiteral(" \"b/"));
        if (start >= 0) {
            qsizetype pos = start + 1;
            const auto path = readQuoted(rest, pos);
            // The quoted b side must run to the end of the line; mid(2) drops its b/.
            if (path && pos == rest.size())
                return path->mid(2);
        }
    }
    // A quoted a side with a plain b side: the path is everything after " b/"; a quoted a side not
    // followed by " b/" names nothing.
    if (rest.startsWith(u'"')) {
        qsizetype pos = 0;
        if (readQuoted(rest, pos) && rest.mid(pos).startsWith(" b/"_L1))
            return rest.mid(pos + 3).toString();
        return std::nullopt;
    }

    // Unchanged paths: "a/<p> b/<p>" splits in the middle even when <p> holds " b/".
    const qsizetype size = rest.size();
    // An a/<p> b/<p> line has 5 + 2n characters after the prefix; e.g. "a/x b/y b/x b/y" has 15,
    // so n = 5, " b/" sits at 7 and both halves are "x b/y".
    if (rest.startsWith("a/"_L1) && (size - 5) > 0 && (size - 5) % 2 == 0) {
        const qsizetype n = (size - 5) / 2;
        if (rest.mid(2 + n, 3) == " b/"_L1 && rest.mid(2, n) == rest.mid(5 + n))
            return rest.mid(5 + n).toString();
    }
    // For differing halves, such as a rename, the greedy first group leaves the second with the
    // text after the last " b/".
    static const QRegularExpression pattern(QStringLiteral("diff --git a/(.+) b/(.+)"));
    const auto match = pattern.match(line);
    if (match.hasMatch())
        return match.captured(2);
    return std::nullopt;
}

} // namespace

// Every request asks for JSON unless told otherwise, carries the account's authorization header,
// reads lists in the pageValues form and sizes pages with "pagelen".
BitbucketApiService::BitbucketApiService(QString baseUrl, GitHostLimits limits)
    : m_httpClient(
        std::move(baseUrl), {{"Accept", "application/json"}},
        [](const Account &account) { return std::pair<QByteArray, QByteArray>("Authorization", authHeader(account)); },
        GitHostHttpClient::ListForm::pageValues, QStringLiteral("pagelen"), limits)
{}

QByteArray BitbucketApiService::authHeader(const Account &account)
{
    // Basic authentication sends base64 of "email:token"; any other kind sends the token as a
    // bearer token.
    if (account.authentication == Authentication::basic)
        return "Basic " + (account.email + u':' + account.token).toUtf8().toBase64();
    return "Bearer " + account.token.toUtf8();
}

QString BitbucketApiService::repoPath(const QString &owner, const QString &name)
{
    // Owner and name must pass GitHostHttpClient::checked and are each encoded as a single
    // component, unlike refs and file paths, which go through encodePathSegments.
    return QStringLiteral("/repositories/")
        + HttpClient::encodeComponent(GitHostHttpClient::checked(owner, QStringLiteral("owner"))) + u'/'
        + HttpClient::encodeComponent(GitHostHttpClient::checked(name, QStringLiteral("repository name")));
}

QString BitbucketApiService::pullRequestPath(const QString &owner, const QString &name, qint64 number)
{
    return repoPath(owner, name) + QStringLiteral("/pullrequests/") + QString::number(number);
}

BitbucketApiService::PatchMap BitbucketApiService::parseDiffToPatches(const QString &diff)
{
    // Pairs of path and patch, in the order each path first appears.
    PatchMap patches;
    std::optional<QString> currentPath;
    QString buffer;
    bool inHeader = false;

    // Stores the section just read; one without a path or without body lines is dropped, and a
    // path seen again replaces its earlier patch in place.
    auto store = [&] {
        if (!currentPath || buffer.isEmpty())
            return;
        // Only line feeds: a last context line of one space is part of the hunk.
        qsizetype end = buffer.size();
        while (end > 0 && buffer[end - 1] == u'\n')
            --end;
        buffer.truncate(end);
        if (buffer.isEmpty())
            return;
        for (auto &entry : patches) {
            if (entry.first == *currentPath) {
                entry.second = buffer;
                return;
            }
        }
        patches.append({*currentPath, buffer});
    };

    // Split on line feeds only, so any carriage return stays in its line.
    for (const QString &line : diff.split(u'\n')) {
        if (line.startsWith("diff --git"_L1)) {
            store();
            // A line that names no path drops its section rather than replacing another's.
            currentPath = diffGitPath(line);
            buffer.clear();
            // Header lines are skipped only until the first hunk header, so a removed line "--
            // foo", written "--- foo" inside a hunk, is kept.
            inHeader = true;
            continue;
        }
        // Text before the first "diff --git" line, and the lines of a dropped section, are
        // ignored.
        if (!currentPath)
            continue;
        if (inHeader) {
            if (line.startsWith("@@"_L1))
                inHeader = false;
            else if (isHeaderLine(line))
                continue;
        }
        // Lines are joined with line feeds; the last section is stored after the loop.
        if (!buffer.isEmpty())
            buffer += u'\n';
        buffer += line;
    }
    store();
    return patches;
}

QCoro::Task<HttpResponse> BitbucketApiService::getRaw(QString path, std::optional<Account> account,
                                                      GitHostHttpClient::ReplyKind kind)
{
    // Replaces the default JSON Accept header so the host serves the raw text of diffs and files.
    const HttpHeaders accept{{QByteArray("Accept"), QByteArray("text/plain")}};
    co_return co_await m_httpClient.get(path, account, {}, accept, kind);
}

QCoro::Task<QList<Comment>> BitbucketApiService::getComments(QString path, std::optional<Account> account,
                                                             QueryParameters query)
{
    const QJsonArray values = co_await m_httpClient.getAllItems(path, account, query);
    // A deleted comment keeps its place and author but has lost its text.
    co_return GitHostHttpClient::itemsWithout(values, "deleted"_L1, &Comment::fromBitbucketJson);
}

QCoro::Task<QString> BitbucketApiService::resolveRef(QString owner, QString name, QString ref,
                                                     std::optional<Account> account)
{
    // The ref keeps its slashes as path separators: feature/login is asked for at
    // /refs/branches/feature/login.
    const QString encodedRef = HttpClient::encodePathSegments(ref);
    QJsonValue reply;
    bool found = true;
    try {
        reply = co_await m_httpClient.getJson(repoPath(owner, name) + QStringLiteral("/refs/branches/") + encodedRef,
                                              account);
    } catch (...) {
        // Only a not-found answer falls through to the tags; any other failure is rethrown.
        if (!GitHostHttpClient::isNotFound(std::current_exception()))
            throw;
        found = false;
    }
    // The tag lookup is awaited outside the catch block because co_await cannot appear in an
    // exception handler.
    if (!found)
        reply =
            co_await m_httpClient.getJson(repoPath(owner, name) + QStringLiteral("/refs/tags/") + encodedRef, account);
    // Either reply names the ref's target commit; a reply without target.hash throws.
    co_return json::requiredString(json::at(GitHostHttpClient::object(reply), {"target"_L1, "hash"_L1}),
                                   "target.hash"_L1);
}

QCoro::Task<BitbucketApiService::PatchMap> BitbucketApiService::getPatches(QString path, std::optional<Account> account)
{
    const HttpResponse response = co_await getRaw(path, account, GitHostHttpClient::ReplyKind::patch);
    // A diff is shown, not parsed further: a file in another encoding keeps its patch.
    co_return parseDiffToPatches(QString::fromUtf8(response.body));
}

namespace {

// Attaches each patch to the file of the same name; the list keeps its order.
QList<CommitFile> withPatches(QList<CommitFile> files, const BitbucketApiService::PatchMap &patches)
{
    // A file whose path has no patch keeps the patch it had; each file takes the first pair with
    // its name.
    for (CommitFile &file : files) {
        for (const auto &[path, patch] : patches) {
            if (path == file.filename) {
                file.patch = patch;
                break;
            }
        }
    }
    return files;
}

} // namespace

QCoro::Task<QList<Repository>> BitbucketApiService::getUserRepositories(Account account, int page, int pageSize)
{
    // Only repositories the account is a member of, most recently updated first.
    QueryParameters query{{QStringLiteral("role"), QStringLiteral("member")}};
    query.append(m_httpClient.paging(page, pageSize));
    query.append({QStringLiteral("sort"), QStringLiteral("-updated_on")});
    co_return co_await m_httpClient.getList(QStringLiteral("/repositories"), account, query,
                                            &Repository::fromBitbucketJson);
}

QCoro::Task<QList<Commit>> BitbucketApiService::getRepositoryCommits(std::optional<Account> account, QString owner,
                                                                     QString name, int page, int pageSize,
                                                                     std::optional<QString> ref)
{
    QueryParameters query = m_httpClient.paging(page, pageSize);
    // A ref is passed as "include"; without one the host's default listing is asked for.
    if (ref)
        query.append({QStringLiteral("include"), *ref});
    co_return co_await m_httpClient.getList(repoPath(owner, name) + QStringLiteral("/commits"), account, query,
                                            &Commit::fromBitbucketJson);
}

QCoro::Task<QList<PullRequest>> BitbucketApiService::getRepositoryPullRequests(std::optional<Account> account,
                                                                               QString owner, QString name, int page,
                                                                               int pageSize, QString)
{
    QueryParameters query = m_httpClient.paging(page, pageSize);
    // Each of the four states is its own "state" parameter, so merged, declined and superseded
    // pull requests are listed with the open ones.
    for (const QString &state :
         {QStringLiteral("OPEN"), QStringLiteral("MERGED"), QStringLiteral("DECLINED"), QStringLiteral("SUPERSEDED")})
        query.append({QStringLiteral("state"), state});
    co_return co_await m_httpClient.getList(repoPath(owner, name) + QStringLiteral("/pullrequests"), account, query,
                                            &PullRequest::fromBitbucketJson);
}

QCoro::Task<Commit> BitbucketApiService::getCommit(std::optional<Account> account, QString owner, QString name,
                                                   QString hash)
{
    // The hash must pass the commit check before it goes into the path.
    const QString path = repoPath(owner, name) + QStringLiteral("/commit/")
        + HttpClient::encodePathSegments(GitHostHttpClient::checked(hash, QStringLiteral("commit")));
    const QJsonValue reply = co_await m_httpClient.getJson(path, account);
    co_return Commit::fromBitbucketJson(GitHostHttpClient::object(reply));
}

QCoro::Task<CommitFileList> BitbucketApiService::getCommitFiles(std::optional<Account> account, QString owner,
                                                                QString name, QString hash)
{
    const QString base = repoPath(owner, name);
    const QString encodedHash =
        HttpClient::encodePathSegments(GitHostHttpClient::checked(hash, QStringLiteral("commit")));

    // The diffstat and the diff do not depend on each other: ask for both at once.
    auto diffstatReply = settled(m_httpClient.getPages(base + QStringLiteral("/diffstat/") + encodedHash, account, {}));
    auto diffReply = settled(getPatches(base + QStringLiteral("/diff/") + encodedHash, account));
    Settled<GitHostHttpClient::Pages> diffstat = co_await diffstatReply;
    Settled<PatchMap> diff = co_await diffReply;

    CommitFileList files;
    try {
        // take() gives the pages or throws the failure held for them.
        const GitHostHttpClient::Pages pages = diffstat.take();
        // The list keeps pages.incomplete through CommitFileList::endedEarly.
        files = CommitFileList(GitHostHttpClient::items(pages.items, &CommitFile::fromBitbucketJson),
                               CommitFileList::endedEarly(pages.incomplete));
    } catch (const ApiAuthException &) {
        throw;
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("Failed to fetch diffstat: "), error);
    }

    try {
        const PatchMap patches = diff.take();
        // With a diffstat, the diff only fills in patches and the list keeps its incomplete mark.
        if (!files.isEmpty())
            co_return CommitFileList(withPatches(files, patches), files.incomplete);
        // Without a diffstat each patched file counts as modified, with counts taken from its
        // patch; e.g. 3 additions and 1 deletion give changes 4.
        CommitFileList fromDiff;
        for (const auto &[path, patch] : patches) {
            CommitFile file;
            file.filename = path;
            file.status = QStringLiteral("modified");
            const CommitFile::LineCounts counts = CommitFile::countLines(patch);
            file.additions = counts.additions;
            file.deletions = counts.deletions;
            file.changes = counts.additions + counts.deletions;
            file.patch = patch;
            fromDiff.append(file);
        }
        co_return fromDiff;
    } catch (const ApiAuthException &) {
        throw;
    } catch (const std::exception &error) {
        logFailure(QStringLiteral("Failed to fetch diff content: "), error);
        // Nothing read is no sign of a commit without changes.
        if (files.isEmpty())
            throw;
    }
    co_return files;
}

QCoro::Task<QList<Comment>> BitbucketApiService::getCommitComments(std::optional<Account> account, QString owner,
                                                                   QString name, QString hash)
{
    const QString path = repoPath(owner, name) + QStringLiteral("/commit/")
        + HttpClient::encodePathSegments(GitHostHttpClient::checked(hash, QStringLiteral("commit")))
        + QStringLiteral("/comments");
    // The largest page cuts the number of requests for comments.
    const QueryParameters query{{QStringLiteral("pagelen"), QString::number(largestPage)}};
    co_return co_await getComments(path, account, query);
}

QCoro::Task<QStringList> BitbucketApiService::getBranches(std::optional<Account> account, QString owner, QString name)
{
    const QueryParameters query{{QStringLiteral("pagelen"), QString::number(largestPage)}};
    // Only the branch names are returned.
    co_return co_await m_httpClient.getNames(repoPath(owner, name) + QStringLiteral("/refs/branches"), account, query);
}

QCoro::Task<std::optional<QString>> BitbucketApiService::getFileContent(std::optional<Account> account, QString owner,
                                                                        QString name, QString path, QString ref)
{
    try {
        // Checked inside the try, so a rejected path or ref also ends in fileContentFailure.
        GitHostHttpClient::checked(path, QStringLiteral("file path"));
        GitHostHttpClient::checked(ref, QStringLiteral("ref"));
        QString commit = ref;
        // A ref with a slash is resolved to its commit hash, since in src/<ref>/<path> its slash
        // could not be told from the path's own.
        if (ref.contains(u'/'))
            commit = co_await resolveRef(owner, name, ref, account);
        const QString requestPath = repoPath(owner, name) + QStringLiteral("/src/")
            + HttpClient::encodePathSegments(commit) + u'/' + HttpClient::encodePathSegments(path);
        const HttpResponse response = co_await getRaw(requestPath, account, GitHostHttpClient::ReplyKind::file);
        // An empty body gives no content.
        if (response.body.isEmpty())
            co_return std::nullopt;
        // A folder asked for as a file answers with its listing; that is turned into a failure
        // here.
        if (isFolderListing(response, path))
            throw Exception(QStringLiteral("The path is a folder, not a file"));
        co_return GitHostHttpClient::decodeUtf8(response.body);
    } catch (...) {
        // Every failure, the folder case included, goes to fileContentFailure with this file's
        // logger, which decides the result.
        co_return fileContentFailure(std::current_exception(), logger());
    }
}

QCoro::Task<CommitFileList> BitbucketApiService::getPullRequestFiles(std::optional<Account> account, QString owner,
                                                                     QString name, qint64 number, int page,
                                                                     int pageSize)
{
    const QString base = pullRequestPath(owner, name, number);
    // Bitbucket answers both with a redirect to the diffstat and diff of the commit range.
    auto diffstatReply = settled(
        m_httpClient.getPages(base + QStringLiteral("/diffstat"), account, m_httpClient.paging(page, pageSize)));
    auto diffReply = settled(getPatches(base + QStringLiteral("/diff"), account));
    Settled<GitHostHttpClient::Pages> diffstat = co_await diffstatReply;
    Settled<PatchMap> diff = co_await diffReply;
    // Unlike a commit's files, a failed diffstat here is thrown: this take() is outside any try.
    const GitHostHttpClient::Pages pages = diffstat.take();
    CommitFileList files(GitHostHttpClient::items(pages.items, &CommitFile::fromBitbucketJson),
                         CommitFileList::endedEarly(pages.incomplete));
    try {
        const PatchMap patches = diff.take();
        // With the patches in, the list keeps the diffstat's incomplete mark.
        co_return CommitFileList(withPatches(files, patches), files.incomplete);
    } catch (const ApiAuthException &) {
        throw;
    } catch (const std::exception &error) {
        // Any failure but authorization only loses the patches; the files come back without them.
        logFailure(QStringLiteral("Failed to fetch PR diff content: "), error);
    }
    co_return files;
}

QCoro::Task<QList<Commit>> BitbucketApiService::getPullRequestCommits(std::optional<Account> account, QString owner,
                                                                      QString name, qint64 number, int, int pageSize)
{
    // Every commit of the pull request is gathered through getAll, pageSize per request.
    const QueryParameters query{{QStringLiteral("pagelen"), QString::number(pageSize)}};
    co_return co_await m_httpClient.getAll(pullRequestPath(owner, name, number) + QStringLiteral("/commits"), account,
                                           query, &Commit::fromBitbucketJson);
}

QCoro::Task<QList<Comment>> BitbucketApiService::getPullRequestComments(std::optional<Account> account, QString owner,
                                                                        QString name, qint64 number, int page,
                                                                        int pageSize)
{
    // The asked page's paging parameters go along; deleted comments are left out as in every other
    // listing.
    co_return co_await getComments(pullRequestPath(owner, name, number) + QStringLiteral("/comments"), account,
                                   m_httpClient.paging(page, pageSize));
}
