/*
 * Lays out each header text once and afterwards only draws it. draw builds a static text for a key
 * on its first paint, elided to the cell's width inside the paddings, and reuses it on later
 * paints. setFont empties the cache, since texts laid out in the old font would draw in it.
 */
#include "mac/ui/widgets/cell_text_cache.h"

#include "mac/ui/widgets/matrix_table.h"

#include <QFontMetrics>
#include <QPainter>

void CellTextCache::setFont(const QFont &font)
{
    m_texts.clear();
    m_font = font;
    m_lineHeight = QFontMetrics(font).height();
}

void CellTextCache::draw(QPainter *painter, const QRect &cell, int key, const QString &text)
{
    auto it = m_texts.find(key);
    if (it == m_texts.end()) {
        // Past the limit the whole cache starts over rather than evicting single entries.
        if (m_texts.size() >= kLimit)
            m_texts.clear();
        const int room = cell.width() - 2 * MatrixTable::kCellPadding;
        QStaticText laidOut(QFontMetrics(m_font).elidedText(text, Qt::ElideRight, room));
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), m_font);
        it = m_texts.insert(key, laidOut);
    }
    // Centres one line of the font's height in the cell.
    const int top = cell.top() + (cell.height() - m_lineHeight) / 2;
    painter->drawStaticText(QPoint(cell.left() + MatrixTable::kCellPadding, top), *it);
}
