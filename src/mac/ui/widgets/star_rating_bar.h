#pragma once

#include <QWidget>

// A row of stars showing a rating: the first `rating` filled in system yellow, the rest
// outlined in the secondary label colour.
class StarRatingBar : public QWidget {
    Q_OBJECT
public:
    explicit StarRatingBar(int count = 5, int starSize = 24, QWidget *parent = nullptr);

    int rating() const { return m_rating; }
    void setRating(int rating);
    int count() const { return m_count; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    int m_starSize;
    int m_rating = 0;
};
