/*
 * Exercises the commit-by-file matrix widget inside a Host window that acts as the screen: it
 * records taps, selects the tapped cell and collects the keys the matrix leaves unhandled. Data
 * comes from MatrixFixture, whose lookup callback counts its calls through a shared counter, so
 * tests can check both what the grid draws and how many cells it reads. The cases cover the empty,
 * loading and grid states, the width rule, arrow-key walks over cells that have a file, mouse
 * taps, tinting, header scrolling, focus, tooltips, and exceptions from callbacks staying inside
 * the widget. Pixel checks rely on the light theme fixed once in initTestCase.
 */
#include "support/matrix_fixture.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/matrix_table.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include "core/errors/exception.h"
#include <QVBoxLayout>

namespace {

// What the Host saw tapped, a commit and a file name; the defaulted equality lets QCOMPARE compare
// whole lists of taps.
struct Tap {
    QString commitSha;
    QString filename;
    bool operator==(const Tap &) const = default;
};

// The window around the matrix: it records the keys that the matrix leaves to it.
class Host : public QWidget {
public:
    // The matrix fills the window with no margins, so the window size, 700 by 400 by default, is
    // the room the grid gets.
    explicit Host(QSize size = {700, 400})
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        table = new MatrixTable;
        layout->addWidget(table);
        resize(size);
        // The screen's part: a tap selects the cell.
        table->setOnCellTap([this](const QString &commitSha, const CommitFile &file) {
            taps.append({commitSha, file.filename});
            // The matrix does not select a cell when it is tapped; without this line every
            // arrow-key walk would keep starting from the old cell.
            table->setSelectedCell(MatrixCell{commitSha, file});
        });
    }

    MatrixTable *table;
    QList<Tap> taps;
    // Key presses the grid leaves unaccepted go up to this parent, so an entry here means the
    // matrix did not handle that key.
    QList<int> keysReceived;

protected:
    void keyPressEvent(QKeyEvent *event) override { keysReceived.append(event->key()); }
};

// Many commits and paths, a few cells touched in a regular pattern.
MatrixFixture wideFixture(int commits, int paths, int every)
{
    QList<MatrixColumn> columns;
    QStringList files;
    QList<QList<std::pair<int, QString>>> touched;
    // Commit c gets c as a 40-digit zero-padded hex sha, so 10 becomes 39 zeros followed by "a",
    // and the title "c10".
    for (int c = 0; c < commits; ++c)
        columns.append(column(QStringLiteral("%1").arg(c, 40, 16, QLatin1Char('0')), QStringLiteral("c%1").arg(c)));
    // Paths spread over seven directories: path 9 is "dir2/file9.cpp".
    for (int p = 0; p < paths; ++p)
        files.append(QStringLiteral("dir%1/file%2.cpp").arg(p % 7).arg(p));
    for (int c = 0; c < commits; ++c) {
        QList<std::pair<int, QString>> rows;
        // Commit c touches every `every`-th path starting at c mod every: with every 5, commit 7
        // touches rows 2, 7, 12 and so on.
        for (int p = c % every; p < paths; p += every)
            rows.append({p, QStringLiteral("modified")});
        touched.append(rows);
    }
    return MatrixFixture::make(columns, files, touched);
}

// Cell geometry in viewport coordinates, as mouse clicks on the viewport and grabs of it expect.
QRect cellRect(QTableView *grid, int row, int column)
{
    return grid->visualRect(grid->model()->index(row, column));
}

// Grabs the widget anew on each call, so the colour reflects the latest paint.
QColor pixelAt(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point);
}

} // namespace

class TestMatrixTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The light appearance is forced so colour comparisons do not depend on the system
        // setting.
        MacosTheme::instance().install();
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
    }

    // The matrix shows exactly one of its pages: the empty label, the loading circle or the grid.
    void showsOneStateAtATime()
    {
        Host host;
        MatrixTable &table = *host.table;
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QCOMPARE(table.emptyLabel()->text(), QStringLiteral("No commits or files found"));
        QVERIFY(table.emptyLabel()->isVisible());
        QCOMPARE(table.emptyLabel()->palette().color(QPalette::WindowText), MacosTheme::of(&table).secondaryLabelColor);

        const MatrixFixture fixture = sparseFixture();
        // Commits without files still count as empty, as do files without commits below.
        table.setMatrix(fixture.columns, {}, fixture.getFile());
        QVERIFY(table.emptyLabel()->isVisible());
        table.setMatrix({}, fixture.files, fixture.getFile());
        QVERIFY(table.emptyLabel()->isVisible());

        fixture.applyTo(table);
        QCOMPARE(table.currentPage(), table.grid());
        QVERIFY(table.grid()->isVisible());

        // Loading swaps the grid for a page holding a progress circle; turning it off brings the
        // same grid back.
        table.setLoading(true);
        QVERIFY(!table.grid()->isVisible());
        QVERIFY(table.currentPage()->findChild<ProgressCircle *>()->isVisible());
        table.setLoading(false);
        QVERIFY(table.grid()->isVisible());
    }

    // Expected widths follow from a 160-pixel file column, 80 per commit and 40 for a trailing
    // header: three commits give 160 + 3×80 = 400, or 440 with a trailing header. Without a limit
    // commits count as four at most, so six with trailing give 160 + 4×80 + 40 = 520, and two give
    // 320. An available width below the content, 500 for ten commits, wins.
    void widthRule_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("trailing");
        QTest::addColumn<int>("available"); // -1: no limit
        QTest::addColumn<int>("width");
        QTest::newRow("three, room to spare") << 3 << false << 1000 << 400;
        QTest::newRow("three and trailing") << 3 << true << 1000 << 440;
        QTest::newRow("six and trailing, no limit") << 6 << true << -1 << 520;
        QTest::newRow("two, no limit") << 2 << false << -1 << 320;
        QTest::newRow("narrower than the content") << 10 << false << 500 << 500;
    }

    // gridWidth is static; the -1 rows are passed as std::nullopt.
    void widthRule()
    {
        QFETCH(int, columns);
        QFETCH(bool, trailing);
        QFETCH(int, available);
        QFETCH(int, width);
        QCOMPARE(
            MatrixTable::gridWidth(columns, trailing, available < 0 ? std::nullopt : std::optional<int>(available)),
            width);
    }

    void gridTakesItsWidthInTheWindow()
    {
        Host host({1000, 400});
        MatrixTable &table = *host.table;
        sparseFixture().applyTo(table);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The 1000-pixel window leaves room, so the grid takes its content width: a 160-pixel file
        // column and a 240-pixel viewport for three 80-pixel commits.
        QCOMPARE(table.grid()->verticalHeader()->width(), 160);
        QCOMPARE(table.grid()->viewport()->width(), 240);
        QCOMPARE(table.grid()->horizontalHeader()->height(), 32);
        QCOMPARE(table.grid()->rowHeight(0), 32);

        table.setTrailingHeader(new QPushButton(QStringLiteral("+")));
        // The trailing header adds a 40-pixel column; QTRY_COMPARE polls because the width may
        // only settle after pending events run.
        QTRY_COMPARE(table.grid()->viewport()->width(), 280);
        // The review screen gives no width limit: the matrix asks for four commits at most.
        const int bar = table.grid()->verticalScrollBar()->width();
        // 440 is 160 + 3×80 + 40; the hint also makes room for the vertical scroll bar.
        QCOMPARE(table.sizeHint().width(), 440 + bar);
    }

    void arrowKeys_data()
    {
        QTest::addColumn<int>("startColumn"); // -1: nothing selected
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("endColumn"); // -1: no move
        QTest::addColumn<int>("endRow");
        QTest::addColumn<bool>("handled");

        // In this fixture column 0 has files at rows 0, 3 and 5, so Down walks 0 to 3 to 5 and
        // stops there; Right from row 0 skips column 1, which has no file in that row.
        QTest::newRow("down skips untouched rows") << 0 << 0 << int(Qt::Key_Down) << 0 << 3 << true;
        QTest::newRow("down to the next file") << 0 << 3 << int(Qt::Key_Down) << 0 << 5 << true;
        // A blocked move still counts as handled: the key is consumed and never reaches the Host.
        QTest::newRow("down at the last file") << 0 << 5 << int(Qt::Key_Down) << -1 << -1 << true;
        QTest::newRow("up at the top") << 0 << 0 << int(Qt::Key_Up) << -1 << -1 << true;
        QTest::newRow("up in a column") << 1 << 2 << int(Qt::Key_Up) << 1 << 1 << true;
        QTest::newRow("right skips an untouched column") << 0 << 0 << int(Qt::Key_Right) << 2 << 0 << true;
        QTest::newRow("right in the last column") << 2 << 0 << int(Qt::Key_Right) << -1 << -1 << true;
        QTest::newRow("left with nothing before") << 2 << 4 << int(Qt::Key_Left) << -1 << -1 << true;
        QTest::newRow("left at the first column") << 0 << 3 << int(Qt::Key_Left) << -1 << -1 << true;
        QTest::newRow("staged column like any other") << 2 << 0 << int(Qt::Key_Down) << 2 << 4 << true;
        // Without a selection, and for keys other than the four arrows, the key is passed on to
        // the Host.
        QTest::newRow("no selection") << -1 << -1 << int(Qt::Key_Down) << -1 << -1 << false;
        QTest::newRow("letter key") << 0 << 0 << int(Qt::Key_A) << -1 << -1 << false;
        QTest::newRow("return key") << 0 << 0 << int(Qt::Key_Return) << -1 << -1 << false;
        QTest::newRow("page down") << 0 << 0 << int(Qt::Key_PageDown) << -1 << -1 << false;
    }

    void arrowKeys()
    {
        QFETCH(int, startColumn);
        QFETCH(int, startRow);
        QFETCH(int, key);
        QFETCH(int, endColumn);
        QFETCH(int, endRow);
        QFETCH(bool, handled);

        Host host;
        const MatrixFixture fixture = sparseFixture();
        fixture.applyTo(*host.table);
        if (startColumn >= 0)
            host.table->setSelectedCell(cellOf(fixture, startColumn, startRow));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QTest::keyClick(host.table->grid(), Qt::Key(key));
        if (endColumn < 0) {
            QVERIFY(host.taps.isEmpty());
        } else {
            // A move is seen only through the Host's callback: exactly one tap naming the new
            // commit and file, and the selection that tap set.
            QCOMPARE(host.taps, QList<Tap>({{fixture.columns.at(endColumn).commitSha, fixture.files.at(endRow)}}));
            QCOMPARE(host.table->selectedCell()->file.filename, fixture.files.at(endRow));
        }
        // Handled keys must not reach the Host; unhandled ones must.
        QCOMPARE(host.keysReceived.contains(key), !handled);
    }

    void selectionOutsideTheMatrixLeavesArrowsAlone_data()
    {
        QTest::addColumn<QString>("commitSha");
        QTest::addColumn<QString>("path");
        // A selection naming a commit or a path the matrix lacks gives no position to walk from.
        QTest::newRow("commit not among the columns") << QStringLiteral("ccccccc3") << QStringLiteral("src/a.cpp");
        QTest::newRow("path not among the rows") << QStringLiteral("aaaaaaa1") << QStringLiteral("gone.txt");
    }

    void selectionOutsideTheMatrixLeavesArrowsAlone()
    {
        QFETCH(QString, commitSha);
        QFETCH(QString, path);
        Host host;
        sparseFixture().applyTo(*host.table);
        host.table->setSelectedCell(MatrixCell{commitSha, CommitFile{path, QStringLiteral("modified"), 0, 0, 0, {}}});
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right})
            QTest::keyClick(host.table->grid(), key);
        QVERIFY(host.taps.isEmpty());
        // All four arrows pass through to the Host, in the order pressed.
        QCOMPARE(host.keysReceived, QList<int>({Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right}));
    }

    void keyRepeatsWalkToo()
    {
        Host host;
        const MatrixFixture fixture = sparseFixture();
        fixture.applyTo(*host.table);
        host.table->setSelectedCell(cellOf(fixture, 0, 0));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The last argument marks the press as an auto-repeat, as when a key is held; it must
        // still move the selection.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(host.table->grid(), &repeat);
        QVERIFY(repeat.isAccepted());
        QCOMPARE(host.taps.size(), 1);
        // The release stays unaccepted and moves nothing, so only presses walk.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(host.table->grid(), &release);
        QVERIFY(!release.isAccepted());
        QCOMPARE(host.taps.size(), 1);
    }

    void onlyCellsWithAFileCanBeChosen()
    {
        Host host;
        const MatrixFixture fixture = sparseFixture();
        fixture.applyTo(*host.table);
        host.table->setTrailingHeader(new QPushButton(QStringLiteral("+")));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTableView *grid = host.table->grid();

        // A cell with no file and a cell of the trailing column give no tap, yet the click still
        // moves focus to the grid.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(grid, 1, 0).center()); // hatched
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(grid, 0, 3).center()); // trailing
        QVERIFY(host.taps.isEmpty());
        QVERIFY(grid->hasFocus());

        // Row 2 of column 1 holds a file, so this click taps it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(grid, 2, 1).center());
        QCOMPARE(host.taps, QList<Tap>({{QStringLiteral("bbbbbbb2"), QStringLiteral("docs/c.md")}}));

        // A selection that names a cell without a file is not drawn, and the keys start from it
        // but never land on such a cell.
        host.table->setSelectedCell(cellOf(fixture, 1, 0));
        // Column 1, row 0 has no file: a pixel in it with equal red and blue shows that no blue
        // selection tint was drawn.
        const QRect hatched = cellRect(grid, 0, 1);
        const QColor untouched = pixelAt(grid->viewport(), hatched.topLeft() + QPoint(3, 20));
        QCOMPARE(untouched.blue(), untouched.red());
        // Down starts from that fileless cell and lands on the next row with a file, row 1.
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(host.taps.last(), (Tap{QStringLiteral("bbbbbbb2"), QStringLiteral("src/b.cpp")}));
    }

    void selectedCellIsTinted()
    {
        Host host;
        const MatrixFixture fixture = sparseFixture();
        fixture.applyTo(*host.table);
        host.table->setSelectedCell(cellOf(fixture, 0, 3));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTableView *grid = host.table->grid();
        const QImage image = grid->viewport()->grab().toImage();
        // Sampled 6 pixels in from the corner, inside the cell and off its border.
        const QColor selected = image.pixelColor(cellRect(grid, 3, 0).topLeft() + QPoint(6, 6));
        const QColor plain = image.pixelColor(cellRect(grid, 5, 0).topLeft() + QPoint(6, 6));
        const QColor border = image.pixelColor(cellRect(grid, 3, 0).topLeft() + QPoint(20, 0));
        // The selected cell is tinted blue, while row 5 of the same column, also a file cell,
        // stays neutral grey.
        QVERIFY2(selected.blue() > selected.red() + 10, qPrintable(selected.name()));
        QCOMPARE(plain.blue(), plain.red());
        // Twenty pixels along the top edge the selected cell shows a strong blue border.
        QVERIFY2(border.blue() > 200 && border.red() < 120, qPrintable(border.name()));
    }

    void headersScrollWithTheCells()
    {
        Host host({500, 300});
        // 20 commits × 80 = 1600 pixels and 60 rows × 32 = 1920 pixels, both far beyond the 500 by
        // 300 window, so both scroll bars have range.
        const MatrixFixture fixture = wideFixture(20, 60, 5);
        fixture.applyTo(*host.table);
        auto *add = new QPushButton(QStringLiteral("+"));
        host.table->setTrailingHeader(add);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTableView *grid = host.table->grid();
        QScrollBar *vertical = grid->verticalScrollBar();
        QScrollBar *horizontal = grid->horizontalScrollBar();
        QVERIFY(vertical->maximum() > 200);
        QVERIFY(horizontal->maximum() > 200);

        vertical->setValue(150);
        // The headers are separate views; their offsets must follow the cells' scroll bars.
        QCOMPARE(grid->verticalHeader()->offset(), 150);
        horizontal->setValue(170);
        QCOMPARE(grid->horizontalHeader()->offset(), 170);
        // The trailing button sits right after the last commit column, at x = 20×80 − 170 = 1430,
        // 40 wide and 32 high.
        QCOMPARE(add->geometry().center(), QRect(20 * 80 - 170, 0, 40, 32).center());

        // A wheel over the file column scrolls the cells too.
        const QPoint over(40, 40);
        // One downward wheel notch (−120) sent to the file column's viewport rather than to the
        // cells.
        QWheelEvent wheel(over, grid->verticalHeader()->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->verticalHeader()->viewport(), &wheel);
        QVERIFY(vertical->value() > 150);
        QCOMPARE(grid->verticalHeader()->offset(), vertical->value());

        // Offsets outlive a rebuild by the screen.
        const int kept = vertical->value();
        // Applying the same data again, as a screen's reload does, must keep both offsets.
        fixture.applyTo(*host.table);
        QCOMPARE(vertical->value(), kept);
        QCOMPARE(grid->verticalHeader()->offset(), kept);
        QCOMPARE(grid->horizontalHeader()->offset(), 170);
    }

    void arrowsScrollTheCellIntoView()
    {
        Host host({500, 300});
        // Commit 0 changes every 25th path: the next file down lies far below the view.
        const MatrixFixture fixture = wideFixture(20, 200, 25);
        fixture.applyTo(*host.table);
        host.table->setSelectedCell(cellOf(fixture, 0, 0));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTableView *grid = host.table->grid();
        const int height = grid->viewport()->height();

        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(host.taps.last().filename, fixture.files.at(25));
        // The grid scrolls just enough to show row 25 at the bottom: its bottom edge is 25×32 + 32
        // = 832, so the value is 832 minus the viewport height.
        QCOMPARE(grid->verticalScrollBar()->value(), 25 * 32 + 32 - height);
        QCOMPARE(grid->verticalHeader()->offset(), grid->verticalScrollBar()->value());
        QTest::keyClick(grid, Qt::Key_Up);
        // Going back up to row 0 scrolls back to the top.
        QCOMPARE(grid->verticalScrollBar()->value(), 0);

        host.table->ensureCellVisible(19, 19);
        // Column 19 is the last, so showing it scrolls to the horizontal end, 1600 minus the
        // viewport width.
        QCOMPARE(grid->horizontalScrollBar()->value(), 20 * 80 - grid->viewport()->width());
        QCOMPARE(grid->horizontalHeader()->offset(), grid->horizontalScrollBar()->value());
    }

    // The first time it is shown only: shown again (after a reload, or back on its tab), it
    // leaves the focus where it is.
    void takesTheFocusWhenFirstShownAndOnAnyPress()
    {
        Host host;
        auto *other = new QPushButton(QStringLiteral("Elsewhere"), &host);
        sparseFixture().applyTo(*host.table);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Focus only lands in the active window, so the test makes the Host active first.
        QApplication::setActiveWindow(&host);
        QTRY_VERIFY(host.table->grid()->hasFocus());
        other->setFocus();
        QVERIFY(!host.table->grid()->hasFocus());
        // A loading cycle and hiding then showing again must leave the focus on the other button.
        host.table->setLoading(true);
        host.table->setLoading(false);
        host.table->hide();
        host.table->show();
        QVERIFY(host.table->grid()->isVisible());
        QCOMPARE(QApplication::focusWidget(), other);
        // A press on the file column, not on a cell, also gives the grid focus.
        QTest::mousePress(host.table->grid()->verticalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(host.table->grid()->hasFocus());
    }

    void cellsReadOnlyWhatIsInView()
    {
        Host host({800, 600});
        // 500 commits by 5000 paths is 2.5 million cells, so one lookup per cell would far exceed
        // the bound below.
        const MatrixFixture fixture = wideFixture(500, 5000, 100);
        fixture.applyTo(*host.table);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTableView *grid = host.table->grid();
        // Columns and rows that fit the viewport, each plus two for partly shown cells at either
        // edge.
        const int visibleCells = (grid->viewport()->width() / 80 + 2) * (grid->viewport()->height() / 32 + 2);
        *fixture.lookups = 0;
        grid->viewport()->grab();
        QVERIFY(*fixture.lookups > 0);
        QVERIFY2(*fixture.lookups <= visibleCells, qPrintable(QString::number(*fixture.lookups)));
    }

    void cellBuilderDrawsFileCells()
    {
        Host host;
        const MatrixFixture fixture = sparseFixture();
        fixture.applyTo(*host.table);
        QList<Tap> built;
        // Replaces the drawing of cells; it is called only for cells that have a file.
        host.table->setCellBuilder(
            [&built](QPainter *painter, const QRect &cell, const QString &sha, const CommitFile &file) {
                built.append({sha, file.filename});
                painter->fillRect(cell.adjusted(-10, -10, 10, 10), Qt::red); // clipped to the cell
            });
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTableView *grid = host.table->grid();
        // Calls made while the window was shown are dropped, so only the grab below is counted.
        built.clear();
        const QImage image = grid->viewport()->grab().toImage();
        // The fixture's seven file cells are each drawn once, including one in the staged column,
        // whose sha is empty.
        QCOMPARE(built.size(), 7);
        QVERIFY(built.contains(Tap{QString(), QStringLiteral("lib/e.h")}));
        QCOMPARE(image.pixelColor(cellRect(grid, 0, 0).center()), QColor(Qt::red));
        // Row 1 has no file, so nothing is built there, and row 0's overflow is clipped before it
        // reaches this centre.
        QVERIFY(image.pixelColor(cellRect(grid, 1, 0).center()) != QColor(Qt::red));
    }

    void failingCallbacksStayInTheMatrix()
    {
        Host host;
        const MatrixFixture fixture = sparseFixture();
        // The lookup throws for d.txt, row 3, and the tap callback below throws on every call.
        host.table->setMatrix(
            fixture.columns, fixture.files,
            [lookup = fixture.getFile()](const QString &sha, const QString &path) -> const CommitFile * {
                if (path == QLatin1String("d.txt"))
                    throw Exception(QStringLiteral("no such file"));
                return lookup(sha, path);
            });
        int taps = 0;
        host.table->setOnCellTap([&taps](const QString &, const CommitFile &) {
            ++taps;
            throw std::runtime_error("the screen failed");
        });
        host.table->setSelectedCell(cellOf(fixture, 0, 0));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTableView *grid = host.table->grid();
        // Painting runs the throwing lookup before any key is pressed.
        grid->viewport()->grab();
        // The failed lookup counts as no file: the walk passes row 3 and stops at row 5.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(grid, 5, 0).center());
        // Both the key walk and the click reached the tap callback, although each earlier call
        // threw.
        QCOMPARE(taps, 2);
        // The Down was handled by the matrix even though its callback failed.
        QCOMPARE(host.keysReceived, QList<int>());
    }

    void headersShowLabelsNamesAndTooltips()
    {
        // The model is checked on its own, without a view.
        MatrixTableModel model;
        const MatrixFixture fixture = sparseFixture();
        model.setMatrix(fixture.columns, fixture.files, fixture.getFile());
        // Column headers show the sha cut to seven characters, with the commit's title as tooltip;
        // column 1 gives no tooltip and the staged column reads "Staged".
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("aaaaaaa"));
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("First commit"));
        QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Staged"));
        // Row headers show only the file name; the tooltip carries the whole path.
        QCOMPARE(model.headerData(2, Qt::Vertical).toString(), QStringLiteral("c.md"));
        QCOMPARE(model.headerData(2, Qt::Vertical, Qt::ToolTipRole).toString(), QStringLiteral("docs/c.md"));
        QCOMPARE(model.headerData(3, Qt::Vertical).toString(), QStringLiteral("d.txt"));
        // A cell's data is its file's status; a fileless cell has none.
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("added"));
        QVERIFY(!model.index(1, 0).data().isValid());

        // What the pointer shows resting on the file column and the header row.
        Host host;
        sparseFixture().applyTo(*host.table);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Each entry names a header, a point in its viewport and the tooltip expected there; y =
        // 2×32 + 10 falls in row 2.
        for (const auto &[header, at, tip] :
             {std::tuple{host.table->grid()->verticalHeader(), QPoint(40, 2 * 32 + 10), QStringLiteral("docs/c.md")},
              std::tuple{host.table->grid()->horizontalHeader(), QPoint(20, 10), QStringLiteral("First commit")}}) {
            QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
            QApplication::sendEvent(header->viewport(), &help);
            QTRY_COMPARE(QToolTip::text(), tip);
            QToolTip::hideText();
        }
    }
};

QTEST_MAIN(TestMatrixTable)
#include "matrix_table_test.moc"
