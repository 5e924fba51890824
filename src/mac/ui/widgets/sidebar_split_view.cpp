/*
 * Lays the sidebar and the content side by side in a horizontal splitter. Extra width goes to the
 * content, neither pane can be collapsed by dragging, and the divider is 1 px wide.
 */
#include "mac/ui/widgets/sidebar_split_view.h"

SidebarSplitView::SidebarSplitView(QWidget *sidebar, QWidget *content, QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_sidebar(sidebar)
{
    setChildrenCollapsible(false);
    setHandleWidth(1);
    addWidget(m_sidebar);
    addWidget(content);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    setSizes({kSidebarWidth, 10000});
}
