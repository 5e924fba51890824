#include "core/services/gitlab_api_service.h"
#include "core/services/http_error.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcGitlab, "korvalen.git.gitlab")

constexpr int largestPage = 100;

} // namespace

GitlabApiService::GitlabApiService(QString baseUrl, GitHostLimits limits)
    : m_httpClient(std::move(baseUrl), {},
                   [](const Account &account) {
                       return std::pair<QByteArray, QByteArray>("PRIVATE-TOKEN", account.token.toUtf8());
                   },
                   GitHostHttpClient::ListForm::arrayOrNull, u"per_page"_s, limits)
{
}

QString GitlabApiService::projectPath(const QString &owner, const QString &name)
{
    GitHostHttpClient::checkedSegments(owner, u"owner"_s);
    return u"/projects/"_s
           + HttpClient::encodeComponent(owner + u'/' + GitHostHttpClient::checked(name, u"repository name"_s));
}

QString GitlabApiService::commitPath(const QString &owner, const QString &name, const QString &hash)
{
    return projectPath(owner, name) + u"/repository/commits/"_s
           + HttpClient::encodeComponent(GitHostHttpClient::checked(hash, u"commit"_s));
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
    co_return co_await m_httpClient.getAll(commitPath(owner, name, hash) + u"/diff"_s, account,
                                           m_httpClient.paging(1, largestPage), &CommitFile::fromGitlabJson);
}

QCoro::Task<QList<Comment>> GitlabApiService::getCommitComments(std::optional<Account> account, QString owner,
                                                                QString name, QString hash)
{
    co_return co_await m_httpClient.getAll(commitPath(owner, name, hash) + u"/comments"_s, account,
                                           m_httpClient.paging(1, largestPage), &Comment::fromGitlabCommitJson);
}

QCoro::Task<QStringList> GitlabApiService::getBranches(std::optional<Account> account, QString owner, QString name)
{
    const QueryParameters query{{u"per_page"_s, QString::number(largestPage)}};
    co_return co_await m_httpClient.getNames(projectPath(owner, name) + u"/repository/branches"_s, account, query);
}

QCoro::Task<std::optional<QString>> GitlabApiService::getFileContent(std::optional<Account> account, QString owner,
                                                                     QString name, QString path, QString ref)
{
    try {
        // The file path is one component: docs/guide/intro.md becomes docs%2Fguide%2Fintro.md.
        const QString requestPath = projectPath(owner, name) + u"/repository/files/"_s
                                    + HttpClient::encodeComponent(GitHostHttpClient::checked(path, u"file path"_s))
                                    + u"/raw"_s;
        const QueryParameters query{{u"ref"_s, GitHostHttpClient::checked(ref, u"ref"_s)}};
        const HttpResponse response =
            co_await m_httpClient.get(requestPath, account, query, {}, GitHostHttpClient::ReplyKind::file);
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
                                                                     QString name, qint64 number, int page,
                                                                     int pageSize)
{
    // The paged /diffs, not /changes, which stops at GitLab's file limit with one "overflow" flag.
    const QString base = mergeRequestPath(owner, name, number);
    QJsonArray diffs;
    bool paged = true;
    try {
        diffs = co_await m_httpClient.getAllItems(base + u"/diffs"_s, account, m_httpClient.paging(page, pageSize));
    } catch (...) {
        if (!GitHostHttpClient::isNotFound(std::current_exception()))
            throw;
        paged = false;
    }
    if (!paged) {
        // GitLab before 15.7 has no /diffs.
        const QJsonValue reply = co_await m_httpClient.getJson(base + u"/changes"_s, account);
        const QJsonObject mergeRequest = reply.isNull() ? QJsonObject() : GitHostHttpClient::object(reply);
        diffs = GitHostHttpClient::array(mergeRequest.value("changes"_L1), true);
        if (mergeRequest.value("overflow"_L1).toBool())
            qCWarning(lcGitlab).noquote() << u"GitLab lists only %1 of the %2 changed files of merge request !%3"_s
                                                 .arg(diffs.size())
                                                 .arg(mergeRequest.value("changes_count"_L1).toString())
                                                 .arg(number);
    }
    QList<CommitFile> files;
    files.reserve(diffs.size());
    qsizetype leftOut = 0;
    for (const QJsonValue &item : diffs) {
        const QJsonObject diff = GitHostHttpClient::itemObject(item);
        CommitFile file = CommitFile::fromGitlabJson(diff);
        const bool withoutDiff = diff.value("too_large"_L1).toBool() || diff.value("collapsed"_L1).toBool();
        if (withoutDiff && file.patch.value_or(QString()).isEmpty()) {
            file.patch.reset();
            ++leftOut;
        }
        files.append(file);
    }
    if (leftOut > 0)
        qCWarning(lcGitlab).noquote() << u"GitLab left out the diff of %1 of the %2 files of merge request !%3"_s
                                             .arg(leftOut)
                                             .arg(files.size())
                                             .arg(number);
    co_return files;
}

QCoro::Task<QList<Commit>> GitlabApiService::getPullRequestCommits(std::optional<Account> account, QString owner,
                                                                   QString name, qint64 number, int page,
                                                                   int pageSize)
{
    const QueryParameters query{{u"per_page"_s, QString::number(pageSize)}, {u"page"_s, QString::number(page)}};
    co_return co_await m_httpClient.getAll(mergeRequestPath(owner, name, number) + u"/commits"_s, account, query,
                                           &Commit::fromGitlabJson);
}

QCoro::Task<QList<Comment>> GitlabApiService::getPullRequestComments(std::optional<Account> account, QString owner,
                                                                     QString name, qint64 number, int page,
                                                                     int pageSize)
{
    const QJsonArray notes = co_await m_httpClient.getAllItems(mergeRequestPath(owner, name, number) + u"/notes"_s,
                                                               account, m_httpClient.paging(page, pageSize));
    // GitLab's own record of events: "added 1 commit", "approved this merge request".
    co_return GitHostHttpClient::itemsWithout(notes, "system"_L1, &Comment::fromGitlabJson);
}
