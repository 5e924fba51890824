#include "first_paint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

namespace benchdata {

double showUntilPainted(QWidget &window, QWidget *painted)
{
    struct PaintSeen : QObject {
        bool seen = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            seen = seen || event->type() == QEvent::Paint;
            return false;
        }
    } filter;
    painted->installEventFilter(&filter);
    QElapsedTimer timer;
    timer.start();
    window.show();
    while (!filter.seen && timer.elapsed() < 30'000)
        QApplication::processEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    painted->removeEventFilter(&filter);
    return filter.seen ? ms : -1;
}

} // namespace benchdata
