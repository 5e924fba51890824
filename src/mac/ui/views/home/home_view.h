#pragma once

#include "core/viewmodels/home_view_model.h"
#include "mac/ui/views/home/home_panes.h"
#include "mac/ui/views/repository/repository_panes.h"

#include <QPointer>
#include <QWidget>

class AppToolBar;
class NotificationFeed;
class QStackedLayout;
class QStackedWidget;
class RepositoryView;
class SidebarList;
class SidebarService;
class SidebarSplitView;

// The main window at the home route: without an open repository the sidebar offers Welcome,
// Accounts and Settings; with one, the repository window shows it. Command+O opens the
// open-repository dialog in both.
class HomeView : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        HomePanes homePanes = HomePanes::placeholders();
        RepositoryPanes repositoryPanes = RepositoryPanes::placeholders();
        SidebarService *sidebar = nullptr;
        NotificationFeed *notifications = nullptr;
        // Makes what the window asks the user through, owned by the window; none asks nothing.
        std::function<HomePrompts *(QWidget *window)> prompts;
    };

    // Takes the view model; the services in `parts` must outlive the view. The view model is
    // initialised once, after the first frame.
    HomeView(HomeViewModel *viewModel, Parts parts, QWidget *parent = nullptr);
    ~HomeView() override;

    HomeViewModel *viewModel() const { return m_viewModel; }
    // The no-repository window's parts.
    AppToolBar *toolBar() const { return m_toolBar; }
    SidebarList *sidebarList() const { return m_sidebarList; }
    SidebarSplitView *splitView() const { return m_split; }
    QWidget *homePane(int index) const;
    // The repository window, or null while none is open.
    RepositoryView *repositoryView() const;

    // Runs the open-repository dialog as Command+O does.
    void openRepositoryDialog();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void buildRepositoryView();
    void run(QCoro::Task<> &&task, const QString &what);

    HomeViewModel *m_viewModel;
    Parts m_parts;
    QStackedLayout *m_pages;
    QWidget *m_noRepositoryWindow;
    AppToolBar *m_toolBar;
    SidebarList *m_sidebarList;
    SidebarSplitView *m_split;
    QStackedWidget *m_homeStack;
    QList<QWidget *> m_homePanes;
    QPointer<RepositoryView> m_repositoryView;
    QString m_repositoryKey;
    bool m_initialized = false;
};
