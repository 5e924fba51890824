// Paint costs of the diff panel at the sizes of a very large change, on the offscreen platform:
// diffs of 10k, 100k and 1M lines with 1,000 comments, and a file of one 1 MB line. Every step
// is timed with its paint; the counters give the 95th percentile and the slowest step.
#include "first_paint.h"
#include "patch_generator.h"

#include "core/utils/diff_parser.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_lines_view.h"
#include "mac/ui/widgets/diff_panel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <random>

namespace {

constexpr QSize kWindow(1280, 800);
constexpr int kComments = 1000;

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Every heap block in use, the large ones glibc maps apart (hblkhd) as well as the arena's.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void recordSteps(benchmark::State &state, std::vector<double> steps)
{
    std::sort(steps.begin(), steps.end());
    state.counters["p95_ms"] = steps.at(size_t(double(steps.size() - 1) * 0.95));
    state.counters["max_ms"] = steps.back();
    double sum = 0;
    for (double step : steps)
        sum += step;
    state.counters["mean_ms"] = sum / double(steps.size());
}

// The hunks of a generated diff, from the first hunk header on, as the hosts send them.
QString patchOf(int lines)
{
    const QString patch = benchdata::generatePatch(lines);
    return patch.mid(patch.indexOf(QStringLiteral("\n@@")) + 1);
}

// Comments spread over the diff's new-side lines, every tenth a defect, bodies of one to five
// sentences.
QList<Comment> commentsFor(const DiffLineList &lines, const QString &path)
{
    QList<int> numbers;
    for (const DiffLine &line : lines) {
        if (auto number = line.newLineNumber())
            numbers.append(*number);
    }
    QList<Comment> comments;
    std::mt19937 random(7);
    const QString sentence =
        QStringLiteral("This value is read before the check above has run, so an empty list ends here. ");
    for (int i = 0; i < kComments && !numbers.isEmpty(); ++i) {
        Comment comment;
        comment.author = QStringLiteral("reviewer%1").arg(i % 17);
        comment.authorName = QStringLiteral("Reviewer %1").arg(i % 17);
        comment.body = sentence.repeated(1 + int(random() % 5));
        comment.createdAt = QDateTime::currentDateTime().addSecs(-qint64(random() % 5'000'000));
        comment.path = path;
        comment.line = numbers.at(qsizetype(i) * numbers.size() / kComments);
        comment.isDefect = i % 10 == 0;
        comments.append(comment);
    }
    return comments;
}

struct Sample {
    std::shared_ptr<const CommitFile> file;
    DiffLineList lines;
    QList<Comment> comments;
};

const Sample &sample(int lines)
{
    static QHash<int, Sample *> made;
    if (!made.contains(lines)) {
        auto *value = new Sample;
        const QString path = QStringLiteral("src/generated.cpp");
        value->file =
            std::make_shared<const CommitFile>(CommitFile{path, QStringLiteral("modified"), 1, 1, 2, patchOf(lines)});
        value->lines = parsePatch(value->file->patch);
        value->comments = commentsFor(value->lines, path);
        made.insert(lines, value);
    }
    return *made.value(lines);
}

struct PanelWindow {
    QWidget window;
    DiffPanel *panel = new DiffPanel;

    explicit PanelWindow(bool shown = true)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel);
        window.resize(kWindow);
        if (!shown)
            return;
        window.show();
        QApplication::processEvents();
    }

    DiffLinesView *lines() const { return panel->linesView(); }

    void show(const Sample &data, bool cards)
    {
        DiffPanel::Parameters parameters;
        parameters.selectedFile = data.file;
        parameters.diffLines = data.lines;
        parameters.comments = data.comments;
        parameters.showInlineComments = cards;
        parameters.onSubmitComment = [](const DiffLine &, const QString &, bool) -> QCoro::Task<> { co_return; };
        panel->setParameters(parameters);
    }

    void clear() { panel->setParameters({}); }
};

