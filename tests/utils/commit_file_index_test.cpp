/*
 * Tests CommitFileIndex, which looks up a commit's file by its exact path. With duplicate paths
 * the first entry wins, and a partial name, a name in different case or a default-constructed
 * index gives nullptr. The pointers it returns point into the index's own list, as the b/c.txt
 * check shows, so they stay valid after the caller's list is changed or cleared.
 */
#include "core/utils/commit_file_index.h"

#include <QTest>

class TestCommitFileIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsTheFirstFileOfAName()
    {
        const QList<CommitFile> files = {
            {QStringLiteral("a.txt"), QStringLiteral("added"), 1, 0, 1, {}},
            {QStringLiteral("b/c.txt"), QStringLiteral("modified"), 1, 1, 2, {}},
            {QStringLiteral("a.txt"), QStringLiteral("removed"), 0, 1, 1, {}},
        };
        const CommitFileIndex index(files);
        QCOMPARE(index.find(QStringLiteral("a.txt"))->status, QStringLiteral("added"));
        QCOMPARE(index.find(QStringLiteral("b/c.txt")), &index.files().at(1));
        QCOMPARE(index.find(QStringLiteral("c.txt")), nullptr);
        QCOMPARE(index.find(QStringLiteral("A.txt")), nullptr);
        QCOMPARE(CommitFileIndex().find(QStringLiteral("a.txt")), nullptr);
    }

    void pointersOutliveTheCallersList()
    {
        QList<CommitFile> files = {{QStringLiteral("a.txt"), QStringLiteral("added"), 1, 0, 1, {}}};
        const CommitFileIndex index(files);
        const CommitFile *found = index.find(QStringLiteral("a.txt"));
        // Neither this change nor the clear reaches the entry that found points at.
        files[0].status = QStringLiteral("removed");
        files.clear();
        QCOMPARE(found->status, QStringLiteral("added"));
    }
};

QTEST_APPLESS_MAIN(TestCommitFileIndex)
#include "commit_file_index_test.moc"
