#include "core/services/github_api_service.h"

#include "core/models/api_auth_exception.h"
#include "core/models/general_exception.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcGithub, "korvalen.git.github")

QString number(qint64 value)
{
    return QString::number(value);
}

QueryParameters paging(int page, int pageSize)
{
    return {{u"page"_s, number(page)}, {u"per_page"_s, number(pageSize)}};
}

} // namespace

GithubApiService::GithubApiService(QString baseUrl)
    : m_httpClient(std::move(baseUrl),
                   {{"Accept", "application/vnd.github.v3+json"}, {"X-GitHub-Api-Version", "2022-11-28"}},
                   [](const Account &account) {
                       return std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + account.token.toUtf8());
                   })
{
}

QString GithubApiService::repoPath(const QString &owner, const QString &name)
{
    return u"/repos/"_s + HttpClient::encodeComponent(owner) + u'/' + HttpClient::encodeComponent(name);
}

QCoro::Task<QList<Repository>> GithubApiService::getUserRepositories(Account account, int page, int pageSize)
{
    QueryParameters query = paging(page, pageSize);
    query.append({u"sort"_s, u"updated"_s});
    const QJsonValue reply = co_await m_httpClient.getJson(u"/user/repos"_s, account, query);
    co_return GitHostHttpClient::items(GitHostHttpClient::array(reply), &Repository::fromGithubJson);
}

QCoro::Task<QList<Commit>> GithubApiService::getRepositoryCommits(std::optional<Account> account, QString owner,
                                                                  QString name, int page, int pageSize,
                                                                  std::optional<QString> ref)
{
    QueryParameters query = paging(page, pageSize);
    if (ref)
        query.append({u"sha"_s, *ref});
    const QJsonValue reply = co_await m_httpClient.getJson(repoPath(owner, name) + u"/commits"_s, account, query);
    co_return GitHostHttpClient::items(GitHostHttpClient::array(reply), &Commit::fromGithubJson);
}

QCoro::Task<QList<PullRequest>> GithubApiService::getRepositoryPullRequests(std::optional<Account> account,
                                                                            QString owner, QString name, int page,
                                                                            int pageSize, QString state)
{
    QueryParameters query = paging(page, pageSize);
    query.append({u"state"_s, state});
    const QJsonValue reply = co_await m_httpClient.getJson(repoPath(owner, name) + u"/pulls"_s, account, query);
    co_return GitHostHttpClient::items(GitHostHttpClient::array(reply), &PullRequest::fromGithubJson);
}

QCoro::Task<Commit> GithubApiService::getCommit(std::optional<Account> account, QString owner, QString name,
                                                QString hash)
{
    const QString path = repoPath(owner, name) + u"/commits/"_s + HttpClient::encodePathSegments(hash);
    const QJsonValue reply = co_await m_httpClient.getJson(path, account);
    co_return Commit::fromGithubJson(GitHostHttpClient::object(reply));
}

QCoro::Task<QList<CommitFile>> GithubApiService::getCommitFiles(std::optional<Account> account, QString owner,
                                                                QString name, QString hash)
{
    const QString path = repoPath(owner, name) + u"/commits/"_s + HttpClient::encodePathSegments(hash);
    const QJsonObject reply = GitHostHttpClient::object(co_await m_httpClient.getJson(path, account));
    const QJsonValue files = reply.value("files"_L1);
    co_return GitHostHttpClient::items(GitHostHttpClient::array(files, true), &CommitFile::fromGithubJson);
}

QCoro::Task<QList<Comment>> GithubApiService::getCommitComments(std::optional<Account> account, QString owner,
                                                                QString name, QString hash)
{
    const QString path =
        repoPath(owner, name) + u"/commits/"_s + HttpClient::encodePathSegments(hash) + u"/comments"_s;
    const QJsonValue reply = co_await m_httpClient.getJson(path, account);
    co_return GitHostHttpClient::items(GitHostHttpClient::array(reply), &Comment::fromGithubJson);
}

QCoro::Task<QStringList> GithubApiService::getBranches(std::optional<Account> account, QString owner, QString name)
{
    const QueryParameters query{{u"per_page"_s, u"100"_s}};
    const QJsonValue reply = co_await m_httpClient.getJson(repoPath(owner, name) + u"/branches"_s, account, query);
    co_return GitHostHttpClient::names(GitHostHttpClient::array(reply));
}

QCoro::Task<std::optional<QString>> GithubApiService::getFileContent(std::optional<Account> account, QString owner,
                                                                     QString name, QString path, QString ref)
{
    try {
        const QString requestPath = repoPath(owner, name) + u"/contents/"_s + HttpClient::encodePathSegments(path);
        const QueryParameters query{{u"ref"_s, ref}};
        const QJsonValue reply = co_await m_httpClient.getJson(requestPath, account, query);
        // A folder answers with a list of its entries.
        const QJsonValue content = GitHostHttpClient::object(reply).value("content"_L1);
        if (content.isNull() || content.isUndefined())
            co_return std::nullopt;
        if (!content.isString())
            throw GeneralException(u"The file content is not text"_s);
        // GitHub wraps its Base64 at 60 characters.
        QString encoded = content.toString();
        encoded.remove(u'\n');
        const auto decoded =
            QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw GeneralException(u"The file content is not valid Base64"_s);
        co_return GitHostHttpClient::decodeUtf8(*decoded);
    } catch (const ApiAuthException &) {
        throw;
    } catch (const std::exception &error) {
        qCCritical(lcGithub).noquote() << u"Failed to fetch file content: "_s + QString::fromUtf8(error.what());
        co_return std::nullopt;
    }
}

QCoro::Task<QList<CommitFile>> GithubApiService::getPullRequestFiles(std::optional<Account> account, QString owner,
                                                                     QString name, qint64 number, int page,
                                                                     int pageSize)
{
    const QString path = repoPath(owner, name) + u"/pulls/"_s + ::number(number) + u"/files"_s;
    const QJsonValue reply = co_await m_httpClient.getJson(path, account, paging(page, pageSize));
    co_return GitHostHttpClient::items(GitHostHttpClient::array(reply), &CommitFile::fromGithubJson);
}

QCoro::Task<QList<Commit>> GithubApiService::getPullRequestCommits(std::optional<Account> account, QString owner,
                                                                   QString name, qint64 number, int page,
                                                                   int pageSize)
{
    const QString path = repoPath(owner, name) + u"/pulls/"_s + ::number(number) + u"/commits"_s;
    const QJsonValue reply = co_await m_httpClient.getJson(path, account, paging(page, pageSize));
    co_return GitHostHttpClient::items(GitHostHttpClient::array(reply), &Commit::fromGithubJson);
}

QCoro::Task<QList<Comment>> GithubApiService::getPullRequestComments(std::optional<Account> account, QString owner,
                                                                     QString name, qint64 number, int page,
                                                                     int pageSize)
{
    const QString path = repoPath(owner, name) + u"/issues/"_s + ::number(number) + u"/comments"_s;
    const QJsonValue reply = co_await m_httpClient.getJson(path, account, paging(page, pageSize));
    co_return GitHostHttpClient::items(GitHostHttpClient::array(reply), &Comment::fromGithubJson);
}
