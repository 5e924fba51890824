#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>

class QPainter;
class QRect;
class QString;

// The texts of header cells, cut with an ellipsis to the room between the paddings and laid out
// once, when the cell is first painted: scrolling then only draws glyphs.
class CellTextCache {
public:
    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }

    // Expects the painter's font to be font() already.
    void draw(QPainter *painter, const QRect &cell, int key, const QString &text);

private:
    static constexpr qsizetype kLimit = 4096;
    QHash<int, QStaticText> m_texts;
    QFont m_font;
    int m_lineHeight = 0;
};
