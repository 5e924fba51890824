/*
 * Draws a round avatar that holds at most one picture. setImage takes a picture directly, while
 * setImageUrl gets one through NetworkImageCache, either from the cache at once or by a detached
 * coroutine. m_imageUrl records which URL the shown picture belongs to, so a load that finishes
 * after the URL changed is dropped. Painting fills the circle and covers it with the picture; only
 * when there is no picture does it draw the icon or the initials, and setting one of those clears
 * the other.
 */
#include "mac/ui/widgets/macos_circle_avatar.h"

#include "core/utils/detached_task.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/network_image_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

MacosCircleAvatar::MacosCircleAvatar(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius)
{
    setFixedSize(sizeHint());
}

QSize MacosCircleAvatar::sizeHint() const
{
    // qCeil keeps a fractional radius from being clipped: radius 10.3 gives a diameter of 20.6, so
    // the widget is 21 px square.
    const int side = qCeil(2 * m_radius);
    return {side, side};
}

void MacosCircleAvatar::setImage(const QImage &image)
{
    // Clearing the URL makes any load still running for the old URL discard its result in
    // loadImage.
    m_imageUrl.clear();
    m_image = image;
    update();
}

void MacosCircleAvatar::clearImage()
{
    setImage(QImage());
}

void MacosCircleAvatar::setImageUrl(const QString &url)
{
    // The call returns early only when the same URL already has its picture, or when the URL is
    // empty. The same non-empty URL with no picture yet starts the load again.
    if (url == m_imageUrl && (hasImage() || url.isEmpty()))
        return;
    m_imageUrl = url;
    // The old picture goes at once, so the icon or initials show until the new picture arrives,
    // and stay shown if the URL cannot be loaded.
    m_image = QImage();
    update();
    const QUrl parsed(url, QUrl::StrictMode);
    if (!NetworkImageCache::isLoadable(parsed))
        return;
    // A cache hit at the decoded size shows the picture without waiting and emits imageLoaded
    // before setImageUrl returns. The update above already scheduled the repaint.
    if (auto cached = NetworkImageCache::instance().cached(parsed, shownSize())) {
        m_image = *cached;
        Q_EMIT imageLoaded();
        return;
    }
    static const Logger logger("korvalen.avatar");
    startDetached(loadImage(parsed), QStringLiteral("Failed to load avatar"), logger);
}

QCoro::Task<> MacosCircleAvatar::loadImage(QUrl url)
{
    // The QPointer turns null if the widget is destroyed while the load is awaited, because the
    // coroutine can outlive it.
    QPointer<MacosCircleAvatar> self(this);
    const QImage image = co_await NetworkImageCache::instance().load(url, shownSize());
    // The avatar may be gone, or show another picture by now.
    if (!self || self->m_imageUrl != url.toString() || image.isNull())
        co_return;
    self->m_image = image;
    self->update();
    Q_EMIT self->imageLoaded();
}

QSize MacosCircleAvatar::shownSize() const
{
    // Radius 16 on a 2x screen gives 32 x 32 logical pixels, so the picture is 64 x 64 device
    // pixels.
    return sizeHint() * devicePixelRatioF();
}

void MacosCircleAvatar::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

QColor MacosCircleAvatar::fillColor() const
{
    // The default fill is looked up each time it is needed, so it follows appearance changes. A
    // colour set through setColor stays fixed.
    return m_color.value_or(MacosTheme::of(this).systemGrey5);
}

void MacosCircleAvatar::setIcon(const QIcon &icon)
{
    m_icon = icon;
    m_initials.clear();
    update();
}

void MacosCircleAvatar::setInitials(const QString &initials)
{
    m_initials = initials;
    m_icon = QIcon();
    update();
}

QString MacosCircleAvatar::initialsOf(const QString &name)
{
    QString initials;
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // SkipEmptyParts drops the empty pieces that runs of spaces leave, so every word has a
        // first character. Only spaces separate words.
        initials += word.at(0).toUpper();
        if (initials.size() == 2)
            break;
    }
    return initials;
}

void MacosCircleAvatar::paintCircle(QPainter *painter, const QRectF &circle, const QColor &fill, const QImage &image)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(circle);
    // The fill goes down first so that transparent parts of the picture show it.
    painter->fillPath(clip, fill);
    if (!image.isNull()) {
        // IntersectClip keeps any clip the caller's painter already had.
        painter->setClipPath(clip, Qt::IntersectClip);
        // Cover: scale to fill the circle, crop the rest around the centre.
        const QSizeF scaled = QSizeF(image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        // A 200 x 100 picture in a 32 px circle scales to 64 x 32 and starts 16 px left of the
        // circle, so 16 px are cropped on each side.
        const QRectF target(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter->drawImage(target, image);
    }
    painter->restore();
}

void MacosCircleAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, 2 * m_radius, 2 * m_radius);
    paintCircle(&painter, circle, fillColor(), m_image);
    if (hasImage())
        return;
    const MacosThemeData &theme = MacosTheme::of(this);
    if (!m_icon.isNull()) {
        // The icon takes a square as wide as the radius, centred: radius 16 gives a 16 px square
        // at (8, 8).
        const int side = qRound(m_radius);
        const QRect iconRect(qRound(m_radius - side / 2.0), qRound(m_radius - side / 2.0), side, side);
        m_icon.paint(&painter, iconRect);
    } else if (!m_initials.isEmpty()) {
        QFont font = theme.typography.body;
        // The initials are 0.8 of the radius in size, but never under 8 px: radius 16 gives 13 px
        // (12.8 rounded), and radius 8 gives 8 px.
        font.setPixelSize(qMax(8, qRound(m_radius * 0.8)));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        // Initials on a colour of the caller's choice read in white.
        painter.setPen(m_color ? QColor(Qt::white) : theme.secondaryLabelColor);
        painter.drawText(circle, Qt::AlignCenter, m_initials);
    }
}
