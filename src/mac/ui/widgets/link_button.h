#pragma once

#include "mac/ui/common/macos_theme_data.h"

#include <QPushButton>

// The platform's link button: text in the accent colour without a bezel, a pointing hand
// over it, dimmed while disabled.
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The theme colour of the text; the accent colour unless set (red for a destructive link).
    void setColorRole(QColor MacosThemeData::*role)
    {
        m_role = role;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor MacosThemeData::*m_role = &MacosThemeData::primaryColor;
};
