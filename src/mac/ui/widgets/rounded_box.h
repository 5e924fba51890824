#pragma once

#include <QFrame>

// A box with a thin rounded border in the theme's separator colour. Drawn by hand, not by a
// style sheet: a sheet on the box would cascade to the buttons inside it and take them off the
// palette (dark text on dark buttons, a red button no longer red).
class RoundedBox : public QFrame {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 8;

    explicit RoundedBox(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
