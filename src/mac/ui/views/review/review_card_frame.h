#pragma once

#include <QWidget>

class QBoxLayout;

// The rounded grey card of the review screen's comments and participants, with a hairline
// border in the separator colour.
class ReviewCardFrame : public QWidget {
    Q_OBJECT
public:
    explicit ReviewCardFrame(QWidget *parent = nullptr);

    // Deletes the widgets of a list layout, keeping its last `keep` items (a stretch).
    static void clearLayout(QBoxLayout *layout, int keep = 0);

protected:
    void paintEvent(QPaintEvent *event) override;
};
