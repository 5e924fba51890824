#include "viewmodels/file_tree_rows.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TestFileTreeRowModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void treeRowsDepthFirst()
    {
        FileTreeRowModel model;
        model.setTree(treeOf(kTreeFixture));
        QCOMPARE(rowsOf(model),
                 QStringList({"Src/", "  w", "src/", "  a/", "    z", "  y", "x"}));
    }

    void modelPassesTheTester()
    {
        FileTreeRowModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTree(treeOf(kTreeFixture));
        model.toggle(rowNamed(model, QStringLiteral("src/a")));
        model.toggle(rowNamed(model, QStringLiteral("src")));
        model.toggle(rowNamed(model, QStringLiteral("src")));
        model.toggle(rowNamed(model, QStringLiteral("x"))); // a file: nothing
        model.setSelectedFilename(QStringLiteral("x"));
        model.setMode(FileTreeRowModel::Mode::flatList);
        QCOMPARE(model.rowCount(), 4);
        model.setTree(treeOf({}));
        model.setMode(FileTreeRowModel::Mode::tree);
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestFileTreeRowModel)
#include "file_tree_row_model_test.moc"
