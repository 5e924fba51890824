#pragma once

#include <QWidget>

// Five stars at a size: filled up to the value, outlined after it; a fraction fills that
// part of its star.
class RatingStars : public QWidget {
    Q_OBJECT
public:
    RatingStars(double value, int starSize, QWidget *parent = nullptr);

    void setValue(double value);
    double value() const { return m_value; }
    int starSize() const { return m_starSize; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value;
    int m_starSize;
};
