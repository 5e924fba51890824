// Paint and key costs of the commits-by-files matrix and the changed-files panel at the sizes of
// a large review, on the offscreen platform: every step is timed with its full repaint.
#include "first_paint.h"
#include "patch_generator.h"

#include "core/utils/commit_file_index.h"
#include "core/utils/file_tree_builder.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/file_tree_panel.h"
#include "mac/ui/widgets/matrix_table.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kCommits = 500;
constexpr int kFiles = 5000;
constexpr double kTouched = 0.01;
constexpr QSize kWindow(1280, 800);

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The matrix data of a large review and the lookup a screen gives: one index per commit.
struct MatrixData {
    QList<MatrixColumn> columns;
    QStringList files;
    QHash<QString, CommitFileIndex> byCommit;
    std::shared_ptr<qint64> lookups = std::make_shared<qint64>(0);

    MatrixData()
    {
        files = benchdata::generatePaths(kFiles);
        files.sort();
        std::mt19937 random(11);
        std::uniform_int_distribution<int> row(0, kFiles - 1);
        const int perCommit = int(kFiles * kTouched);
        const QString statuses[] = {QStringLiteral("modified"), QStringLiteral("added"), QStringLiteral("removed"),
                                    QStringLiteral("renamed")};
        for (int c = 0; c < kCommits; ++c) {
            const QString sha =
                QStringLiteral("%1").arg(quint64(random()) * 2654435761u + quint64(c), 40, 16, QLatin1Char('0'));
            columns.append(MatrixColumn{sha, sha.left(7), QStringLiteral("Commit %1").arg(c)});
            QList<int> rows;
            while (rows.size() < perCommit) {
                const int r = row(random);
                if (!rows.contains(r))
                    rows.append(r);
            }
            std::sort(rows.begin(), rows.end());
            QList<CommitFile> changed;
            for (int r : rows)
                changed.append(CommitFile{files.at(r), statuses[r % 4], 3, 1, 4, std::nullopt});
            byCommit.insert(sha, CommitFileIndex(changed));
        }
    }

    MatrixTable::GetFile getFile() const
    {
        return [byCommit = byCommit, lookups = lookups](const QString &sha, const QString &path) -> const CommitFile * {
            ++*lookups;
            const auto it = byCommit.constFind(sha);
            return it == byCommit.cend() ? nullptr : it->find(path);
        };
    }
};

const MatrixData &matrixData()
{
    static const MatrixData data;
    return data;
}

// A shown window holding a filled matrix whose taps select the cell, as a screen's would.
struct MatrixWindow {
    QWidget window;
    MatrixTable *table = new MatrixTable;

    explicit MatrixWindow(bool shown = true)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(table);
        window.resize(kWindow);
        const MatrixData &data = matrixData();
        table->setMatrix(data.columns, data.files, data.getFile());
        table->setOnCellTap([this](const QString &sha, const CommitFile &file) {
            table->setSelectedCell(MatrixCell{sha, file});
        });
        if (!shown)
            return;
        window.show();
        QApplication::processEvents();
    }

    int visibleCells() const
    {
        const QWidget *viewport = table->grid()->viewport();
        return (viewport->width() / MatrixTable::kCommitColumnWidth + 1)
            * (viewport->height() / MatrixTable::kRowHeight + 1);
    }
};

void matrixModelBuild(benchmark::State &state)
{
    MatrixWindow matrix;
    const MatrixData &data = matrixData();
    for (auto _ : state) {
        state.PauseTiming();
        matrix.table->setMatrix({}, {}, {});
        state.ResumeTiming();
        matrix.table->setMatrix(data.columns, data.files, data.getFile());
    }
}

void matrixFirstPaint(benchmark::State &state)
{
    MatrixWindow matrix;
    const MatrixData &data = matrixData();
    qint64 lookups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        matrix.table->setMatrix({}, {}, {});
        matrix.table->setMatrix(data.columns, data.files, data.getFile());
        QApplication::processEvents();
        const qint64 before = *data.lookups;
        state.ResumeTiming();
        QPixmap frame = matrix.window.grab();
        benchmark::DoNotOptimize(frame);
        lookups += *data.lookups - before;
    }
    state.counters["cells_per_paint"] = double(lookups) / double(state.iterations());
    state.counters["visible_cells"] = matrix.visibleCells();
}

// Shows what one step changed: as the event loop would (only the parts that changed are painted,
// scrolled pixels are moved), or by painting every cell and header again, the worst case.
void show(MatrixWindow &matrix, bool everything)
{
    if (everything) {
        QTableView *grid = matrix.table->grid();
        grid->viewport()->update();
        grid->verticalHeader()->viewport()->update();
        grid->horizontalHeader()->viewport()->update();
    }
    QApplication::processEvents(); // one frame
}

