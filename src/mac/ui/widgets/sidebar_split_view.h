#pragma once

#include "mac/ui/widgets/sidebar_toggle_handler.h"

#include <QSplitter>

// A sidebar at the left of the content, which the window can hide and show again.
class SidebarSplitView : public QSplitter, public SidebarHost {
    Q_OBJECT
public:
    static constexpr int kSidebarWidth = 220;

    SidebarSplitView(QWidget *sidebar, QWidget *content, QWidget *parent = nullptr);

    QWidget *sidebar() const { return m_sidebar; }
    bool isSidebarShown() const override { return !m_sidebar->isHidden(); }
    void toggleSidebar() override { m_sidebar->setVisible(m_sidebar->isHidden()); }

private:
    QWidget *m_sidebar;
};
