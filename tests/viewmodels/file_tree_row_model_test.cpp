/*
 * Tests the row model that flattens a tree of paths into one row per visible entry. setTree loads
 * the paths and toggle collapses or expands a directory row. setMode switches between the indented
 * tree and a flat list. The rows are read back through the helpers in support/file_tree_rows.h,
 * which also supply the shared fixture.
 */
#include "support/file_tree_rows.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TestFileTreeRowModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void treeRowsDepthFirst()
    {
        FileTreeRowModel model;
        model.setTree(treeOf(kTreeFixture));
        // Each level indents two more spaces and directories end in "/". At every level
        // directories come before files, so "x" comes last. "Src" and "src" stay two separate
        // rows.
        QCOMPARE(rowsOf(model), QStringList({"Src/", "  w", "src/", "  a/", "    z", "  y", "x"}));
    }

    void modelPassesTheTester()
    {
        FileTreeRowModel model;
        // The tester checks the model's invariants on every signal that the steps below emit, and
        // in QtTest mode a broken invariant fails this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTree(treeOf(kTreeFixture));
        // Collapsing src/a, then src, then expanding src makes the model remove and reinsert
        // nested row ranges at two depths.
        model.toggle(rowNamed(model, QStringLiteral("src/a")));
        model.toggle(rowNamed(model, QStringLiteral("src")));
        model.toggle(rowNamed(model, QStringLiteral("src")));
        model.toggle(rowNamed(model, QStringLiteral("x"))); // a file: nothing
        model.setSelectedFilename(QStringLiteral("x"));
        model.setMode(FileTreeRowModel::Mode::flatList);
        // The flat list holds one row per file, and the fixture has four: w, z, y and x.
        QCOMPARE(model.rowCount(), 4);
        // An empty tree, and then a mode switch on it, make the model go down to zero rows.
        model.setTree(treeOf({}));
        model.setMode(FileTreeRowModel::Mode::tree);
        QCOMPARE(model.rowCount(), 0);
    }

    // A name nested 50,000 levels deep gets its rows, and collapsing its top hides them all.
    void deepPathsNeedNoStack()
    {
        constexpr int levels = 50000;
        QString deep;
        for (int i = 0; i < levels; ++i)
            deep += QStringLiteral("d/");
        FileTreeRowModel model;
        model.setTree(treeOf({deep + QStringLiteral("leaf"), QStringLiteral("top")}));
        // The model needs 50,000 directory rows, plus "leaf" and "top", which makes levels + 2
        // rows.
        QCOMPARE(model.rowCount(), levels + 2);
        QCOMPARE(model.index(levels).data(FileTreeRowModel::DepthRole).toInt(), levels);
        QCOMPARE(model.index(levels).data().toString(), QStringLiteral("leaf"));
        // subtreeEnd is one past the subtree's last row. Row 0 and its levels descendants end at
        // row levels + 1, which is the row of "top".
        QCOMPARE(model.rowAt(0).subtreeEnd, levels + 1);
        model.toggle(0);
        // Collapsing row 0 leaves only that directory and "top".
        QCOMPARE(model.rowCount(), 2);
    }
};

QTEST_MAIN(TestFileTreeRowModel)
#include "file_tree_row_model_test.moc"
