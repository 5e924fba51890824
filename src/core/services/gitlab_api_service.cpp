/*
 * Reads repositories, commits, merge requests, files and comments from GitLab's REST API through
 * one GitHostHttpClient. The constructor tells that client how GitLab authenticates, how its lists
 * arrive (an array or null) and that the page size goes in "per_page". The path helpers check and
 * encode owner, name and commit before a request is built. Single pages go through getList; whole
 * lists go through getPages, getAll or getAllItems from the given page on. getFileContent hands
 * failures to fileContentFailure, and merge-request files fall back from /diffs to /changes when
 * /diffs answers not found.
 */
#include "core/services/gitlab_api_service.h"
#include "core/services/file_content_failure.h"
#include "core/services/http_error.h"

#include "core/utils/logger.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A function-local static is built on first use, so all requests share one logger.
const Logger &logger()
{
    static const Logger instance("korvalen.git.gitlab");
    return instance;
}

// GitLab caps per_page at 100; this size is used where the caller gives none, for commit diffs,
// commit comments and branches.
constexpr int largestPage = 100;

} // namespace

GitlabApiService::GitlabApiService(QString baseUrl, GitHostLimits limits)
    : m_httpClient(
        std::move(baseUrl), {},
        [](const Account &account) {
            // Each authenticated request carries the account's token in GitLab's PRIVATE-TOKEN
            // header rather than an Authorization header.
            return std::pair<QByteArray, QByteArray>("PRIVATE-TOKEN", account.token.toUtf8());
        },
        GitHostHttpClient::ListForm::arrayOrNull, QStringLiteral("per_page"), limits)
{}

QString GitlabApiService::projectPath(const QString &owner, const QString &name)
{
    // The owner is checked but not encoded on its own; the whole "owner/name" is encoded as one
    // component, so owner "group/sub" and name "app" give "/projects/group%2Fsub%2Fapp".
    GitHostHttpClient::checkedSegments(owner, QStringLiteral("owner"));
    return QStringLiteral("/projects/")
        + HttpClient::encodeComponent(owner + u'/'
                                      + GitHostHttpClient::checked(name, QStringLiteral("repository name")));
}

QString GitlabApiService::commitPath(const QString &owner, const QString &name, const QString &hash)
{
    return projectPath(owner, name) + QStringLiteral("/repository/commits/")
        + HttpClient::encodeComponent(GitHostHttpClient::checked(hash, QStringLiteral("commit")));
}

QString GitlabApiService::mergeRequestPath(const QString &owner, const QString &name, qint64 number)
{
    return projectPath(owner, name) + QStringLiteral("/merge_requests/") + QString::number(number);
}

QCoro::Task<QList<Repository>> GitlabApiService::getUserRepositories(Account account, int page, int pageSize)
{
    // membership=true limits the list to projects the account belongs to, ordered by latest
    // activity.
    QueryParameters query{{QStringLiteral("membership"), QStringLiteral("true")},
                          {QStringLiteral("order_by"), QStringLiteral("last_activity_at")}};
    // paging turns page and pageSize into the client's query items, which are appended after the
    // filters.
    query.append(m_httpClient.paging(page, pageSize));
    co_return co_await m_httpClient.getList(QStringLiteral("/projects"), account, query, &Repository::fromGitlabJson);
}

QCoro::Task<QList<Commit>> GitlabApiService::getRepositoryCommits(std::optional<Account> account, QString owner,
                                                                  QString name, int page, int pageSize,
                                                                  std::optional<QString> ref)
{
    QueryParameters query;
    // Without ref_name, GitLab lists the commits of the default branch.
    if (ref)
        query.append({QStringLiteral("ref_name"), *ref});
    query.append(m_httpClient.paging(page, pageSize));
    co_return co_await m_httpClient.getList(projectPath(owner, name) + QStringLiteral("/repository/commits"), account,
                                            query, &Commit::fromGitlabJson);
}

QCoro::Task<QList<PullRequest>> GitlabApiService::getRepositoryPullRequests(std::optional<Account> account,
                                                                            QString owner, QString name, int page,
                                                                            int pageSize, QString state)
{
    QueryParameters query{{QStringLiteral("state"), state}};
    query.append(m_httpClient.paging(page, pageSize));
    co_return co_await m_httpClient.getList(projectPath(owner, name) + QStringLiteral("/merge_requests"), account,
                                            query, &PullRequest::fromGitlabJson);
}

