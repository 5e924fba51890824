#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/file_tree_panel.h"
#include "mac/ui/widgets/matrix_table.h"

#include <QTest>

// The status symbols of the matrix cells and of the changed-files rows differ; both fall back
// for a status no host is known to send.
class TestStatusIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statusIcons_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::addColumn<QString>("status");
        QTest::addColumn<DiffIconShape>("shape");
        QTest::addColumn<QColor>("color");
        const MacosThemeData theme = createLightTheme();
        QTest::newRow("matrix, added") << false << "added" << DiffIconShape::plusCircle << theme.systemGreen;
        QTest::newRow("matrix, modified") << false << "modified" << DiffIconShape::pencil << theme.systemOrange;
        QTest::newRow("matrix, removed") << false << "removed" << DiffIconShape::trash << theme.systemRed;
        QTest::newRow("matrix, renamed") << false << "renamed" << DiffIconShape::arrowRight << theme.systemBlue;
        QTest::newRow("matrix, a host's own word") << false << "copied" << DiffIconShape::document << theme.systemGray;
        QTest::newRow("panel, added") << true << "added" << DiffIconShape::plusCircle << theme.systemGreen;
        QTest::newRow("panel, removed") << true << "removed" << DiffIconShape::minusCircle << theme.systemRed;
        QTest::newRow("panel, renamed") << true << "renamed" << DiffIconShape::arrowCircle << theme.systemBlue;
        QTest::newRow("panel, modified") << true << "modified" << DiffIconShape::pencilCircle << theme.systemOrange;
        QTest::newRow("panel, a host's own word")
            << true << "changed" << DiffIconShape::pencilCircle << theme.systemOrange;
    }

    void statusIcons()
    {
        QFETCH(bool, panel);
        QFETCH(QString, status);
        QFETCH(DiffIconShape, shape);
        QFETCH(QColor, color);
        const DiffIconStyle icon = panel ? FileTreePanel::statusIcon(CommitFile{QStringLiteral("f"), status, 0, 0, 0, {}})
                                         : MatrixTable::statusIcon(status);
        QCOMPARE(icon.shape, shape);
        QCOMPARE(createLightTheme().*icon.color, color);
    }
};

QTEST_MAIN(TestStatusIcons)
#include "status_icon_test.moc"
