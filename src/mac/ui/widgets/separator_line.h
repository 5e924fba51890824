#pragma once

#include <QWidget>

// The 1-px line under a title (or, vertical, between two panels), in the separator colour of
// the appearance.
class SeparatorLine : public QWidget {
public:
    explicit SeparatorLine(Qt::Orientation orientation = Qt::Horizontal);

protected:
    void paintEvent(QPaintEvent *) override;
};