QCoro::Task<Commit> GitlabApiService::getCommit(std::optional<Account> account, QString owner, QString name,
                                                QString hash)
{
    const QJsonValue reply = co_await m_httpClient.getJson(commitPath(owner, name, hash), account);
    co_return Commit::fromGitlabJson(GitHostHttpClient::object(reply));
}

QCoro::Task<CommitFileList> GitlabApiService::getCommitFiles(std::optional<Account> account, QString owner,
                                                             QString name, QString hash)
{
    // Starts at page 1 with 100 files a page, so a commit with 250 changed files takes three
    // requests; files.incomplete, when set, becomes the list's early-end note.
    const GitHostHttpClient::Pages files = co_await m_httpClient.getPages(
        commitPath(owner, name, hash) + QStringLiteral("/diff"), account, m_httpClient.paging(1, largestPage));
    co_return CommitFileList(GitHostHttpClient::items(files.items, &CommitFile::fromGitlabJson),
                             CommitFileList::endedEarly(files.incomplete));
}

QCoro::Task<QList<Comment>> GitlabApiService::getCommitComments(std::optional<Account> account, QString owner,
                                                                QString name, QString hash)
{
    // Uses the same page settings as the diff; each note becomes a Comment through
    // fromGitlabCommitJson.
    co_return co_await m_httpClient.getAll(commitPath(owner, name, hash) + QStringLiteral("/comments"), account,
                                           m_httpClient.paging(1, largestPage), &Comment::fromGitlabCommitJson);
}

QCoro::Task<QStringList> GitlabApiService::getBranches(std::optional<Account> account, QString owner, QString name)
{
    // Branch names are asked for 100 to a page.
    const QueryParameters query{{QStringLiteral("per_page"), QString::number(largestPage)}};
    co_return co_await m_httpClient.getNames(projectPath(owner, name) + QStringLiteral("/repository/branches"), account,
                                             query);
}

QCoro::Task<std::optional<QString>> GitlabApiService::getFileContent(std::optional<Account> account, QString owner,
                                                                     QString name, QString path, QString ref)
{
    try {
        // The file path is one component: docs/guide/intro.md becomes docs%2Fguide%2Fintro.md.
        const QString requestPath = projectPath(owner, name) + QStringLiteral("/repository/files/")
            + HttpClient::encodeComponent(GitHostHttpClient::checked(path, QStringLiteral("file path")))
            + QStringLiteral("/raw");
        // The ref travels as a query value, so a branch name with "/" needs no path encoding here.
        const QueryParameters query{{QStringLiteral("ref"), GitHostHttpClient::checked(ref, QStringLiteral("ref"))}};
        // The /raw endpoint answers with the file's bytes rather than a JSON envelope, and the
        // request is marked as a file read.
        const HttpResponse response =
            co_await m_httpClient.get(requestPath, account, query, {}, GitHostHttpClient::ReplyKind::file);
        // An empty file reads as nullopt rather than as empty text.
        if (response.body.isEmpty())
            co_return std::nullopt;
        co_return GitHostHttpClient::decodeUtf8(response.body);
    } catch (...) {
        // Catching everything, not only std::exception, lets fileContentFailure decide which
        // failures become nullopt and which are raised again.
        co_return fileContentFailure(std::current_exception(), logger());
    }
}

