#pragma once

#include "core/services/git_host_http_client.h"
#include "core/services/platform_api_service.h"

// GitLab's REST API, version 4. A merge request plays the part of a pull request; its iid
// is the number.
class GitlabApiService : public PlatformApiService {
public:
    static inline const QString defaultBaseUrl = QStringLiteral("https://gitlab.com/api/v4");

    explicit GitlabApiService(QString baseUrl = defaultBaseUrl, GitHostLimits limits = {});

    QCoro::Task<QList<Repository>> getUserRepositories(Account account, int page, int pageSize) override;
    QCoro::Task<QList<Commit>> getRepositoryCommits(std::optional<Account> account, QString owner, QString name,
                                                    int page, int pageSize, std::optional<QString> ref) override;
    QCoro::Task<QList<PullRequest>> getRepositoryPullRequests(std::optional<Account> account, QString owner,
                                                              QString name, int page, int pageSize,
                                                              QString state) override;
    QCoro::Task<Commit> getCommit(std::optional<Account> account, QString owner, QString name, QString hash) override;
    // Every page of the commit's diff (GitLab gives 20 files a page unless asked).
    QCoro::Task<CommitFileList> getCommitFiles(std::optional<Account> account, QString owner, QString name,
                                               QString hash) override;
    // Every page; GitLab's commit comments are notes on the commit ("note", "path",
    // "line", "line_type"), not merge-request notes.
    QCoro::Task<QList<Comment>> getCommitComments(std::optional<Account> account, QString owner, QString name,
                                                  QString hash) override;
    QCoro::Task<QStringList> getBranches(std::optional<Account> account, QString owner, QString name) override;
    // None for an empty file and for the host's answers about the file (fileContentFailure);
    // an anonymous refusal, a rate limit or a server error throws, as with the other hosts.
    QCoro::Task<std::optional<QString>> getFileContent(std::optional<Account> account, QString owner, QString name,
                                                       QString path, QString ref) override;
    // The three below read from `page` to the last page, `pageSize` a request.
    // The merge request's diffs (its changes on a GitLab without /diffs, where a list the
    // host cut is marked incomplete); a file whose diff GitLab left out (too large,
    // collapsed) has no patch, and that is logged.
    QCoro::Task<CommitFileList> getPullRequestFiles(std::optional<Account> account, QString owner, QString name,
                                                    qint64 number, int page, int pageSize) override;
    QCoro::Task<QList<Commit>> getPullRequestCommits(std::optional<Account> account, QString owner, QString name,
                                                     qint64 number, int page, int pageSize) override;
    // People's notes only: GitLab's system notes ("added 1 commit") are left out.
    QCoro::Task<QList<Comment>> getPullRequestComments(std::optional<Account> account, QString owner, QString name,
                                                       qint64 number, int page, int pageSize) override;

private:
    // "/projects/<owner%2Fname>": GitLab addresses a project by its encoded path; the
    // owner may be a group with subgroups ("group/sub").
    static QString projectPath(const QString &owner, const QString &name);
    // The commit as one encoded component, so a branch name with "/" works too.
    static QString commitPath(const QString &owner, const QString &name, const QString &hash);
    static QString mergeRequestPath(const QString &owner, const QString &name, qint64 number);

    GitHostHttpClient m_httpClient;
};
