#pragma once

#include "mac/ui/common/macos_theme_data.h"
#include "mac/ui/widgets/diff_icon.h"

#include <QWidget>

// One symbol of a fixed size in a colour of the theme in force, e.g. the large symbols of
// the empty and failed states.
class DiffIconView : public QWidget {
    Q_OBJECT
public:
    DiffIconView(DiffIconShape shape, int size, QColor MacosThemeData::*color, QWidget *parent = nullptr);

    DiffIconShape shape() const { return m_shape; }
    QColor color() const;
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DiffIconShape m_shape;
    int m_size;
    QColor MacosThemeData::*m_color;
};
