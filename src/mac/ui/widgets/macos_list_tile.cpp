/*
 * Lays out up to four optional part widgets in one row and turns a press and release inside the
 * row into a single onTap call. Each setter swaps its part through replace, which disposes of the
 * old widget later and rebuilds the whole layout. Painting draws only the selection tint; the
 * parts paint themselves.
 */
#include "mac/ui/widgets/macos_list_tile.h"

#include "mac/ui/common/macos_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

MacosListTile::MacosListTile(QWidget *title, QWidget *parent) : QWidget(parent)
{
    m_title = title;
    rebuild();
}

void MacosListTile::replace(QPointer<QWidget> &slot, QWidget *widget)
{
    // Setting the same widget again keeps it rather than deleting it.
    if (slot == widget)
        return;
    if (slot) {
        // The widget is hidden now because deleteLater frees it only once control returns to the
        // event loop.
        slot->hide();
        slot->deleteLater();
    }
    slot = widget;
    rebuild();
}

void MacosListTile::setLeading(QWidget *leading)
{
    replace(m_leading, leading);
}
void MacosListTile::setTitle(QWidget *title)
{
    replace(m_title, title);
}
void MacosListTile::setSubtitle(QWidget *subtitle)
{
    replace(m_subtitle, subtitle);
}
void MacosListTile::setTrailing(QWidget *trailing)
{
    replace(m_trailing, trailing);
}

void MacosListTile::rebuild()
{
    // The parts move to a new layout; deleting the old one leaves them alive.
    delete layout();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    row->setSpacing(0);
    if (m_leading) {
        row->addWidget(m_leading, 0, Qt::AlignVCenter);
        row->addSpacing(kLeadingGap);
    }
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_title)
        column->addWidget(m_title);
    if (m_subtitle) {
        column->addSpacing(kSubtitleGap);
        column->addWidget(m_subtitle);
    }
    row->addLayout(column, 1);
    if (m_trailing) {
        row->addSpacing(kTrailingGap);
        row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    }
    // Parts are reparented so the row owns them and frees them with itself. They are shown because
    // setParent leaves a widget hidden.
    for (QWidget *part : {m_leading.data(), m_title.data(), m_subtitle.data(), m_trailing.data()}) {
        if (part && part->parentWidget() != this)
            part->setParent(this);
        if (part)
            part->show();
    }
}

void MacosListTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void MacosListTile::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
}

QColor MacosListTile::tintColor() const
{
    return m_selected ? MacosTheme::of(this).listTileSelectedColor : QColor();
}

void MacosListTile::paintEvent(QPaintEvent *)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), tintColor());
}

void MacosListTile::mousePressEvent(QMouseEvent *event)
{
    // Ignoring the press lets it go on to the parent widget, so a row with no onTap takes no
    // click.
    if (!m_onTap || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    event->accept();
}

void MacosListTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap counts only if this row accepted the press and the release falls inside the row.
    // Dragging out of the row before releasing cancels it.
    const bool tapped = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!m_onTap) {
        event->ignore();
        return;
    }
    event->accept();
    if (tapped) {
        // The callback may replace or delete this row.
        auto onTap = m_onTap;
        onTap();
    }
}
