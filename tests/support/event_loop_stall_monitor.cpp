/*
 * Measures how late the event loop gets round to a precise timer. Each tick compares the real gap
 * since the previous tick with the set interval, and any excess of at least a millisecond is kept
 * two ways: as the longest stall, and as a count under its whole milliseconds. start() clears
 * both, stop() takes one last reading, and stallsOver() and the JSON report are both read from
 * these counts.
 */
#include "support/event_loop_stall_monitor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 kNsPerMs = 1'000'000;
constexpr int kReportedOverMs = 50;
} // namespace

EventLoopStallMonitor::EventLoopStallMonitor(std::chrono::milliseconds interval)
    : m_intervalNs(std::chrono::nanoseconds(interval).count())
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(interval);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
}

void EventLoopStallMonitor::start()
{
    m_longestNs = 0;
    m_stallsByMs.clear();
    m_sinceTick.start();
    m_timer.start();
}

void EventLoopStallMonitor::stop()
{
    if (!m_timer.isActive())
        return;
    tick();
    m_timer.stop();
}

void EventLoopStallMonitor::tick()
{
    // Example: with a 1 ms interval, a tick 131.4 ms after the last gives a stall of 130.4 ms,
    // which is counted under 130. The clock restarts before the early return, so the next gap is
    // measured from this tick even when this one counted nothing.
    const qint64 stallNs = m_sinceTick.nsecsElapsed() - m_intervalNs;
    m_sinceTick.restart();
    if (stallNs < kNsPerMs)
        return;
    m_longestNs = std::max(m_longestNs, stallNs);
    const int ms = int(stallNs / kNsPerMs);
    ++m_stallsByMs[ms];
    if (m_observer && ms >= m_observedOverMs)
        m_observer(double(stallNs) / 1e6);
}

void EventLoopStallMonitor::setObserver(int ms, std::function<void(double stallMs)> observer)
{
    m_observedOverMs = ms;
    m_observer = std::move(observer);
}

int EventLoopStallMonitor::stallsOver(int ms) const
{
    int count = 0;
    // Every stored key is at least 1, because smaller excesses return early; clamping ms to 1
    // makes zero or a negative threshold count every stall. The sum covers all buckets from ms
    // upward.
    for (auto it = m_stallsByMs.lowerBound(std::max(ms, 1)); it != m_stallsByMs.cend(); ++it)
        count += it.value();
    return count;
}

bool EventLoopStallMonitor::appendReport(const QString &name) const
{
    const QString path = qEnvironmentVariable("KORVALEN_STALL_REPORT");
    if (path.isEmpty())
        return false;
    // The longest stall is rounded to two decimals, e.g. 130.4567 ms becomes 130.46.
    const QJsonObject line{{QStringLiteral("name"), name},
                           {QStringLiteral("longest_stall_ms"), std::round(longestStallMs() * 100) / 100},
                           {QStringLiteral("stalls_over_50ms"), stallsOver(kReportedOverMs)}};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // One write of the whole line: suites that share the file append without interleaving.
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    return file.write(bytes) == bytes.size();
}
