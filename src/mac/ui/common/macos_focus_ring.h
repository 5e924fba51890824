#pragma once

#include <QRectF>
#include <QRegion>

class QPainter;
struct MacosThemeData;

// The ring that shows which control has the keyboard focus, one look for every control in
// both appearances: the accent along the control's outline, with a thin line of the window's
// colour inside it so that it also shows on a control filled with the accent. It is drawn
// inside `outline`, so a widget that paints it is never clipped.
void paintFocusRing(QPainter *painter, const QRectF &outline, qreal radius, const MacosThemeData &theme);

// The part of `outline` that the ring covers: what a scrolled view repaints so that its ring
// stays at the edges instead of moving with the contents.
QRegion focusRingBand(const QRect &outline);
