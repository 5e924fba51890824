#pragma once

#include "core/services/navigation_service.h"
#include "mac/app/app_router.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class QCloseEvent;
class QStackedWidget;
class QToolBar;
class QuitGuard;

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

    // Quit and closing the window go through the guard (which asks while an agent runs here).
    void setQuitGuard(QuitGuard *guard);
    QuitGuard *quitGuard() const;

protected:
    void closeEvent(QCloseEvent *event) override;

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
    QPointer<QuitGuard> m_quitGuard;
};
