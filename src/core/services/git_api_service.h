#pragma once

#include "core/services/bitbucket_api_service.h"
#include "core/services/github_api_service.h"
#include "core/services/gitlab_api_service.h"

#include <memory>

// The one way to read Git host data: picks the client by the repository's platform (the
// account's for listing its repositories), splits the full name into owner and name and
// passes the call on. It keeps no other state, caches nothing and catches nothing.
class GitApiService {
public:
    // The REST base URLs are settings; the defaults are the public services.
    explicit GitApiService(QString githubBaseUrl = GithubApiService::defaultBaseUrl,
                           QString gitlabBaseUrl = GitlabApiService::defaultBaseUrl,
                           QString bitbucketBaseUrl = BitbucketApiService::defaultBaseUrl);
    virtual ~GitApiService();

    // Page 1 of 30.
    virtual QCoro::Task<QList<Repository>> getRepositories(Account account);
    virtual QCoro::Task<QList<Commit>> getCommits(std::optional<Account> account, Repository repository, int page = 1,
                                                  int perPage = 30, std::optional<QString> sha = std::nullopt);
    // Pull requests in all states.
    virtual QCoro::Task<QList<PullRequest>> getPullRequests(std::optional<Account> account, Repository repository,
                                                            int pageSize, int page = 1);
    virtual QCoro::Task<Commit> getCommit(std::optional<Account> account, Repository repository, QString hash);
    virtual QCoro::Task<CommitFileList> getCommitFiles(std::optional<Account> account, Repository repository,
                                                       QString hash);
    virtual QCoro::Task<QList<Comment>> getCommitComments(std::optional<Account> account, Repository repository,
                                                          QString hash);
    virtual QCoro::Task<QStringList> getBranches(std::optional<Account> account, Repository repository);
    // None when the host has no such file or the read failed for good; a passing failure (no
    // reply, a server error, a rate limit) raises HttpError, so "no file" is never a guess.
    virtual QCoro::Task<std::optional<QString>> getFileContent(std::optional<Account> account, Repository repository,
                                                               QString path, QString ref);
    // The three below read every page.
    virtual QCoro::Task<CommitFileList> getPullRequestFiles(std::optional<Account> account, Repository repository,
                                                            qint64 number);
    virtual QCoro::Task<QList<Commit>> getPullRequestCommits(std::optional<Account> account, Repository repository,
                                                             qint64 number);
    virtual QCoro::Task<QList<Comment>> getPullRequestComments(std::optional<Account> account, Repository repository,
                                                               qint64 number);

private:
    struct RepositoryParts {
        QString owner;
        QString name;
    };
    // "owner/name", and for GitLab also "group/sub/name" (the owner is "group/sub");
    // anything else throws Exception "Invalid repository fullName format: <full name>"
    // before any request.
    static RepositoryParts getRepositoryParts(const Repository &repository);
    PlatformApiService &client(Platform platform);

    const std::unique_ptr<GithubApiService> m_github;
    const std::unique_ptr<BitbucketApiService> m_bitbucket;
    const std::unique_ptr<GitlabApiService> m_gitlab;
};
