/*
 * Sizes a blank widget from another widget it watches. heightForWidth asks that widget for its
 * height at the same width, or for its preferred height when its height does not depend on width,
 * and gives 0 while it is hidden or destroyed. The event filter invalidates the spacer's geometry
 * whenever that height can change, so the layout asks again.
 */
#include "mac/ui/widgets/mirror_spacer.h"

#include <QEvent>

MirrorSpacer::MirrorSpacer(QWidget *mirrored, QWidget *parent) : QWidget(parent), m_mirrored(mirrored)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Presses pass through the blank to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (mirrored)
        mirrored->installEventFilter(this);
}

int MirrorSpacer::heightForWidth(int width) const
{
    if (!m_mirrored || m_mirrored->isHidden())
        return 0;
    return m_mirrored->hasHeightForWidth() ? m_mirrored->heightForWidth(width) : m_mirrored->sizeHint().height();
}

QSize MirrorSpacer::sizeHint() const
{
    return {0, heightForWidth(width())};
}

QSize MirrorSpacer::minimumSizeHint() const
{
    return sizeHint();
}

bool MirrorSpacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mirrored) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::FontChange:
            updateGeometry();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
