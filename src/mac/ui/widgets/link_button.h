#pragma once

#include <QPushButton>

// The platform's link button: text in the accent colour without a bezel, a pointing hand
// over it, dimmed while disabled.
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
