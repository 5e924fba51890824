// Throughput and memory of the patch parser and the changed-files tree builder.
#include "patch_generator.h"

#include "core/utils/diff_parser.h"
#include "core/utils/file_tree_builder.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

// Bytes the heap holds now, mapped blocks included (large lists are mmapped).
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Patch text is ASCII here, so its length in characters is its size in bytes.
void parsePatchBench(benchmark::State &state)
{
    const QString patch = benchdata::generatePatch(int(state.range(0)));
    qsizetype lines = 0;
    for (auto _ : state) {
        DiffLineList parsed = parsePatch(patch);
        lines = parsed.size();
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * patch.size());

    // What one parse adds to the heap while its result is alive (the text is shared, not copied).
    const std::size_t before = heapInUse();
    DiffLineList kept = parsePatch(patch);
    const double added = double(heapInUse() - before);
    benchmark::DoNotOptimize(kept);
    state.counters["lines"] = double(lines);
    state.counters["patch_bytes"] = double(patch.size());
    state.counters["heap_bytes_per_line"] = added / double(lines);
    state.counters["heap_bytes_per_patch_byte"] = added / double(patch.size());
}

// The whole path a caller pays: the patch as the host or git hands it over (UTF-8 bytes),
// decoded to the QString the parser takes, then parsed.
void parseUtf8PatchBench(benchmark::State &state)
{
    const QByteArray bytes = benchdata::generatePatch(int(state.range(0))).toUtf8();
    for (auto _ : state) {
        const QString text = QString::fromUtf8(bytes);
        DiffLineList parsed = parsePatch(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
}

qsizetype countNodes(const QList<FileTreeNode> &nodes)
{
    qsizetype n = nodes.size();
    for (const FileTreeNode &node : nodes)
        n += countNodes(node.children);
    return n;
}

void buildFileTreeBench(benchmark::State &state)
{
    QStringList paths = benchdata::generatePaths(int(state.range(0)));
    if (state.range(1))
        paths.sort(); // the order in which the hosts list a commit's files
    QList<CommitFile> files;
    for (const QString &path : std::as_const(paths))
        files.append(CommitFile{path, QStringLiteral("modified"), 1, 1, 2, std::nullopt});
    for (auto _ : state) {
        FileTree tree = buildFileTree(files);
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * files.size());
    state.counters["nodes"] = double(countNodes(buildFileTree(files).roots()));
}

} // namespace

BENCHMARK(parsePatchBench)
    ->Name("parsePatch")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(parseUtf8PatchBench)
    ->Name("parseUtf8Patch")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(buildFileTreeBench)
    ->Name("buildFileTree")
    ->ArgNames({"paths", "sorted"})
    ->Args({50'000, 0})
    ->Args({50'000, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