void firstFrame(benchmark::State &state)
{
    const Sample &data = sample(int(state.range(0)));
    const bool cards = state.range(1) != 0;
    PanelWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        window.clear();
        QApplication::processEvents();
        state.ResumeTiming();
        window.show(data, cards);
        QApplication::processEvents();
        window.lines()->viewport()->repaint();
    }
    state.counters["rows_painted"] = window.lines()->rowsPainted();
    // What the panel adds per line, beyond the parsed lines the screen gives it and its shown
    // empty window: a panel of its own, so nothing the first one kept hides its cost.
    window.clear();
    QApplication::processEvents();
    qint64 added = 0;
    {
        PanelWindow measured;
        const size_t before = heapInUse();
        measured.show(data, cards);
        QApplication::processEvents();
        measured.lines()->viewport()->repaint();
        added = qint64(heapInUse()) - qint64(before);
    }
    state.counters["panel_bytes_per_line"] = double(added) / double(data.lines.size());
    state.counters["lines"] = double(data.lines.size());
}

void randomRepaint(benchmark::State &state)
{
    const Sample &data = sample(int(state.range(0)));
    PanelWindow window;
    window.show(data, true);
    QApplication::processEvents();
    QScrollBar *bar = window.lines()->verticalScrollBar();
    std::mt19937 random(3);
    std::vector<double> steps;
    for (auto _ : state) {
        bar->setValue(int(random() % quint32(bar->maximum() + 1)));
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        window.lines()->viewport()->repaint();
        const double ms = msSince(timer);
        steps.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    recordSteps(state, steps);
    state.counters["rows_painted"] = window.lines()->rowsPainted();
}

// Scrolls down in wheel-sized steps (the generated lines are narrower than the window; the
// sideways case is the 1 MB line's), each step shown as the event loop shows it
// (only what came into view is painted) or, the worst case, by painting everything again.
void scrollSweep(benchmark::State &state)
{
    const Sample &data = sample(int(state.range(0)));
    const bool full = state.range(1) != 0;
    PanelWindow window;
    window.show(data, true);
    QApplication::processEvents();
    QScrollBar *bar = window.lines()->verticalScrollBar();
    std::vector<double> steps;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setValue(bar->maximum() / 3);
        QApplication::processEvents();
        state.ResumeTiming();
        for (int step = 0; step < 500; ++step) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(bar->value() + 60);
            if (full)
                window.lines()->viewport()->repaint();
            else
                QApplication::processEvents();
            steps.push_back(msSince(timer));
        }
    }
    recordSteps(state, steps);
}

