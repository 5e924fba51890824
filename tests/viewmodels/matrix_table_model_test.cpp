/*
 * Runs MatrixTableModel under QAbstractItemModelTester in QtTest mode, which fails the test on any
 * inconsistent row, column or reset signal, while the matrix is set, reshaped, given a trailing
 * column, selected into and emptied.
 */
#include "support/matrix_fixture.h"

#include "core/viewmodels/matrix_table_model.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TestMatrixTableModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modelPassesTheTester()
    {
        MatrixTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const MatrixFixture fixture = sparseFixture();
        model.setMatrix(fixture.columns, fixture.files, fixture.getFile());
        model.setHasTrailingColumn(true);
        QCOMPARE(model.columnCount(), 4);
        QVERIFY(!model.index(0, 3).data().isValid());
        model.setSelectedCell(cellOf(fixture, 0, 0));
        model.setMatrix(fixture.columns, fixture.files, fixture.getFile()); // same shape: cells only
        // Only the first two columns and the files from the second onwards are kept, so the shape
        // changes; with the trailing column still on, that gives 2 + 1 = 3 columns.
        model.setMatrix(fixture.columns.mid(0, 2), fixture.files.mid(1), fixture.getFile());
        QCOMPARE(model.columnCount(), 3);
        model.setHasTrailingColumn(false);
        model.setMatrix({}, {}, {});
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestMatrixTableModel)
#include "matrix_table_model_test.moc"
