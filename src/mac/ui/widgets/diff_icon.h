#pragma once

#include "mac/ui/common/macos_theme_data.h"

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The small line symbols of the diff, matrix and file-tree components, drawn with QPainter so
// that they scale to any size and take any colour.
enum class DiffIconShape {
    plusCircle,
    minusCircle,
    arrowCircle,
    pencilCircle,
    pencil,
    trash,
    arrowRight,
    document,
    exclamationCircle,
    chevronRight,
    chevronDown,
    folder,
    folderOpen,
    plus,
    chatBubble,  // filled
    chatBubbles, // two, outlined
    ant,         // a defect
    person,
    // The review screen's symbols.
    star, // outlined
    starFilled,
    sparkles, // an AI agent
    xmark,
    uturnLeft, // send back
    checkmark,
    ellipsisCircle,
    arrowsCircular, // refresh, restart
    warningTriangle,
    paperPlane, // send
    twoPeople,
    // Drawn from the SVG files of the resources.
    commit,
    branch,
    documentSearch,
};

// A symbol in one of the theme's colours.
struct DiffIconStyle {
    DiffIconShape shape;
    QColor MacosThemeData::*color;
};

class DiffIcon {
public:
    // Draws the symbol into the square centred in `box`.
    static void paint(QPainter *painter, DiffIconShape shape, const QRectF &box, const QColor &color);

    // The symbol at `size` logical pixels for a screen of `devicePixelRatio`, made once and
    // kept, so that views that draw many of them only copy pixels.
    static QPixmap pixmap(DiffIconShape shape, int size, const QColor &color, qreal devicePixelRatio);
};
