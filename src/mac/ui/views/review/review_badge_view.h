#pragma once

#include "core/viewmodels/review_badges.h"
#include "mac/ui/common/macos_theme_data.h"

#include <QWidget>

// A capsule of semi-bold text on a filled background in one of the badge tones. The header's
// badges are large (12 px text, radius 12), the cards' small (11 px, radius 10).
class ReviewBadgeView : public QWidget {
    Q_OBJECT
public:
    enum class Size { large, small };

    explicit ReviewBadgeView(Badge badge, Size size = Size::small, QWidget *parent = nullptr);

    const Badge &badge() const { return m_badge; }

    // Text and fill of a tone; every appearance but light takes the dark pair.
    static QColor textColor(BadgeTone tone, Brightness brightness);
    static QColor fillColor(BadgeTone tone, Brightness brightness);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont font() const;

    Badge m_badge;
    Size m_size;
};