QCoro::Task<CommitFileList> GitlabApiService::getPullRequestFiles(std::optional<Account> account, QString owner,
                                                                  QString name, qint64 number, int page, int pageSize)
{
    // The paged /diffs, not /changes, which stops at GitLab's file limit with one "overflow" flag.
    const QString base = mergeRequestPath(owner, name, number);
    // The diffs and the incomplete note are filled by either route below, so the conversion loop
    // runs only once.
    QJsonArray diffs;
    std::optional<QString> incomplete;
    // The fallback request runs after the handler because co_await may not appear inside a catch
    // block.
    bool paged = true;
    try {
        GitHostHttpClient::Pages pages = co_await m_httpClient.getPages(base + QStringLiteral("/diffs"), account,
                                                                        m_httpClient.paging(page, pageSize));
        diffs = std::move(pages.items);
        incomplete = CommitFileList::endedEarly(pages.incomplete);
    } catch (...) {
        // Only a not-found answer leads to the fallback; any other failure propagates unchanged.
        if (!GitHostHttpClient::isNotFound(std::current_exception()))
            throw;
        paged = false;
    }
    if (!paged) {
        // GitLab before 15.7 has no /diffs.
        const QJsonValue reply = co_await m_httpClient.getJson(base + QStringLiteral("/changes"), account);
        // A null reply becomes an empty object, so there are no changes and no overflow, and the
        // file list is empty.
        const QJsonObject mergeRequest = reply.isNull() ? QJsonObject() : GitHostHttpClient::object(reply);
        diffs = GitHostHttpClient::array(mergeRequest.value("changes"_L1), true);
        if (mergeRequest.value("overflow"_L1).toBool()) {
            // "changes_count" is text, "1000+" once the list is cut.
            const QJsonValue count = mergeRequest.value("changes_count"_L1);
            // The count is read as a number or as text. For example, overflow with "1000+" and
            // 1000 listed diffs gives "GitLab lists only 1000 of the 1000+ changed files".
            const QString total = count.isDouble() ? QString::number(count.toInteger()) : count.toString();
            // When changes_count is absent or empty, the message leaves the total out.
            incomplete = total.isEmpty()
                ? QStringLiteral("GitLab lists only %1 of the changed files").arg(diffs.size())
                : QStringLiteral("GitLab lists only %1 of the %2 changed files").arg(diffs.size()).arg(total);
            logger().warning(*incomplete + QStringLiteral(" of merge request !%1").arg(number));
        }
    }
    CommitFileList files({}, incomplete);
    files.reserve(diffs.size());
    // Counts the flagged files whose patch was dropped, for one summary warning after the loop.
    qsizetype leftOut = 0;
    for (const QJsonValue &item : diffs) {
        const QJsonObject diff = GitHostHttpClient::itemObject(item);
        CommitFile file = CommitFile::fromGitlabJson(diff);
        // A diff flagged too_large or collapsed with empty diff text has its patch removed, so
        // callers see "no patch" rather than an empty change; a flagged diff that still carries
        // text keeps it.
        const bool withoutDiff = diff.value("too_large"_L1).toBool() || diff.value("collapsed"_L1).toBool();
        if (withoutDiff && file.patch.value_or(QString()).isEmpty()) {
            file.patch.reset();
            ++leftOut;
        }
        files.append(file);
    }
    // A single warning covers the whole list; for example, 3 dropped patches among 40 files of
    // merge request 7 give "...3 of the 40 files of merge request !7".
    if (leftOut > 0)
        logger().warning(QStringLiteral("GitLab left out the diff of %1 of the %2 files of merge request !%3")
                             .arg(leftOut)
                             .arg(files.size())
                             .arg(number));
    co_return files;
}

QCoro::Task<QList<Commit>> GitlabApiService::getPullRequestCommits(std::optional<Account> account, QString owner,
                                                                   QString name, qint64 number, int page, int pageSize)
{
    // Here page and size are written directly as "per_page" and "page" rather than through paging.
    const QueryParameters query{{QStringLiteral("per_page"), QString::number(pageSize)},
                                {QStringLiteral("page"), QString::number(page)}};
    co_return co_await m_httpClient.getAll(mergeRequestPath(owner, name, number) + QStringLiteral("/commits"), account,
                                           query, &Commit::fromGitlabJson);
}

QCoro::Task<QList<Comment>> GitlabApiService::getPullRequestComments(std::optional<Account> account, QString owner,
                                                                     QString name, qint64 number, int page,
                                                                     int pageSize)
{
    // Notes are read as raw items from every page onward, so system notes can be dropped before
    // conversion.
    const QJsonArray notes = co_await m_httpClient.getAllItems(
        mergeRequestPath(owner, name, number) + QStringLiteral("/notes"), account, m_httpClient.paging(page, pageSize));
    // GitLab's own record of events: "added 1 commit", "approved this merge request".
    co_return GitHostHttpClient::itemsWithout(notes, "system"_L1, &Comment::fromGitlabJson);
}
