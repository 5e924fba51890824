#pragma once

#include <QAbstractButton>

// The platform's on/off switch: a rounded track, green-accented when on, with a knob.
class MacosSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit MacosSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
