#pragma once

#include <QTimer>
#include <QWidget>

// The platform's indeterminate progress circle: spokes that turn while it is shown.
class ProgressCircle : public QWidget {
    Q_OBJECT
public:
    explicit ProgressCircle(qreal radius = 10, QWidget *parent = nullptr);

    qreal radius() const { return m_radius; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_radius;
    int m_step = 0;
    QTimer m_timer;
};
