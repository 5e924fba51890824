#pragma once

#include "core/models/korvalen_notification.h"
#include "core/viewmodels/repository_view_model.h"
#include "mac/ui/views/repository/repository_panes.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AppToolBar;
class NotificationFeed;
class QStackedWidget;
class SidebarList;
class SidebarService;
class SidebarSplitView;
class SidebarToggleHandler;

// The window of the one open repository: the toolbar, the sidebar with Commits, Pull
// Requests, Reviews, Accounts and Settings, and the five panes in one stack, each keeping its
// state while another is shown.
class RepositoryView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Repository repository;
        std::optional<Account> account;
        QString localPath;
        ParseUserRepositoryPtr userRepository;
        std::optional<QString> initialReviewId;
        std::function<void()> onOpenRepository;
        std::function<void(const KorvalenNotificationPtr &)> onNotificationTapped;
        std::function<void(QString)> onAccountChanged;
        std::function<void()> onClose;
        std::function<void()> onRemove;
    };

    // The services must outlive the window.
    RepositoryView(Inputs inputs, RepositoryPanes panes, SidebarService &sidebar, NotificationFeed &notifications,
                   QWidget *parent = nullptr);

    RepositoryViewModel *viewModel() const { return m_viewModel; }
    AppToolBar *toolBar() const { return m_toolBar; }
    SidebarList *sidebarList() const { return m_sidebarList; }
    SidebarSplitView *splitView() const { return m_split; }
    // The pane at that position (RepositoryViewModel::Pane), as built now; null until it is.
    // The pane shown first is built with the window, each other one in a turn of the event
    // loop of its own right after, or at once when it is chosen first.
    QWidget *pane(int index) const;
    bool allPanesBuilt() const;
    QWidget *currentPane() const;
    const std::optional<Account> &account() const { return m_inputs.account; }

    // The home window rebound the repository to another account: the Git host panes and
    // Settings start over with it.
    void setAccount(std::optional<Account> account);

private:
    void render();
    RepositoryPaneContext context() const;
    void rebuildPane(int index);
    void buildNextPaneLater();

    Inputs m_inputs;
    RepositoryPanes m_panes;
    RepositoryViewModel *m_viewModel;
    AppToolBar *m_toolBar;
    SidebarList *m_sidebarList;
    SidebarSplitView *m_split;
    SidebarToggleHandler *m_handler;
    QStackedWidget *m_stack;
    QList<QPointer<QWidget>> m_paneWidgets;
    // What the commits and Reviews panes were built for.
    QString m_builtLocalPath;
    std::optional<QString> m_builtReviewId;
    QString m_shownTitle;
};
