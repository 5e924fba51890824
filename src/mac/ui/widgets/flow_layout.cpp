/*
 * Lays out items left to right in lines that wrap at the available width, so a row of chips or
 * facts reflows as its pane narrows. The layout owns the items in m_items: addItem appends, takeAt
 * hands one back to the caller, and the destructor deletes whatever remains. heightForWidth and
 * setGeometry both go through arrange. The first only measures, and the second also places each
 * item, so the height reported for a width matches the placement made at that width.
 */
#include "mac/ui/widgets/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_horizontalSpacing(horizontalSpacing)
    , m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) returns null once the list is empty, which ends the loop. Each item is deleted
    // here because the layout owns it.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // QList::value gives nullptr for an index out of range, which is the result Qt's itemAt
    // contract expects.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    // arrange ignores the zero height of this rect; only the width decides where the lines break.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // Empty items count here too, so the minimum is as wide and as tall as the largest item
    // minimum.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // All on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing goes only between shown items: hints 40 and 60 wide with spacing 6 give 106.
        width += (width > 0 ? m_horizontalSpacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    // The base class stores the rect first, so geometry() already returns the new value while the
    // items are placed.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int right = area.x() + area.width();
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    // The items of the current line, placed once the line's height is known.
    QList<std::pair<QLayoutItem *, QRect>> line;
    auto finishLine = [&] {
        if (apply) {
            for (const auto &[item, box] : line) {
                const int height = item->hasHeightForWidth() ? item->heightForWidth(box.width()) : box.height();
                // Centred on the line, so a symbol sits level with the text beside it.
                item->setGeometry(QRect(box.x(), box.y() + (lineHeight - height) / 2, box.width(), height));
            }
        }
        line.clear();
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Each width is clamped to the area. A hint of 300 and a minimum of 50 in a 200-wide area
        // give 200; a hint of 80 and a minimum of 100 give 100.
        const int width =
            std::max(std::min(hint.width(), area.width()), std::min(item->minimumSize().width(), area.width()));
        // The first item of a line never wraps, so an item as wide as the area still gets a line
        // of its own.
        if (!line.isEmpty() && x + width > right) {
            finishLine();
            y += lineHeight + m_verticalSpacing;
            x = area.x();
            lineHeight = 0;
        }
        const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : hint.height();
        line.append({item, QRect(x, y, width, height)});
        x += width + m_horizontalSpacing;
        lineHeight = std::max(lineHeight, height);
    }
    finishLine();
    const QMargins margins = contentsMargins();
    return y + lineHeight - rect.y() + margins.bottom();
}
