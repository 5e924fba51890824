#include "core/errors/exception.h"
#include "core/services/git_cli_service.h"
#include "support/task_wait.h"

#include <QTemporaryDir>
#include <QTest>

// The service finds git once, so a process without git on its PATH is a test of its own.
class TestGitMissing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("PATH", QByteArray()); }

    void everyCallSaysGitIsMissing()
    {
        QTemporaryDir folder;
        GitCliService git;
        const QString missing = QStringLiteral("git was not found on the PATH");
        QCOMPARE(testsupport::thrownMessage<Exception>(git.getTreeHash(folder.path())), missing);
        QCOMPARE(testsupport::thrownMessage<Exception>(git.getStagedFiles(folder.path())), missing);
    }
};

QTEST_GUILESS_MAIN(TestGitMissing)
#include "git_missing_test.moc"
