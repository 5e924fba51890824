#pragma once

#include "core/models/platform.h"

#include <QWidget>
#include <functional>

class QToolButton;

// One repository row of the open-repository dialog: the platform's mark, the name and a
// smaller line under it. A row with a remove action shows a grey background and a red
// trash button while the pointer is over it.
class OpenRepositoryRow : public QWidget {
    Q_OBJECT
public:
    OpenRepositoryRow(Platform platform, const QString &title, const QString &subtitle, std::function<void()> onTap,
                      std::function<void()> onRemove = {}, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }
    QToolButton *removeButton() const { return m_remove; }

    // The brand mark of a platform: its initials on its colour.
    static QWidget *platformMark(Platform platform);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovered(bool hovered);

    std::function<void()> m_onTap;
    QToolButton *m_remove = nullptr;
    bool m_hovered = false;
};
