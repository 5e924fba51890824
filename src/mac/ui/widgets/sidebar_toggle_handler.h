#pragma once

#include <QPointer>
#include <QWidget>

class SidebarService;

// A window layout with a sidebar that can be shown or hidden.
class SidebarHost {
public:
    virtual ~SidebarHost() = default;
    virtual bool isSidebarShown() const = 0;
    virtual void toggleSidebar() = 0;
};

// Wraps a window's content and makes the window's sidebar follow the stored collapsed state.
// The window opens with its sidebar shown; a stored "collapsed" hides it right after the
// first frame.
class SidebarToggleHandler : public QWidget {
    Q_OBJECT
public:
    // The service and the host must outlive the handler.
    SidebarToggleHandler(QWidget *child, SidebarHost &host, SidebarService &sidebar, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

private:
    void _onSidebarServiceChanged();

    QWidget *m_child;
    SidebarHost &m_host;
    SidebarService &m_sidebar;
};
