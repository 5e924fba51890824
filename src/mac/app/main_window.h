#pragma once

#include "core/services/navigation_service.h"
#include "mac/app/app_router.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QStackedWidget;
class QToolBar;

// The application's one top-level window: it shows the screen of the route on top of the
// navigation stack, built by the router.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(NavigationService &navigation, AppRouter router, QWidget *parent = nullptr);

    // The screen of the current route (none before the first route).
    QWidget *currentPage() const;
    QString currentRoute() const;
    int pageCount() const { return int(m_pages.size()); }

private:
    struct Page {
        quint64 id;
        QPointer<QWidget> widget;
    };
    void syncWithStack();

    NavigationService &m_navigation;
    AppRouter m_router;
    QStackedWidget *m_stack;
    QList<Page> m_pages;
};
