#include "mac/ui/widgets/sidebar_toggle_handler.h"

#include "core/services/sidebar_service.h"

#include <QTimer>
#include <QVBoxLayout>

SidebarToggleHandler::SidebarToggleHandler(QWidget *child, SidebarHost &host, SidebarService &sidebar, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_host(host)
    , m_sidebar(sidebar)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child)
        layout->addWidget(m_child);
    // The connection and the timer end with the handler.
    connect(&m_sidebar, &SidebarService::changed, this, &SidebarToggleHandler::_onSidebarServiceChanged);
    if (m_sidebar.isCollapsed())
        QTimer::singleShot(0, this, [this] { m_host.toggleSidebar(); });
}

void SidebarToggleHandler::_onSidebarServiceChanged()
{
    // Shown while collapsed, or hidden while expanded: the two disagree.
    if (m_host.isSidebarShown() == m_sidebar.isCollapsed())
        m_host.toggleSidebar();
}
