// One parse of a patch file in a fresh process, as a person meets it when a large diff first
// opens: from the file's bytes through the caller's UTF-8 copy and the decoded text to the
// parsed lines. Prints one JSON object: the time, and the peak memory of the whole path per
// byte of patch, from the process's resident size (every heap block counts, mapped or not).
// The UTF-8 copy is dropped once decoded, as the application's callers do (a host's reply and
// git's output are gone before a file's patch is parsed); --keep-utf8 keeps it through the
// parse, for a caller that holds on to it.
#include "core/utils/diff_parser.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ':';
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size())) * 1024;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    const bool keepUtf8 = argc == 3 && std::string(argv[1]) == "--keep-utf8";
    if (argc != 2 && !keepUtf8) {
        std::fprintf(stderr, "usage: %s [--keep-utf8] PATCH\n", argv[0]);
        return 2;
    }
    // The peak is reset to what the process holds now, so it measures only the path below.
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 resident = statusBytes("VmRSS");

    QElapsedTimer timer;
    timer.start();
    QFile file(QString::fromLocal8Bit(argv[argc - 1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QByteArray bytes = file.readAll();
    const qint64 size = bytes.size();
    const QString text = QString::fromUtf8(bytes);
    // The UTF-8 copy and the UTF-16 text are both whole here: the path's floor.
    const qint64 decodedPeak = statusBytes("VmHWM");
    if (!keepUtf8) {
        bytes.clear();
        bytes.squeeze();
    }
    const DiffLineList lines = parsePatch(text);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const qint64 peak = statusBytes("VmHWM");
    std::printf("{\"parse_ms\": %.3f, \"bytes\": %lld, \"lines\": %lld, \"peak_bytes_per_byte\": %.3f, "
                "\"decoded_peak_bytes_per_byte\": %.3f}\n",
                ms, static_cast<long long>(size), static_cast<long long>(lines.size()),
                double(peak - resident) / double(size), double(decodedPeak - resident) / double(size));
    return lines.isEmpty() ? 1 : 0;
}
