#pragma once

#include <QFile>
#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__)
#define KORVALEN_PEAK_MEMORY_RELIABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVALEN_PEAK_MEMORY_RELIABLE 0
#endif
#endif
#ifndef KORVALEN_PEAK_MEMORY_RELIABLE
#define KORVALEN_PEAK_MEMORY_RELIABLE 1
#endif

// How far the process's resident memory rose at its highest over a stretch of a test, from
// Linux's /proc: the peak is reset to the present size when the stretch starts.
class PeakMemory {
public:
    // The address sanitizer keeps freed blocks in quarantine (hundreds of MB): the resident
    // size then says nothing of what the code holds.
    static constexpr bool reliable = KORVALEN_PEAK_MEMORY_RELIABLE;

    PeakMemory()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        m_start = read(m_reset ? "VmRSS:" : "VmHWM:");
    }
    // When the peak could not be reset, the rise above the earlier peak.
    qint64 growthBytes() const { return qMax<qint64>(0, read("VmHWM:") - m_start); }
    bool measured() const { return m_start > 0; }

private:
    static qint64 read(const QByteArray &field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').first().toLongLong() * 1024;
        }
        return 0;
    }

    bool m_reset = false;
    qint64 m_start = 0;
};
