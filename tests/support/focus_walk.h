#pragma once

#include <QApplication>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QWidget>

// Walking a window with the keyboard, for the UI suites (the test must link the UI library).
namespace testsupport {

// Names a widget in a failure message: its class, object name and text when it has them.
inline QString describeWidget(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    const QVariant text = widget->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        name += QStringLiteral(" \"") + text.toString() + QLatin1Char('"');
    return name;
}

// The Tab stops of the active window, from the widget that has the focus, in order, until Tab
// comes back round to it (at most `limit`).
inline QList<QPointer<QWidget>> tabRing(int limit = 80)
{
    QList<QPointer<QWidget>> stops;
    QWidget *first = QApplication::focusWidget();
    QWidget *current = first;
    while (current && stops.size() < limit) {
        stops.append(current);
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
        if (current == first)
            break;
    }
    return stops;
}

// The window as painted now around `widget`, with room for a ring drawn up to its edges.
inline QImage paintedAround(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect area =
        QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-2, -2, 2, 2) & window->rect();
    return window->grab(area).toImage();
}

// Whether a widget that has the focus looks different from itself without it. It has the
// focus again afterwards.
inline bool showsItsFocus(QWidget *widget)
{
    widget->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage focused = paintedAround(widget);
    widget->clearFocus();
    QCoreApplication::processEvents();
    const QImage unfocused = paintedAround(widget);
    widget->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    return focused != unfocused;
}

// The stops of the ring that do not show that they have the focus, or that Tab left the
// window for; empty when every stop shows it. "no focus" when nothing in the window has it.
inline QStringList unseenStops(QWidget *window)
{
    const QList<QPointer<QWidget>> stops = tabRing();
    if (stops.isEmpty())
        return {QStringLiteral("no focus")};
    QStringList unseen;
    for (const QPointer<QWidget> &stop : stops) {
        if (!stop)
            continue;
        if (stop->window() != window)
            unseen.append(describeWidget(stop) + QStringLiteral(" (outside the window)"));
        else if (!showsItsFocus(stop))
            unseen.append(describeWidget(stop));
    }
    return unseen;
}

} // namespace testsupport
