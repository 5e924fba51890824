#pragma once

#include <QWidget>

// The 1-px line under a title, in the separator colour of the appearance.
class SeparatorLine : public QWidget {
public:
    SeparatorLine();

protected:
    void paintEvent(QPaintEvent *) override;
};