// 200 steps, each a wheel notch (three rows) down or one column sideways.
void matrixScroll(benchmark::State &state)
{
    const bool sideways = state.range(0) != 0;
    const bool everything = state.range(1) != 0;
    MatrixWindow matrix;
    QScrollBar *bar =
        sideways ? matrix.table->grid()->horizontalScrollBar() : matrix.table->grid()->verticalScrollBar();
    const int step = sideways ? MatrixTable::kCommitColumnWidth : 3 * MatrixTable::kRowHeight;
    const MatrixData &data = matrixData();
    double slowest = 0;
    qint64 lookups = 0;
    qint64 steps = 0;
    for (auto _ : state) {
        bar->setValue(0);
        show(matrix, true);
        QElapsedTimer all;
        all.start();
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer one;
            one.start();
            const qint64 before = *data.lookups;
            bar->setValue(bar->value() + step);
            show(matrix, everything);
            lookups += *data.lookups - before;
            ++steps;
            slowest = std::max(slowest, msSince(one));
        }
        state.SetIterationTime(msSince(all) / 1e3);
    }
    state.counters["max_step_ms"] = slowest;
    state.counters["cells_per_paint"] = double(lookups) / double(steps);
    state.counters["visible_cells"] = matrix.visibleCells();
}

// The down arrow from the top of a sparse column to its last file: each key step finds the next
// file, selects it through the screen's callback, scrolls it into view and shows the result.
void matrixArrowWalk(benchmark::State &state)
{
    const bool everything = state.range(0) != 0;
    MatrixWindow matrix;
    const MatrixData &data = matrixData();
    const MatrixColumn &column = data.columns.at(kCommits / 2);
    const CommitFileIndex &index = data.byCommit[column.commitSha];
    const CommitFile first = index.files().first();
    double slowest = 0;
    qint64 keyLookups = 0;
    qint64 paintLookups = 0;
    qint64 steps = 0;
    // A key may be shown in more than one paint (the old selection, then the scrolled view).
    struct PaintCount : QObject {
        qint64 paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } paintCount;
    for (auto _ : state) {
        matrix.table->setSelectedCell(MatrixCell{column.commitSha, first});
        matrix.table->ensureCellVisible(kCommits / 2, int(data.files.indexOf(first.filename)));
        show(matrix, true);
        QElapsedTimer all;
        all.start();
        for (qsizetype i = 1; i < index.files().size(); ++i) {
            QElapsedTimer one;
            one.start();
            const qint64 before = *data.lookups;
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(matrix.table->grid(), &down);
            const qint64 afterKey = *data.lookups;
            matrix.table->grid()->viewport()->installEventFilter(&paintCount);
            show(matrix, everything);
            matrix.table->grid()->viewport()->removeEventFilter(&paintCount);
            keyLookups += afterKey - before;
            paintLookups += *data.lookups - afterKey;
            ++steps;
            slowest = std::max(slowest, msSince(one));
        }
        state.SetIterationTime(msSince(all) / 1e3);
        if (matrix.table->selectedCell()->file.filename != index.files().last().filename)
            state.SkipWithError("the walk did not reach the column's last file");
    }
    state.counters["key_steps"] = double(steps) / double(state.iterations());
    state.counters["max_step_ms"] = slowest;
    // What the key itself asked for, and what the paint after it did.
    state.counters["lookups_per_key"] = double(keyLookups) / double(steps);
    state.counters["cells_per_paint"] = double(paintLookups) / double(steps);
    state.counters["paints_per_key"] = double(paintCount.paints) / double(steps);
    state.counters["visible_cells"] = matrix.visibleCells();
}

// 50k paths, 20k of them under one directory.
const FileTree &panelTree()
{
    static const FileTree tree = [] {
        const QStringList inside = benchdata::generatePaths(20'000);
        const QStringList outside = benchdata::generatePaths(30'000);
        QStringList paths;
        for (const QString &path : inside)
            paths << QStringLiteral("third_party/") + path;
        for (const QString &path : outside)
            paths << path;
        paths.sort();
        QList<CommitFile> files;
        for (const QString &path : std::as_const(paths))
            files.append(CommitFile{path, QStringLiteral("modified"), 1, 1, 2, std::nullopt});
        return buildFileTree(files);
    }();
    return tree;
}

struct PanelWindow {
    FileTreePanel panel;
    explicit PanelWindow(bool shown = true)
    {
        panel.resize(FileTreePanel::kWidth, kWindow.height());
        panel.setFileTree(panelTree());
        if (!shown)
            return;
        panel.show();
        QApplication::processEvents();
    }
};

void panelRows(benchmark::State &state)
{
    PanelWindow window;
    double paint = 0;
    double slowestPaint = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window.panel.setFileTree(panelTree());
        state.SetIterationTime(msSince(timer) / 1e3);
        timer.restart();
        QApplication::processEvents(); // the list lays the rows out
        window.panel.list()->viewport()->repaint();
        const double painted = msSince(timer);
        paint += painted;
        slowestPaint = std::max(slowestPaint, painted);
    }
    state.counters["rows"] = window.panel.rowModel()->rowCount();
    state.counters["paint_ms"] = paint / double(state.iterations());
    state.counters["max_paint_ms"] = slowestPaint;
}

void panelCollapse(benchmark::State &state)
{
    PanelWindow window;
    FileTreePanel &panel = window.panel;
    FileTreeRowModel &model = *panel.rowModel();
    QAbstractItemView *list = panel.list();
    int row = -1;
    for (int i = 0; i < model.rowCount() && row < 0; ++i) {
        if (model.rowAt(i).isDirectory() && model.rowAt(i).path() == QLatin1String("third_party"))
            row = i;
    }
    const int before = model.rowCount();
    list->scrollTo(model.index(row), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    double expand = 0;
    double slowest = 0;
    int hidden = 0;
    for (auto _ : state) {
        const QPoint at = list->visualRect(model.index(row)).center();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        list->viewport()->repaint();
        const double collapsed = msSince(timer);
        state.SetIterationTime(collapsed / 1e3);
        hidden = before - model.rowCount();

        timer.restart();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model.index(row)).center());
        QApplication::processEvents();
        list->viewport()->repaint();
        const double opened = msSince(timer);
        expand += opened;
        slowest = std::max({slowest, collapsed, opened});
    }
    state.counters["hidden_rows"] = hidden;
    state.counters["expand_ms"] = expand / double(state.iterations());
    state.counters["max_step_ms"] = slowest;
}

