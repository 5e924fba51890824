#pragma once

#include <QColor>
#include <QIcon>

// Small line symbols drawn for the buttons that need them.
namespace symbolIcons {

// An arrow pointing right inside a circle.
QIcon arrowRightCircle(const QColor &color);
// A person with a plus beside it.
QIcon personAdd(const QColor &color);

} // namespace symbolIcons
