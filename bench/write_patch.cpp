// Writes the benchmarks' generated patch of N lines to a file, for the peer parsers: one
// file's diff, or with --git a whole multi-file git diff.
#include "patch_generator.h"

#include <QFile>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const bool git = argc == 4 && std::strcmp(argv[1], "--git") == 0;
    if (argc != 3 && !git) {
        std::fprintf(stderr, "usage: %s [--git] LINES FILE\n", argv[0]);
        return 2;
    }
    if (git) {
        ++argv;
        --argc;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    const int lines = std::atoi(argv[1]);
    file.write((git ? benchdata::generateGitPatch(lines) : benchdata::generatePatch(lines)).toUtf8());
    return file.error() == QFileDevice::NoError ? 0 : 1;
}
