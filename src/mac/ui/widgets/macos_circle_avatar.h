#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QPainter;

// A circular picture of 2 x radius: the image scaled to cover the circle, or else the child
// (an icon or initials) centred on the fill colour (system grey 5 when none is given).
// Images come from memory or from an http(s) URL, loaded in the background and cached;
// any other URL is ignored and the child shows.
class MacosCircleAvatar : public QWidget {
    Q_OBJECT
public:
    explicit MacosCircleAvatar(qreal radius = 16, QWidget *parent = nullptr);

    qreal radius() const { return m_radius; }

    void setImage(const QImage &image);
    void setImageUrl(const QString &url);
    void clearImage();
    QImage image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }

    void setColor(std::optional<QColor> color);
    // The fill in the appearance in force.
    QColor fillColor() const;

    void setIcon(const QIcon &icon);
    void setInitials(const QString &initials);
    // The first letters of up to two words of a name: "Ada Lovelace" -> "AL".
    static QString initialsOf(const QString &name);

    QSize sizeHint() const override;

    // The circle's fill and, when given, the picture covering it, as the avatar paints itself;
    // for views that paint many avatars without a widget each.
    static void paintCircle(QPainter *painter, const QRectF &circle, const QColor &fill, const QImage &image);

Q_SIGNALS:
    // A picture from a URL arrived and is shown.
    void imageLoaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> loadImage(QUrl url);
    // The circle's size in device pixels, which a picture from a URL is decoded at.
    QSize shownSize() const;

    qreal m_radius;
    QImage m_image;
    QString m_imageUrl;
    std::optional<QColor> m_color;
    QIcon m_icon;
    QString m_initials;
};
