#include "core/services/gitlab_api_service.h"
#include "core/services/http_error.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcGitlab, "korvalen.git.gitlab")

} // namespace

GitlabApiService::GitlabApiService(QString baseUrl)
    : m_httpClient(std::move(baseUrl), {},
                   [](const Account &account) {
                       return std::pair<QByteArray, QByteArray>("PRIVATE-TOKEN", account.token.toUtf8());
                   },
                   GitHostHttpClient::ListForm::arrayOrNull, u"per_page"_s)
{
}

QString GitlabApiService::projectPath(const QString &owner, const QString &name)
{
    return u"/projects/"_s + HttpClient::encodeComponent(owner + u'/' + name);
}

QString GitlabApiService::commitPath(const QString &owner, const QString &name, const QString &hash)
{
    return projectPath(owner, name) + u"/repository/commits/"_s + HttpClient::encodeComponent(hash);
}

QString GitlabApiService::mergeRequestPath(const QString &owner, const QString &name, qint64 number)
{
    return projectPath(owner, name) + u"/merge_requests/"_s + QString::number(number);
}

QCoro::Task<QList<Repository>> GitlabApiService::getUserRepositories(Account account, int page, int pageSize)
{
    QueryParameters query{{u"membership"_s, u"true"_s}, {u"order_by"_s, u"last_activity_at"_s}};
    query.append(m_httpClient.paging(page, pageSize));
    co_return co_await m_httpClient.getList(u"/projects"_s, account, query, &Repository::fromGitlabJson);
}

QCoro::Task<QList<Commit>> GitlabApiService::getRepositoryCommits(std::optional<Account> account, QString owner,
                                                                  QString name, int page, int pageSize,
                                                                  std::optional<QString> ref)
{
    QueryParameters query;
    if (ref)
        query.append({u"ref_name"_s, *ref});
    query.append(m_httpClient.paging(page, pageSize));
    co_return co_await m_httpClient.getList(projectPath(owner, name) + u"/repository/commits"_s, account, query,
                                            &Commit::fromGitlabJson);
}

QCoro::Task<QList<PullRequest>> GitlabApiService::getRepositoryPullRequests(std::optional<Account> account,
                                                                            QString owner, QString name, int page,
                                                                            int pageSize, QString state)
{
    QueryParameters query{{u"state"_s, state}};
    query.append(m_httpClient.paging(page, pageSize));
    co_return co_await m_httpClient.getList(projectPath(owner, name) + u"/merge_requests"_s, account, query,
                                            &PullRequest::fromGitlabJson);
}

QCoro::Task<Commit> GitlabApiService::getCommit(std::optional<Account> account, QString owner, QString name,
                                                QString hash)
{
    const QJsonValue reply = co_await m_httpClient.getJson(commitPath(owner, name, hash), account);
    co_return Commit::fromGitlabJson(GitHostHttpClient::object(reply));
}

QCoro::Task<QList<CommitFile>> GitlabApiService::getCommitFiles(std::optional<Account> account, QString owner,
                                                                QString name, QString hash)
{
    co_return co_await m_httpClient.getList(commitPath(owner, name, hash) + u"/diff"_s, account, {},
                                            &CommitFile::fromGitlabJson);
}

QCoro::Task<QList<Comment>> GitlabApiService::getCommitComments(std::optional<Account> account, QString owner,
                                                                QString name, QString hash)
{
    co_return co_await m_httpClient.getList(commitPath(owner, name, hash) + u"/comments"_s, account, {},
                                            &Comment::fromGitlabJson);
}

QCoro::Task<QStringList> GitlabApiService::getBranches(std::optional<Account> account, QString owner, QString name)
{
    const QueryParameters query{{u"per_page"_s, u"100"_s}};
    co_return co_await m_httpClient.getNames(projectPath(owner, name) + u"/repository/branches"_s, account, query);
}

QCoro::Task<std::optional<QString>> GitlabApiService::getFileContent(std::optional<Account> account, QString owner,
                                                                     QString name, QString path, QString ref)
{
    try {
        // The file path is one component: docs/guide/intro.md becomes docs%2Fguide%2Fintro.md.
        const QString requestPath =
            projectPath(owner, name) + u"/repository/files/"_s + HttpClient::encodeComponent(path) + u"/raw"_s;
        const QueryParameters query{{u"ref"_s, ref}};
        const HttpResponse response = co_await m_httpClient.get(requestPath, account, query);
        if (response.body.isEmpty())
            co_return std::nullopt;
        co_return GitHostHttpClient::decodeUtf8(response.body);
    } catch (const HttpError &error) {
        // A passing failure is no answer: the caller may ask again rather than take "no file".
        if (error.isPassing())
            throw;
        qCCritical(lcGitlab).noquote() << u"Failed to fetch file content: "_s + QString::fromUtf8(error.what());
        co_return std::nullopt;
    } catch (const std::exception &error) {
        qCCritical(lcGitlab).noquote() << u"Failed to fetch file content: "_s + QString::fromUtf8(error.what());
        co_return std::nullopt;
    }
}

QCoro::Task<QList<CommitFile>> GitlabApiService::getPullRequestFiles(std::optional<Account> account, QString owner,
                                                                     QString name, qint64 number, int, int)
{
    // The changes of a merge request come in one reply: no paging.
    const QJsonValue reply = co_await m_httpClient.getJson(mergeRequestPath(owner, name, number) + u"/changes"_s, account);
    if (reply.isNull())
        co_return QList<CommitFile>();
    const QJsonValue changes = GitHostHttpClient::object(reply).value("changes"_L1);
    co_return GitHostHttpClient::items(GitHostHttpClient::array(changes, true), &CommitFile::fromGitlabJson);
}

QCoro::Task<QList<Commit>> GitlabApiService::getPullRequestCommits(std::optional<Account> account, QString owner,
                                                                   QString name, qint64 number, int page,
                                                                   int pageSize)
{
    const QueryParameters query{{u"per_page"_s, QString::number(pageSize)}, {u"page"_s, QString::number(page)}};
    co_return co_await m_httpClient.getList(mergeRequestPath(owner, name, number) + u"/commits"_s, account, query,
                                            &Commit::fromGitlabJson);
}

QCoro::Task<QList<Comment>> GitlabApiService::getPullRequestComments(std::optional<Account> account, QString owner,
                                                                     QString name, qint64 number, int page,
                                                                     int pageSize)
{
    co_return co_await m_httpClient.getList(mergeRequestPath(owner, name, number) + u"/notes"_s, account,
                                            m_httpClient.paging(page, pageSize), &Comment::fromGitlabJson);
}
