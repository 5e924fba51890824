#pragma once

#include "mac/ui/common/macos_theme_data.h"
#include "mac/ui/widgets/diff_icon.h"

#include <QWidget>

class QLabel;

// A centred symbol over one line of text, as the browsing panes show their empty and failed
// states; the symbol takes one of the theme's colours.
class StateMessage : public QWidget {
    Q_OBJECT
public:
    StateMessage(DiffIconShape shape, QColor MacosThemeData::*symbolColor, const QString &text, int iconSize = 32,
                 QWidget *parent = nullptr);

    DiffIconShape shape() const { return m_shape; }

    // A centred progress circle.
    static QWidget *progress(QWidget *parent = nullptr);

private:
    DiffIconShape m_shape;
    QLabel *m_text;
};
