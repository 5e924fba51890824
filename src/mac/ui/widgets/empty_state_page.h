#pragma once

#include "mac/ui/common/macos_theme_data.h"
#include "mac/ui/widgets/diff_icon.h"

#include <QWidget>

class QLabel;

// A state of a panel without content, centred: a symbol, a line of text and, when given, a
// smaller line under it, all in the secondary label colour.
class EmptyStatePage : public QWidget {
    Q_OBJECT
public:
    EmptyStatePage(DiffIconShape shape, int iconSize, int titleGap, const QString &title,
                   const QString &subtitle = QString(), QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

private:
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
};
