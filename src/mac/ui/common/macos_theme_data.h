#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPointF>
#include <QRectF>

class QPainter;

enum class Brightness { light, dark };

// The text styles of the platform, sized in pixels.
struct MacosTypography {
    QFont largeTitle;  // 26 px
    QFont title1;      // 22 px
    QFont title2;      // 17 px
    QFont title3;      // 15 px
    QFont headline;    // 13 px, bold
    QFont body;        // 13 px
    QFont callout;     // 12 px
    QFont subheadline; // 11 px
    QFont footnote;    // 10 px
    QFont caption1;    // 10 px
    QFont caption2;    // 10 px, medium

    static MacosTypography create(const QString &family);
    // The monospaced face of code, paths and hashes, falling back from the platform's own.
    static QFont monospaced(int pixelSize);
};

// The box of every text input.
struct MacosTextFieldDecoration {
    QColor fill;
    QColor borderColor;
    qreal borderWidth = 0.1;
    qreal radius = 7;
    QColor shadowColor;
    QPointF shadowOffset{0, 1};
    qreal shadowBlur = 0;

    // Paints the box into `rect`; the shadow's offset is kept inside it. `focused` adds the
    // accent ring of a focused input.
    void paint(QPainter *painter, const QRectF &rect, bool focused, const QColor &focusColor) const;
};

// The text of every text input.
struct MacosTextFieldStyle {
    QColor color;
    QFont font;
};

// One appearance of the application: the platform's colours, text styles and the Qt palette
// made from them. Made by createLightTheme() and createDarkTheme().
struct MacosThemeData {
    Brightness brightness = Brightness::light;
    bool isDark() const { return brightness == Brightness::dark; }

    // Backgrounds
    QColor canvasColor;  // window content
    QColor toolbarColor; // the toolbar across the top of the window
    QColor controlColor; // push buttons
    QColor popoverColor; // tooltips, popovers, cards over the content

    // Text
    QColor labelColor;
    QColor secondaryLabelColor;
    QColor tertiaryLabelColor;
    QColor separatorColor;

    // System colours
    QColor primaryColor; // the accent: system blue
    QColor systemBlue;
    QColor systemRed;
    QColor systemGreen;
    QColor systemOrange;
    QColor systemYellow;
    QColor systemPurple;
    QColor systemGray;
    QColor systemGrey5;

    // Rows of lists
    QColor listTileSelectedColor; // system blue at 30% (dark) or 10% (light)

    MacosTextFieldDecoration textFieldDecoration;
    MacosTextFieldStyle textFieldStyle;
    MacosTypography typography;

    // The Qt palette that gives plain widgets these colours.
    QPalette palette() const;
};
