/*
 * Checks which status symbol and theme colour the matrix cells and the changed-file rows pick for
 * each status, the symbols rendered from resource files, and the dialog trash button. Each data
 * row gives a status with the shape and light-theme colour expected; the icon style holds its
 * colour as a pointer to a member of the theme data, read back from a fresh light theme. Rendered
 * pixmaps are checked for size, pixel ratio, exact colour on opaque pixels and a minimum share of
 * inked pixels.
 */
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/file_tree_panel.h"
#include "mac/ui/widgets/matrix_table.h"

#include <QTest>
#include <QToolButton>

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
        // Expected colours come from one light theme built for all rows.
        const MacosThemeData theme = createLightTheme();
        QTest::newRow("matrix, added") << false << "added" << DiffIconShape::plusCircle << theme.systemGreen;
        QTest::newRow("matrix, modified") << false << "modified" << DiffIconShape::pencil << theme.systemOrange;
        QTest::newRow("matrix, removed") << false << "removed" << DiffIconShape::trash << theme.systemRed;
        QTest::newRow("matrix, renamed") << false << "renamed" << DiffIconShape::arrowRight << theme.systemBlue;
        // An unknown status falls back to a grey document in the matrix, and to the orange pencil
        // circle, the same as modified, in the panel.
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
        // The panel derives its icon from a whole CommitFile, the matrix from the status string
        // alone.
        const DiffIconStyle icon = panel
            ? FileTreePanel::statusIcon(CommitFile{QStringLiteral("f"), status, 0, 0, 0, {}})
            : MatrixTable::statusIcon(status);
        QCOMPARE(icon.shape, shape);
        // icon.color names a member of MacosThemeData; applying it to a light theme yields the
        // colour to compare.
        QCOMPARE(createLightTheme().*icon.color, color);
    }

    // The symbols drawn from the resources' files come out in the colour asked for, at the
    // screen's pixel ratio, and are not blank.
    void symbolsFromFiles_data()
    {
        QTest::addColumn<DiffIconShape>("shape");
        QTest::addColumn<qreal>("ratio");
        for (qreal ratio : {1.0, 2.0}) {
            // QTest row names are byte strings, hence the QByteArray suffix.
            const QByteArray suffix = ratio > 1 ? ", 2x" : ", 1x";
            QTest::newRow("commit" + suffix) << DiffIconShape::commit << ratio;
            QTest::newRow("branch" + suffix) << DiffIconShape::branch << ratio;
            QTest::newRow("document search" + suffix) << DiffIconShape::documentSearch << ratio;
        }
    }

    void symbolsFromFiles()
    {
        QFETCH(DiffIconShape, shape);
        QFETCH(qreal, ratio);
        const QColor color(0x0A, 0x84, 0xFF);
        const QPixmap pixmap = DiffIcon::pixmap(shape, 24, color, ratio);
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // At 2x the 24-point symbol is 48 pixels wide.
        QCOMPARE(image.width(), qRound(24 * ratio));
        // Strokes must cover at least one pixel in 30: 20 of 576 at 1x, 77 of 2304 at 2x.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Pixels of alpha 100 or more out of 255 count as ink; nearly opaque ones must
                // carry exactly the requested colour, while edges may blend.
                if (c.alpha() >= 100)
                    ++inked;
                if (c.alpha() >= 250)
                    QCOMPARE(c.rgb(), color.rgb());
            }
        }
        // Strokes, not a speck.
        QVERIFY2(inked * 30 >= image.width() * image.height(), qPrintable(QString::number(inked)));
    }

    // A button that removes something shows the trash symbol, not a letter standing in for it.
    void trashButtonShowsTheSymbol()
    {
        // The theme is installed here because this class has no initTestCase.
        MacosTheme::instance().install();
        // The test takes ownership of the returned button and deletes it at the end.
        std::unique_ptr<QToolButton> button(DialogParts::trashButton(QStringLiteral("Delete Account")));
        QVERIFY(button->text().isEmpty());
        QVERIFY(!button->icon().isNull());
        // The action's name is kept as the tooltip.
        QCOMPARE(button->toolTip(), QStringLiteral("Delete Account"));
    }
};

QTEST_MAIN(TestStatusIcons)
#include "status_icon_test.moc"