void hoverMoves(benchmark::State &state)
{
    const Sample &data = sample(int(state.range(0)));
    PanelWindow window;
    window.show(data, false);
    QApplication::processEvents();
    QWidget *viewport = window.lines()->viewport();
    window.lines()->verticalScrollBar()->setValue(window.lines()->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    std::vector<double> steps;
    std::vector<double> rows;
    for (auto _ : state) {
        for (int move = 0; move < 100; ++move) {
            const QPoint at(7, 10 + (move % 30) * 20);
            QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
            QElapsedTimer timer;
            timer.start();
            QApplication::sendEvent(viewport, &event);
            QApplication::processEvents();
            steps.push_back(msSince(timer));
            rows.push_back(window.lines()->rowsPainted());
        }
    }
    recordSteps(state, steps);
    std::sort(rows.begin(), rows.end());
    state.counters["rows_painted_p50"] = rows.at(rows.size() / 2);
}

// A minified file: one line of 1 MB, with the comments' cards on it.
void longLine(benchmark::State &state)
{
    QString content;
    content.reserve(1 << 20);
    while (content.size() < (1 << 20))
        content += QStringLiteral("var a=function(b){return b&&b.length>0?b[0]:null};");
    content.truncate(1 << 20);
    const QString patch = QStringLiteral("@@ -1 +1 @@\n-") + content + QStringLiteral("\n+") + content;
    const QString path = QStringLiteral("dist/app.min.js");
    Sample data;
    data.file = std::make_shared<const CommitFile>(CommitFile{path, QStringLiteral("modified"), 1, 1, 2, patch});
    data.lines = parsePatch(data.file->patch);
    PanelWindow window;
    QElapsedTimer first;
    first.start();
    window.show(data, true);
    QApplication::processEvents();
    window.lines()->viewport()->repaint();
    state.counters["first_frame_ms"] = msSince(first);
    QScrollBar *bar = window.lines()->horizontalScrollBar();
    std::mt19937 random(5);
    std::vector<double> steps;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(int(random() % quint32(bar->maximum() + 1)));
        window.lines()->viewport()->repaint();
        const double ms = msSince(timer);
        steps.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    recordSteps(state, steps);
}

// The first frame as a person meets it when a big diff opens in a process that has painted
// nothing yet: from the patch file's bytes (decoded and parsed here) to the painted lines, the
// comments' cards shown. Qt's one-time set-up (style, fonts, the first window) is paid first by
// a small window and reported apart; making the comments is not timed. Prints one JSON object.
int freshFirstFrame(const QString &patchFile)
{
    QWidget warmUp;
    warmUp.resize(200, 100);
    const double setup = benchdata::showUntilPainted(warmUp, &warmUp);
    warmUp.hide();

    const size_t heapBefore = heapInUse();
    const double cpuBefore = benchdata::threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    QFile file(patchFile);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // Read to a buffer of the file's size: readAll() grows its buffer to a power of two, which
    // the heap count would take for the path's own memory.
    QByteArray bytes(file.size(), Qt::Uninitialized);
    if (file.read(bytes.data(), bytes.size()) != bytes.size())
        return 1;
    // The hosts send a file's hunks without the git header.
    const qsizetype hunks = bytes.indexOf("\n@@") + 1;
    Sample data;
    const QString path = QStringLiteral("src/generated.cpp");
    data.file = std::make_shared<const CommitFile>(
        CommitFile{path, QStringLiteral("modified"), 1, 1, 2, QString::fromUtf8(QByteArrayView(bytes).sliced(hunks))});
    data.lines = parsePatch(data.file->patch);
    const double parsed = msSince(timer);
    const double parsedCpu = benchdata::threadCpuMs() - cpuBefore;
    // The comments are the screen's, read before the diff opens: not timed.
    data.comments = commentsFor(data.lines, path);
    const double shownCpuBefore = benchdata::threadCpuMs();
    timer.restart();
    PanelWindow window(false);
    window.show(data, true);
    const double frame = benchdata::showUntilPainted(window.window, window.lines()->viewport());
    if (frame < 0)
        return 1;
    const double shown = msSince(timer);
    const double cpu = parsedCpu + benchdata::threadCpuMs() - shownCpuBefore;
    std::printf("{\"qt_setup_ms\": %.3f, \"parse_ms\": %.3f, \"first_frame_ms\": %.3f, \"first_frame_cpu_ms\": %.3f, "
                "\"lines\": %lld, \"heap_bytes_per_line\": %.1f}\n",
                setup, parsed, parsed + shown, cpu, static_cast<long long>(data.lines.size()),
                double(qint64(heapInUse()) - qint64(heapBefore)) / double(data.lines.size()));
    return 0;
}

} // namespace

BENCHMARK(firstFrame)
    ->Name("diffPanel/firstFrame")
    ->ArgNames({"lines", "cards"})
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(randomRepaint)
    ->Name("diffPanel/randomRepaint")
    ->ArgName("lines")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(scrollSweep)
    ->Name("diffPanel/scroll500")
    ->ArgNames({"lines", "full"})
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(hoverMoves)
    ->Name("diffPanel/hover100")
    ->ArgName("lines")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(longLine)->Name("diffPanel/oneMegabyteLine")->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MacosTheme::instance().install();
    // --fresh-first-frame=PATCH: one first frame of that patch in this fresh process, then exit.
    const QString freshFlag = QStringLiteral("--fresh-first-frame=");
    for (const QString &argument : QApplication::arguments()) {
        if (argument.startsWith(freshFlag))
            return freshFirstFrame(argument.mid(freshFlag.size()));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
