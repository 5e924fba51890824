#include "mac/ui/widgets/busy_button.h"

#include "mac/ui/widgets/progress_circle.h"

namespace {

constexpr qreal kCircleRadius = 8; // 16 by 16
constexpr int kCircleGap = 6;

} // namespace

BusyButton::BusyButton(const QString &text, const QIcon &icon, QWidget *parent)
    : QPushButton(icon, text, parent)
    , m_text(text)
    , m_icon(icon)
    , m_circle(new ProgressCircle(kCircleRadius, this))
{
    m_circle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_circle->hide();
}

void BusyButton::setBusy(bool busy, const QString &busyText)
{
    m_busy = busy;
    m_busyText = busyText;
    if (busy) {
        setIcon(QIcon());
        // Room for the circle before the text; alone, the circle takes the label's place.
        setText(busyText.isEmpty() ? QString() : QStringLiteral("      ") + busyText);
        setEnabled(false);
    } else {
        setIcon(m_icon);
        setText(m_text);
    }
    m_circle->setVisible(busy);
    placeCircle();
}

QSize BusyButton::sizeHint() const
{
    // As wide as the widest of its two faces, so it does not jump when it turns busy.
    QSize size = QPushButton::sizeHint();
    const QFontMetrics metrics(font());
    const int busyWidth = metrics.horizontalAdvance(m_busyText) + 2 * int(kCircleRadius) + kCircleGap + 24;
    size.setWidth(qMax(size.width(), busyWidth));
    return size;
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    placeCircle();
}

void BusyButton::placeCircle()
{
    const QSize circle = m_circle->size();
    int x = (width() - circle.width()) / 2;
    if (!m_busyText.isEmpty()) {
        const int textWidth = fontMetrics().horizontalAdvance(m_busyText);
        x = (width() - textWidth - circle.width() - kCircleGap) / 2;
    }
    m_circle->move(x, (height() - circle.height()) / 2);
}
