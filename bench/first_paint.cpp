/*
 * Shows a window and spins the event loop until a chosen widget first paints, returning wall time
 * and, optionally, the thread's processor time over the same span.
 */
#include "first_paint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <ctime>

namespace benchdata {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds both become milliseconds: 2 s and 500,000 ns give 2000.5.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double showUntilPainted(QWidget &window, QWidget *painted, double *cpuMs)
{
    struct PaintSeen : QObject {
        bool seen = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Latches on the first paint; returning false lets the widget still paint.
            seen = seen || event->type() == QEvent::Paint;
            return false;
        }
    } filter;
    painted->installEventFilter(&filter);
    const double cpuBefore = threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    window.show();
    while (!filter.seen && timer.elapsed() < 30'000)
        QApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (cpuMs)
        *cpuMs = threadCpuMs() - cpuBefore;
    // The filter is a local, so it is removed before it is destroyed.
    painted->removeEventFilter(&filter);
    return filter.seen ? ms : -1;
}

} // namespace benchdata
