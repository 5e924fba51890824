/*
 * Maps the GitHub REST calls the app uses onto GitHostHttpClient. Each method builds its path from
 * owner, name and checked pieces, then asks the shared client for one page (getList), every page
 * (getAll, getNames, getPages) or one object (getJson), and turns items into models through the
 * fromGithubJson factories. The client is set up with GitHub's Accept and API version headers, a
 * Bearer token from the account, JSON arrays paged by Link headers, and "per_page" as the page
 * size key. getFileContent is the only method that catches failures itself, handing every one to
 * fileContentFailure so that it becomes its result.
 */
#include "core/services/github_api_service.h"
#include "core/services/file_content_failure.h"
#include "core/services/http_error.h"

#include "core/errors/exception.h"
#include "core/models/api_auth_exception.h"
#include "core/utils/logger.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const Logger &logger()
{
    static const Logger instance("korvalen.git.github");
    return instance;
}

// Query for lists read whole: 100 items a page, GitHub's largest, so fewer pages count against
// maxPages.
const QueryParameters largestPages{{QStringLiteral("per_page"), QStringLiteral("100")}};

} // namespace

GithubApiService::GithubApiService(QString baseUrl, GitHostLimits limits)
    : m_httpClient(
        std::move(baseUrl), {{"Accept", "application/vnd.github.v3+json"}, {"X-GitHub-Api-Version", "2022-11-28"}},
        [](const Account &account) {
            // The token goes after "Bearer " as UTF-8 bytes; get() adds this header only when a
            // request has an account.
            return std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + account.token.toUtf8());
        },
        GitHostHttpClient::ListForm::array, QStringLiteral("per_page"), limits)
{}

QString GithubApiService::repoPath(const QString &owner, const QString &name)
{
    // checked() refuses an empty, "." or ".." part before anything is encoded, so such a name
    // throws Exception before any request is made.
    return QStringLiteral("/repos/")
        + HttpClient::encodeComponent(GitHostHttpClient::checked(owner, QStringLiteral("owner"))) + u'/'
        + HttpClient::encodeComponent(GitHostHttpClient::checked(name, QStringLiteral("repository name")));
}

QString GithubApiService::commitPath(const QString &owner, const QString &name, const QString &hash)
{
    // Unlike owner and name, which are encoded as single components, the hash is checked part by
    // part and encoded with encodePathSegments.
    return repoPath(owner, name) + QStringLiteral("/commits/")
        + HttpClient::encodePathSegments(GitHostHttpClient::checked(hash, QStringLiteral("commit")));
}

QString GithubApiService::pullPath(const QString &owner, const QString &name, const QString &kind, qint64 number)
{
    // kind is "pulls" or "issues" in every call in this file; it and the number are joined as
    // given.
    return repoPath(owner, name) + u'/' + kind + u'/' + QString::number(number);
}

QCoro::Task<QList<Repository>> GithubApiService::getUserRepositories(Account account, int page, int pageSize)
{
    // Only the requested page is read, sorted by last update.
    QueryParameters query = m_httpClient.paging(page, pageSize);
    query.append({QStringLiteral("sort"), QStringLiteral("updated")});
    co_return co_await m_httpClient.getList(QStringLiteral("/user/repos"), account, query, &Repository::fromGithubJson);
}

QCoro::Task<QList<Commit>> GithubApiService::getRepositoryCommits(std::optional<Account> account, QString owner,
                                                                  QString name, int page, int pageSize,
                                                                  std::optional<QString> ref)
{
    QueryParameters query = m_httpClient.paging(page, pageSize);
    // Without ref the query carries no sha.
    if (ref)
        query.append({QStringLiteral("sha"), *ref});
    co_return co_await m_httpClient.getList(repoPath(owner, name) + QStringLiteral("/commits"), account, query,
                                            &Commit::fromGithubJson);
}

QCoro::Task<QList<PullRequest>> GithubApiService::getRepositoryPullRequests(std::optional<Account> account,
                                                                            QString owner, QString name, int page,
                                                                            int pageSize, QString state)
{
    QueryParameters query = m_httpClient.paging(page, pageSize);
    query.append({QStringLiteral("state"), state});
    co_return co_await m_httpClient.getList(repoPath(owner, name) + QStringLiteral("/pulls"), account, query,
                                            &PullRequest::fromGithubJson);
}

QCoro::Task<Commit> GithubApiService::getCommit(std::optional<Account> account, QString owner, QString name,
                                                QString hash)
{
    const QJsonValue reply = co_await m_httpClient.getJson(commitPath(owner, name, hash), account);
    // object() throws ModelTypeError when the reply is not an object.
    co_return Commit::fromGithubJson(GitHostHttpClient::object(reply));
}

QCoro::Task<CommitFileList> GithubApiService::getCommitFiles(std::optional<Account> account, QString owner,
                                                             QString name, QString hash)
{
    // Each page repeats the commit with the next part of its files.
    const GitHostHttpClient::Pages files =
        co_await m_httpClient.getPages(commitPath(owner, name, hash), account, {}, [](const QJsonValue &reply) {
            // Reading starts at the first page with no query, and each page's files come from its
            // "files" field; a missing or null field reads as none, and that empty page ends the
            // list.
            return GitHostHttpClient::array(GitHostHttpClient::object(reply).value("files"_L1), true);
        });
    // Files read before a later page failed are kept, together with the reason the list stopped.
    co_return CommitFileList(GitHostHttpClient::items(files.items, &CommitFile::fromGithubJson),
                             CommitFileList::endedEarly(files.incomplete));
}

