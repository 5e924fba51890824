#pragma once

#include <QColor>
#include <QIcon>

// Small line symbols drawn for the buttons that need them.
namespace symbolIcons {

// An arrow pointing right inside a circle.
QIcon arrowRightCircle(const QColor &color);
// A person with a plus beside it.
QIcon personAdd(const QColor &color);
// An open book.
QIcon book(const QColor &color);
// A closed folder.
QIcon folder(const QColor &color);
// A closed padlock.
QIcon padlock(const QColor &color);
// An exclamation mark inside a circle.
QIcon exclamationCircle(const QColor &color);
// An arrow pointing left.
QIcon arrowLeft(const QColor &color);

} // namespace symbolIcons