// Text in each font the matrix paints with, drawn once: loading a font and rasterising its
// first glyphs is Qt's one-time cost per font, paid by whatever shows that font first (in the
// application, the window before the matrix does). The time it took.
double loadMatrixFonts()
{
    QElapsedTimer timer;
    timer.start();
    const MacosThemeData &theme = MacosTheme::instance().current();
    QFont monospace = MacosTypography::monospaced(MatrixTable::kHeaderFontSize);
    monospace.setWeight(QFont::DemiBold);
    QFont header = theme.typography.body;
    header.setPixelSize(MatrixTable::kHeaderFontSize);
    header.setWeight(QFont::DemiBold);
    QImage image(64, 16, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (const QFont &font : {monospace, header, theme.typography.callout}) {
        painter.setFont(font);
        painter.drawText(QPoint(0, 12), QStringLiteral("a0f3c9e File"));
    }
    return msSince(timer);
}

// The first paint of a view as a user meets it: in a process that has painted nothing yet. Qt's
// one-time set-up (style, the platform's first window, then the view's fonts) is paid first
// and reported apart. Prints one JSON object.
int freshFirstPaint(const QString &view)
{
    QWidget warmUp;
    auto *layout = new QVBoxLayout(&warmUp);
    layout->addWidget(new QLabel(QStringLiteral("Korvalen")));
    warmUp.resize(200, 100);
    const double setup = benchdata::showUntilPainted(warmUp, &warmUp);
    warmUp.hide();

    double first = -1;
    double firstCpu = 0;
    double fonts = 0;
    double made = 0;
    qint64 lookups = 0;
    int visible = 0;
    if (view == QLatin1String("matrix")) {
        fonts = loadMatrixFonts();
        const MatrixData &data = matrixData();
        QElapsedTimer timer;
        timer.start();
        MatrixWindow matrix(false);
        made = msSince(timer);
        const qint64 before = *data.lookups;
        first = benchdata::showUntilPainted(matrix.window, matrix.table->grid()->viewport(), &firstCpu);
        lookups = *data.lookups - before;
        visible = matrix.visibleCells();
    } else if (view == QLatin1String("window")) {
        // What any new window of the matrix's size costs before its content: the reference
        // that tells the matrix's own share of its first paint.
        QWidget plain;
        plain.resize(kWindow);
        first = benchdata::showUntilPainted(plain, &plain, &firstCpu);
    } else if (view == QLatin1String("panel")) {
        panelTree();
        PanelWindow window(false);
        first = benchdata::showUntilPainted(window.panel, window.panel.list()->viewport(), &firstCpu);
    } else {
        return 2;
    }
    std::printf("{\"qt_setup_ms\": %.3f, \"fonts_ms\": %.3f, \"made_ms\": %.3f, \"first_paint_ms\": %.3f, "
                "\"first_paint_cpu_ms\": %.3f, \"cells_asked\": %lld, \"visible_cells\": %d}\n",
                setup, fonts, made, first, firstCpu, static_cast<long long>(lookups), visible);
    return first < 0 ? 1 : 0;
}

} // namespace

BENCHMARK(matrixModelBuild)->Name("matrix/build")->Unit(benchmark::kMillisecond);
BENCHMARK(matrixFirstPaint)->Name("matrix/firstPaint")->Unit(benchmark::kMillisecond);
BENCHMARK(matrixScroll)
    ->Name("matrix/scroll200")
    ->ArgNames({"sideways", "full"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(matrixArrowWalk)
    ->Name("matrix/arrowWalk")
    ->ArgName("full")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(panelRows)->Name("panel/rows50k")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(panelCollapse)->Name("panel/collapse20k")->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MacosTheme::instance().install();
    // --fresh-first-paint=matrix|panel: one first paint in this fresh process, then exit.
    const QString freshFlag = QStringLiteral("--fresh-first-paint=");
    for (const QString &argument : QApplication::arguments()) {
        if (argument.startsWith(freshFlag))
            return freshFirstPaint(argument.mid(freshFlag.size()));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
