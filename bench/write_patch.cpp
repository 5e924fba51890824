// Writes the benchmarks' generated patch of N lines to a file, for the peer parsers.
#include "patch_generator.h"

#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LINES FILE\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    file.write(benchdata::generatePatch(std::atoi(argv[1])).toUtf8());
    return file.error() == QFileDevice::NoError ? 0 : 1;
}
