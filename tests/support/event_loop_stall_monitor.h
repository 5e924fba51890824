#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

// How long the event loop of the thread that made it went without getting round to it, over
// a stretch of work between start() and stop(). A precise timer ticks every interval; a tick
// that comes late by more than the interval marks a stall of the difference. One tick costs
// a clock read and a map lookup, so the monitor can wrap a long run.
class EventLoopStallMonitor {
public:
    explicit EventLoopStallMonitor(std::chrono::milliseconds interval = std::chrono::milliseconds(1));
    EventLoopStallMonitor(const EventLoopStallMonitor &) = delete;
    EventLoopStallMonitor &operator=(const EventLoopStallMonitor &) = delete;

    // Forgets an earlier run.
    void start();
    // Counts the time since the last tick too, so work that runs right up to stop() shows.
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

    double longestStallMs() const { return double(m_longestNs) / 1e6; }
    // Stalls of at least ms milliseconds.
    int stallsOver(int ms) const;
    // Told of each stall of at least ms milliseconds as the loop gets back, for a trace.
    void setObserver(int ms, std::function<void(double stallMs)> observer);

    // When KORVALEN_STALL_REPORT names a file, appends one JSON line to it: the name, the
    // longest stall and the stalls of 50 ms or more. False when the variable is unset or the
    // file cannot be written.
    bool appendReport(const QString &name) const;

private:
    void tick();

    qint64 m_intervalNs;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestNs = 0;
    // Stalls by their whole milliseconds.
    QMap<int, int> m_stallsByMs;
    int m_observedOverMs = 0;
    std::function<void(double)> m_observer;
};
