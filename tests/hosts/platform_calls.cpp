#include "platform_calls.h"

#include "support/task_runner.h"

#include <QFile>
#include <QStringList>

QByteArray hostFixture(const QString &name)
{
    QFile file(QStringLiteral(KORVALEN_SOURCE_DIR "/tests/hosts/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray jsonList(const QByteArray &item, int count)
{
    QByteArrayList items;
    for (int i = 0; i < count; ++i)
        items.append(item);
    return "[" + items.join(',') + "]";
}

const QStringList &platformOperations()
{
    static const QStringList names{
        QStringLiteral("getUserRepositories"),  QStringLiteral("getRepositoryCommits"),
        QStringLiteral("getRepositoryPullRequests"), QStringLiteral("getCommit"),
        QStringLiteral("getCommitFiles"),       QStringLiteral("getCommitComments"),
        QStringLiteral("getBranches"),          QStringLiteral("getFileContent"),
        QStringLiteral("getPullRequestFiles"),  QStringLiteral("getPullRequestCommits"),
        QStringLiteral("getPullRequestComments"),
    };
    return names;
}

qsizetype callPlatformOperation(PlatformApiService &service, const QString &operation, const PlatformCall &c)
{
    if (operation == QLatin1String("getUserRepositories"))
        return runTask(service.getUserRepositories(c.account.value(), c.page, c.pageSize)).size();
    if (operation == QLatin1String("getRepositoryCommits"))
        return runTask(service.getRepositoryCommits(c.account, c.owner, c.name, c.page, c.pageSize, c.commitsRef)).size();
    if (operation == QLatin1String("getRepositoryPullRequests"))
        return runTask(service.getRepositoryPullRequests(c.account, c.owner, c.name, c.page, c.pageSize,
                                                         QStringLiteral("all")))
            .size();
    if (operation == QLatin1String("getCommit")) {
        runTask(service.getCommit(c.account, c.owner, c.name, c.hash));
        return 1;
    }
    if (operation == QLatin1String("getCommitFiles"))
        return runTask(service.getCommitFiles(c.account, c.owner, c.name, c.hash)).size();
    if (operation == QLatin1String("getCommitComments"))
        return runTask(service.getCommitComments(c.account, c.owner, c.name, c.hash)).size();
    if (operation == QLatin1String("getBranches"))
        return runTask(service.getBranches(c.account, c.owner, c.name)).size();
    if (operation == QLatin1String("getFileContent"))
        return runTask(service.getFileContent(c.account, c.owner, c.name, c.path, c.ref)).has_value() ? 1 : 0;
    if (operation == QLatin1String("getPullRequestFiles"))
        return runTask(service.getPullRequestFiles(c.account, c.owner, c.name, c.number, c.page, c.pageSize)).size();
    if (operation == QLatin1String("getPullRequestCommits"))
        return runTask(service.getPullRequestCommits(c.account, c.owner, c.name, c.number, c.page, c.pageSize))
            .size();
    if (operation == QLatin1String("getPullRequestComments"))
        return runTask(service.getPullRequestComments(c.account, c.owner, c.name, c.number, c.page, c.pageSize))
            .size();
    qFatal("unknown operation %s", qPrintable(operation));
}