QCoro::Task<QList<Comment>> GithubApiService::getCommitComments(std::optional<Account> account, QString owner,
                                                                QString name, QString hash)
{
    // Every page is read at 100 per page; the caller sets no paging.
    co_return co_await m_httpClient.getAll(commitPath(owner, name, hash) + QStringLiteral("/comments"), account,
                                           largestPages, &Comment::fromGithubJson);
}

QCoro::Task<QStringList> GithubApiService::getBranches(std::optional<Account> account, QString owner, QString name)
{
    co_return co_await m_httpClient.getNames(repoPath(owner, name) + QStringLiteral("/branches"), account,
                                             largestPages);
}

QCoro::Task<std::optional<QString>> GithubApiService::getFileContent(std::optional<Account> account, QString owner,
                                                                     QString name, QString path, QString ref)
{
    try {
        // The path and ref are checked inside the try, so an invalid one reaches
        // fileContentFailure just like a failed request.
        const QString requestPath = repoPath(owner, name) + QStringLiteral("/contents/")
            + HttpClient::encodePathSegments(GitHostHttpClient::checked(path, QStringLiteral("file path")));
        const QueryParameters query{{QStringLiteral("ref"), GitHostHttpClient::checked(ref, QStringLiteral("ref"))}};
        const QJsonValue reply = co_await m_httpClient.getJson(requestPath, account, query);
        // A folder answers with a list of its entries.
        const QJsonObject file = GitHostHttpClient::object(reply);
        const QJsonValue content = file.value("content"_L1);
        // A null or missing content gives no text rather than a failure.
        if (content.isNull() || content.isUndefined())
            co_return std::nullopt;
        if (!content.isString())
            throw Exception(QStringLiteral("The file content is not text"));
        // Files from 1 MB on come without content, which only the raw form gives.
        if (file.value("encoding"_L1) == "none"_L1) {
            // A second request for the same path and ref, with the raw Accept type and the file
            // size bound instead of the list bound.
            const HttpHeaders raw{{QByteArray("Accept"), QByteArray("application/vnd.github.raw+json")}};
            const HttpResponse response =
                co_await m_httpClient.get(requestPath, account, query, raw, GitHostHttpClient::ReplyKind::file);
            co_return GitHostHttpClient::decodeUtf8(response.body);
        }
        // GitHub wraps its Base64 at 60 characters.
        QString encoded = content.toString();
        // Removing the newlines leaves only Base64 characters for the strict decode below.
        encoded.remove(u'\n');
        const auto decoded =
            QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Exception(QStringLiteral("The file content is not valid Base64"));
        // Both ways of reading end in decodeUtf8, so a file that is not UTF-8 throws here and goes
        // to fileContentFailure.
        co_return GitHostHttpClient::decodeUtf8(*decoded);
    } catch (...) {
        // Every failure, whether a check, a request, Base64 or UTF-8, is passed with this file's
        // logger to fileContentFailure, whose return value is the result.
        co_return fileContentFailure(std::current_exception(), logger());
    }
}

QCoro::Task<CommitFileList> GithubApiService::getPullRequestFiles(std::optional<Account> account, QString owner,
                                                                  QString name, qint64 number, int page, int pageSize)
{
    // Reading starts at the requested page and follows the next links to the end, keeping the
    // files read if a later page fails.
    const GitHostHttpClient::Pages files = co_await m_httpClient.getPages(
        pullPath(owner, name, QStringLiteral("pulls"), number) + QStringLiteral("/files"), account,
        m_httpClient.paging(page, pageSize));
    co_return CommitFileList(GitHostHttpClient::items(files.items, &CommitFile::fromGithubJson),
                             CommitFileList::endedEarly(files.incomplete));
}

QCoro::Task<QList<Commit>> GithubApiService::getPullRequestCommits(std::optional<Account> account, QString owner,
                                                                   QString name, qint64 number, int page, int pageSize)
{
    // Every page from the requested one on is read, and an incomplete list is logged by getAll.
    co_return co_await m_httpClient.getAll(pullPath(owner, name, QStringLiteral("pulls"), number)
                                               + QStringLiteral("/commits"),
                                           account, m_httpClient.paging(page, pageSize), &Commit::fromGithubJson);
}

QCoro::Task<QList<Comment>> GithubApiService::getPullRequestComments(std::optional<Account> account, QString owner,
                                                                     QString name, qint64 number, int page,
                                                                     int pageSize)
{
    // A pull request's conversation lives on its issue; the comments on lines of its diff
    // are the pull request's own.
    QList<Comment> comments = co_await m_httpClient.getAll(
        pullPath(owner, name, QStringLiteral("issues"), number) + QStringLiteral("/comments"), account,
        m_httpClient.paging(page, pageSize), &Comment::fromGithubJson);
    // The diff comments are appended after the issue comments; each list keeps its own order, and
    // the two are not merged.
    comments += co_await m_httpClient.getAll(pullPath(owner, name, QStringLiteral("pulls"), number)
                                                 + QStringLiteral("/comments"),
                                             account, m_httpClient.paging(page, pageSize), &Comment::fromGithubJson);
    co_return comments;
}
