/*
 * Routes each Git host read to the GitHub, Bitbucket or GitLab client that the platform picks.
 * Each call that names a repository first splits its full name into owner and name. It then
 * forwards these with its own arguments to the client's method of the same purpose and returns
 * that result unchanged. Listing repositories asks for page 1 of 30. The files, commits and
 * comments of a pull request are asked for from page 1 in pages of 100.
 */
#include "core/services/git_api_service.h"

#include "core/errors/exception.h"

namespace {

constexpr int firstPage = 1;
constexpr int repositoriesPageSize = 30;
// The commits, files and comments of a pull request are taken whole, in the largest
// pages the hosts give.
constexpr int detailPageSize = 100;

} // namespace

// Each client is built once from its base URL and owned for the service's lifetime. client() hands
// out references to these clients and never copies them.
GitApiService::GitApiService(QString githubBaseUrl, QString gitlabBaseUrl, QString bitbucketBaseUrl)
    : m_github(std::make_unique<GithubApiService>(std::move(githubBaseUrl)))
    , m_bitbucket(std::make_unique<BitbucketApiService>(std::move(bitbucketBaseUrl)))
    , m_gitlab(std::make_unique<GitlabApiService>(std::move(gitlabBaseUrl)))
{}

GitApiService::~GitApiService() = default;

GitApiService::RepositoryParts GitApiService::getRepositoryParts(const Repository &repository)
{
    // Example: the GitLab name "group/sub/app" splits into three parts, so nested is true, the
    // owner is "group/sub" and the name is "app". The same name on GitHub throws. So do "a//b" and
    // "/name" on any platform, since each has an empty part, and so does a lone "name".
    const QStringList parts = repository.fullName.split(u'/');
    // A GitLab project may sit in nested groups: the owner is every namespace before its name.
    const bool nested = repository.platform == Platform::gitlab && parts.size() > 2;
    if ((parts.size() != 2 && !nested) || parts.contains(QString()))
        throw Exception(QStringLiteral("Invalid repository fullName format: ") + repository.fullName);
    // All parts but the last are joined back with slashes to form the owner, and the last part is
    // the name.
    return {QStringList(parts.begin(), parts.end() - 1).join(u'/'), parts.last()};
}

PlatformApiService &GitApiService::client(Platform platform)
{
    switch (platform) {
    case Platform::github:
        return *m_github;
    case Platform::bitbucket:
        return *m_bitbucket;
    case Platform::gitlab:
        return *m_gitlab;
    }
    // Reached only for a Platform value outside the three cases, such as one cast from an unknown
    // number; such a value falls back to the GitHub client.
    return *m_github;
}

QCoro::Task<QList<Repository>> GitApiService::getRepositories(Account account)
{
    // No repository is given here, so the account's own platform picks the client.
    PlatformApiService &service = client(account.platform);
    co_return co_await service.getUserRepositories(std::move(account), firstPage, repositoriesPageSize);
}

QCoro::Task<QList<Commit>> GitApiService::getCommits(std::optional<Account> account, Repository repository, int page,
                                                     int perPage, std::optional<QString> sha)
{
    // Splitting happens before the client is chosen or called, so a malformed full name throws
    // without sending any request.
    const auto [owner, name] = getRepositoryParts(repository);
    co_return co_await client(repository.platform)
        .getRepositoryCommits(std::move(account), owner, name, page, perPage, std::move(sha));
}

QCoro::Task<QList<PullRequest>> GitApiService::getPullRequests(std::optional<Account> account, Repository repository,
                                                               int pageSize, int page)
{
    const auto [owner, name] = getRepositoryParts(repository);
    // The state "all" asks for pull requests of every state. Note that page and pageSize reach the
    // client in the reverse order of this method's own parameters.
    co_return co_await client(repository.platform)
        .getRepositoryPullRequests(std::move(account), owner, name, page, pageSize, QStringLiteral("all"));
}

QCoro::Task<Commit> GitApiService::getCommit(std::optional<Account> account, Repository repository, QString hash)
{
    const auto [owner, name] = getRepositoryParts(repository);
    co_return co_await client(repository.platform).getCommit(std::move(account), owner, name, std::move(hash));
}

QCoro::Task<CommitFileList> GitApiService::getCommitFiles(std::optional<Account> account, Repository repository,
                                                          QString hash)
{
    const auto [owner, name] = getRepositoryParts(repository);
    co_return co_await client(repository.platform).getCommitFiles(std::move(account), owner, name, std::move(hash));
}

QCoro::Task<QList<Comment>> GitApiService::getCommitComments(std::optional<Account> account, Repository repository,
                                                             QString hash)
{
    const auto [owner, name] = getRepositoryParts(repository);
    co_return co_await client(repository.platform).getCommitComments(std::move(account), owner, name, std::move(hash));
}

QCoro::Task<QStringList> GitApiService::getBranches(std::optional<Account> account, Repository repository)
{
    const auto [owner, name] = getRepositoryParts(repository);
    co_return co_await client(repository.platform).getBranches(std::move(account), owner, name);
}

QCoro::Task<std::optional<QString>> GitApiService::getFileContent(std::optional<Account> account, Repository repository,
                                                                  QString path, QString ref)
{
    const auto [owner, name] = getRepositoryParts(repository);
    // Nothing is caught here: a none or an exception from the client reaches the caller as it is.
    co_return co_await client(repository.platform)
        .getFileContent(std::move(account), owner, name, std::move(path), std::move(ref));
}

QCoro::Task<CommitFileList> GitApiService::getPullRequestFiles(std::optional<Account> account, Repository repository,
                                                               qint64 number)
{
    const auto [owner, name] = getRepositoryParts(repository);
    // The three pull request reads all start at page 1 with the detail page size. Whether further
    // pages are fetched is up to the client.
    co_return co_await client(repository.platform)
        .getPullRequestFiles(std::move(account), owner, name, number, firstPage, detailPageSize);
}

QCoro::Task<QList<Commit>> GitApiService::getPullRequestCommits(std::optional<Account> account, Repository repository,
                                                                qint64 number)
{
    const auto [owner, name] = getRepositoryParts(repository);
    co_return co_await client(repository.platform)
        .getPullRequestCommits(std::move(account), owner, name, number, firstPage, detailPageSize);
}

QCoro::Task<QList<Comment>> GitApiService::getPullRequestComments(std::optional<Account> account, Repository repository,
                                                                  qint64 number)
{
    const auto [owner, name] = getRepositoryParts(repository);
    co_return co_await client(repository.platform)
        .getPullRequestComments(std::move(account), owner, name, number, firstPage, detailPageSize);
}
