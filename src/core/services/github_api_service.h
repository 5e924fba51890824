#pragma once

#include "core/services/git_host_http_client.h"
#include "core/services/platform_api_service.h"

// GitHub's REST API, version 3.
class GithubApiService : public PlatformApiService {
public:
    static inline const QString defaultBaseUrl = QStringLiteral("https://api.github.com");

    explicit GithubApiService(QString baseUrl = defaultBaseUrl, GitHostLimits limits = {});

    QCoro::Task<QList<Repository>> getUserRepositories(Account account, int page, int pageSize) override;
    QCoro::Task<QList<Commit>> getRepositoryCommits(std::optional<Account> account, QString owner, QString name,
                                                    int page, int pageSize, std::optional<QString> ref) override;
    QCoro::Task<QList<PullRequest>> getRepositoryPullRequests(std::optional<Account> account, QString owner,
                                                              QString name, int page, int pageSize,
                                                              QString state) override;
    QCoro::Task<Commit> getCommit(std::optional<Account> account, QString owner, QString name, QString hash) override;
    // Every page of the files (GitHub pages a commit's files after 300).
    QCoro::Task<CommitFileList> getCommitFiles(std::optional<Account> account, QString owner, QString name,
                                               QString hash) override;
    QCoro::Task<QList<Comment>> getCommitComments(std::optional<Account> account, QString owner, QString name,
                                                  QString hash) override;
    QCoro::Task<QStringList> getBranches(std::optional<Account> account, QString owner, QString name) override;
    // None for a folder, a missing "content" or undecodable text (fileContentFailure); an
    // anonymous refusal, a rate limit or a server error throws. A file too large for the JSON form (GitHub
    // leaves its content out, "encoding": "none") is read in the raw form.
    QCoro::Task<std::optional<QString>> getFileContent(std::optional<Account> account, QString owner, QString name,
                                                       QString path, QString ref) override;
    // The three below read from `page` to the last page (GitHub keeps 3000 files and 250
    // commits of a pull request), `pageSize` a request.
    QCoro::Task<CommitFileList> getPullRequestFiles(std::optional<Account> account, QString owner, QString name,
                                                    qint64 number, int page, int pageSize) override;
    QCoro::Task<QList<Commit>> getPullRequestCommits(std::optional<Account> account, QString owner, QString name,
                                                     qint64 number, int page, int pageSize) override;
    QCoro::Task<QList<Comment>> getPullRequestComments(std::optional<Account> account, QString owner, QString name,
                                                       qint64 number, int page, int pageSize) override;

private:
    // "/repos/<owner>/<name>" with both parts encoded.
    static QString repoPath(const QString &owner, const QString &name);
    static QString commitPath(const QString &owner, const QString &name, const QString &hash);
    // "/repos/<owner>/<name>/<kind>/<number>", kind "pulls" or "issues".
    static QString pullPath(const QString &owner, const QString &name, const QString &kind, qint64 number);

    GitHostHttpClient m_httpClient;
};
