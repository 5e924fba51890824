/*
 * Lays out a warning banner: a triangle icon, a title and, only when detail is non-empty, a second
 * line, then a dismiss button whose click is re-emitted as closeRequested. Colors, fonts and icons
 * are set inside the callback given to MacosTheme::follow rather than in the constructor body.
 * paintEvent reads the theme at each paint to fill the rounded background.
 */
#include "mac/ui/views/review/error_banner.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The background is the theme's red at 10% opacity, in a rectangle with 8 px corners.
constexpr qreal kTintOpacity = 0.1;
constexpr qreal kRadius = 8;
constexpr int kIconSize = 16;
} // namespace

ErrorBanner::ErrorBanner(const QString &title, const QString &detail, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(8);
    auto *icon = new QLabel;
    // The icon and the close button align with the top, beside the first line of a wrapped title.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title);
    // Plain text, so any markup in the title or detail shows as typed.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    texts->addWidget(m_title);
    QLabel *detailLabel = nullptr;
    if (!detail.isEmpty()) {
        detailLabel = new QLabel(detail);
        detailLabel->setTextFormat(Qt::PlainText);
        detailLabel->setWordWrap(true);
        texts->addWidget(detailLabel);
    }
    row->addLayout(texts, 1);
    m_close = new QToolButton;
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Dismiss"));
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, &ErrorBanner::closeRequested);
    // Captured by value and read by the callback. With a detail line the title is 13 px demibold;
    // alone it is 12 px regular.
    const bool twoLines = detailLabel != nullptr;
    MacosTheme::follow(this, [this, icon, detailLabel, twoLines](const MacosThemeData &theme) {
        icon->setPixmap(
            DiffIcon::pixmap(DiffIconShape::warningTriangle, kIconSize, theme.systemRed, devicePixelRatioF()));
        QFont titleFont = theme.typography.body;
        titleFont.setPixelSize(twoLines ? 13 : 12);
        if (twoLines)
            titleFont.setWeight(QFont::DemiBold);
        m_title->setFont(titleFont);
        // Only the title's WindowText role turns red; the label's other palette roles stay.
        QPalette red = m_title->palette();
        red.setColor(QPalette::WindowText, theme.systemRed);
        m_title->setPalette(red);
        if (detailLabel) {
            detailLabel->setFont(theme.typography.callout);
            QPalette secondary = detailLabel->palette();
            secondary.setColor(QPalette::WindowText, theme.labelColor);
            detailLabel->setPalette(secondary);
        }
        m_close->setIcon(QIcon(DiffIcon::pixmap(DiffIconShape::xmark, 12, theme.systemRed, devicePixelRatioF())));
    });
}

void ErrorBanner::paintEvent(QPaintEvent *)
{
    QColor tint = MacosTheme::of(this).systemRed;
    tint.setAlphaF(kTintOpacity);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Only the tinted shape is painted here; the labels and button draw themselves on top.
    painter.fillPath(path, tint);
}
