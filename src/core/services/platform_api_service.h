#pragma once

#include "core/models/account.h"
#include "core/models/comment.h"
#include "core/models/commit.h"
#include "core/models/commit_file.h"
#include "core/models/commit_file_list.h"
#include "core/models/pull_request.h"
#include "core/models/repository.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

// What every Git host client reads. Owner and name are the two parts of a repository's
// full name; number is PullRequest::number; ref is a commit hash or a branch name. No
// account means anonymous access to public repositories; an anonymous request that the
// host refuses with 401, 403 or 404 throws ApiAuthException, and every other failure
// reaches the caller unless an operation says otherwise.
class PlatformApiService {
public:
    virtual ~PlatformApiService() = default;

    virtual QCoro::Task<QList<Repository>> getUserRepositories(Account account, int page, int pageSize) = 0;
    virtual QCoro::Task<QList<Commit>> getRepositoryCommits(std::optional<Account> account, QString owner, QString name,
                                                            int page, int pageSize, std::optional<QString> ref) = 0;
    virtual QCoro::Task<QList<PullRequest>> getRepositoryPullRequests(std::optional<Account> account, QString owner,
                                                                      QString name, int page, int pageSize,
                                                                      QString state) = 0;
    virtual QCoro::Task<Commit> getCommit(std::optional<Account> account, QString owner, QString name,
                                          QString hash) = 0;
    // With patches where the host gives them.
    virtual QCoro::Task<CommitFileList> getCommitFiles(std::optional<Account> account, QString owner, QString name,
                                                       QString hash) = 0;
    virtual QCoro::Task<QList<Comment>> getCommitComments(std::optional<Account> account, QString owner, QString name,
                                                          QString hash) = 0;
    virtual QCoro::Task<QStringList> getBranches(std::optional<Account> account, QString owner, QString name) = 0;
    // The file's text, or none.
    virtual QCoro::Task<std::optional<QString>> getFileContent(std::optional<Account> account, QString owner,
                                                               QString name, QString path, QString ref) = 0;
    virtual QCoro::Task<CommitFileList> getPullRequestFiles(std::optional<Account> account, QString owner, QString name,
                                                            qint64 number, int page, int pageSize) = 0;
    virtual QCoro::Task<QList<Commit>> getPullRequestCommits(std::optional<Account> account, QString owner,
                                                             QString name, qint64 number, int page, int pageSize) = 0;
    virtual QCoro::Task<QList<Comment>> getPullRequestComments(std::optional<Account> account, QString owner,
                                                               QString name, qint64 number, int page, int pageSize) = 0;
};
