#pragma once

#include "core/services/git_host_http_client.h"
#include "core/services/platform_api_service.h"

// Bitbucket Cloud's REST API, version 2.0. Its diffstat lists carry no patches, so the file
// lists also fetch the raw diff and attach each file's part of it.
class BitbucketApiService : public PlatformApiService {
public:
    static inline const QString defaultBaseUrl = QStringLiteral("https://api.bitbucket.org/2.0");

    explicit BitbucketApiService(QString baseUrl = defaultBaseUrl, GitHostLimits limits = {});

    QCoro::Task<QList<Repository>> getUserRepositories(Account account, int page, int pageSize) override;
    QCoro::Task<QList<Commit>> getRepositoryCommits(std::optional<Account> account, QString owner, QString name,
                                                    int page, int pageSize, std::optional<QString> ref) override;
    // In every state: without one Bitbucket lists only the open ones.
    QCoro::Task<QList<PullRequest>> getRepositoryPullRequests(std::optional<Account> account, QString owner,
                                                              QString name, int page, int pageSize,
                                                              QString state) override;
    QCoro::Task<Commit> getCommit(std::optional<Account> account, QString owner, QString name, QString hash) override;
    // The diffstat's files (every page) with their patches; from the diff alone when the
    // diffstat is empty or unreadable; without patches when the diff is unreadable. When
    // neither gives a file and one of them failed, the failure reaches the caller.
    QCoro::Task<CommitFileList> getCommitFiles(std::optional<Account> account, QString owner, QString name,
                                               QString hash) override;
    // Every page; deleted comments are left out, here and on pull requests.
    QCoro::Task<QList<Comment>> getCommitComments(std::optional<Account> account, QString owner, QString name,
                                                  QString hash) override;
    QCoro::Task<QStringList> getBranches(std::optional<Account> account, QString owner, QString name) override;
    // None for an empty file, a folder or another answer about the file (fileContentFailure);
    // an anonymous refusal, a rate limit or a server error throws. A branch whose name has a "/" is read at its commit,
    // as Bitbucket would take the part after the first "/" for the path.
    QCoro::Task<std::optional<QString>> getFileContent(std::optional<Account> account, QString owner, QString name,
                                                       QString path, QString ref) override;
    // The three below read from `page` to the last page, `pageSize` a request.
    // The diffstat's files (a failure there reaches the caller) with the diff's patches.
    QCoro::Task<CommitFileList> getPullRequestFiles(std::optional<Account> account, QString owner, QString name,
                                                    qint64 number, int page, int pageSize) override;
    QCoro::Task<QList<Commit>> getPullRequestCommits(std::optional<Account> account, QString owner, QString name,
                                                     qint64 number, int page, int pageSize) override;
    QCoro::Task<QList<Comment>> getPullRequestComments(std::optional<Account> account, QString owner, QString name,
                                                       qint64 number, int page, int pageSize) override;

    // File path -> patch, in the order the paths first appear in a git diff. Only the
    // header lines between a "diff --git" line and its first "@@" line are dropped, so a
    // removed "-- x" or added "++ x" line stays; patches lose trailing line feeds only.
    using PatchMap = QList<std::pair<QString, QString>>;
    static PatchMap parseDiffToPatches(const QString &diff);

    // "Basic " + Base64 of "<email>:<token>" for basic credentials, else "Bearer <token>".
    static QByteArray authHeader(const Account &account);

private:
    // "/repositories/<owner>/<name>" with both parts encoded.
    static QString repoPath(const QString &owner, const QString &name);
    static QString pullRequestPath(const QString &owner, const QString &name, qint64 number);
    // A text reply (file contents, diffs), fetched with "Accept: text/plain" and no query.
    QCoro::Task<HttpResponse> getRaw(QString path, std::optional<Account> account, GitHostHttpClient::ReplyKind kind);
    // Every comment of every page but the deleted ones.
    QCoro::Task<QList<Comment>> getComments(QString path, std::optional<Account> account, QueryParameters query);
    // The commit hash a ref with a "/" names: the branch's, else the tag's.
    QCoro::Task<QString> resolveRef(QString owner, QString name, QString ref, std::optional<Account> account);
    QCoro::Task<PatchMap> getPatches(QString path, std::optional<Account> account);

    GitHostHttpClient m_httpClient;
};
