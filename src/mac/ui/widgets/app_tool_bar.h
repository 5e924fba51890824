#pragma once

#include "core/models/korvalen_notification.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class NotificationBell;
class NotificationBellViewModel;
class NotificationFeed;
class QLabel;
class QToolButton;
class ServiceLocator;
class SidebarService;

// The icon of a window with its sidebar at the left; pressing it flips the stored state.
class SidebarToggleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarToggleButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The toolbar both window layouts share: the sidebar button, the title, the notification
// bell and "Open Repository".
class AppToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kTitleWidth = 200;

    using TapHandler = std::function<void(const KorvalenNotificationPtr &)>;

    // The services must outlive the toolbar.
    AppToolBar(SidebarService &sidebar, NotificationFeed &notifications, std::function<void()> onOpenRepository,
               const std::optional<QString> &repositoryName = std::nullopt, TapHandler onNotificationTapped = {},
               QWidget *parent = nullptr);
    ~AppToolBar() override;

    // The title, cut with an ellipsis to the title area; none shows no title.
    void setRepositoryName(const std::optional<QString> &repositoryName);

    SidebarToggleButton *sidebarButton() const { return m_sidebarButton; }
    QLabel *titleLabel() const { return m_title; }
    NotificationBell *bell() const { return m_bell; }
    NotificationBellViewModel *bellViewModel() const { return m_bellViewModel; }
    QToolButton *openRepositoryButton() const { return m_openRepository; }

private:
    SidebarToggleButton *m_sidebarButton;
    QLabel *m_title;
    NotificationBellViewModel *m_bellViewModel;
    NotificationBell *m_bell;
    QToolButton *m_openRepository;
};

// The toolbar with its services from the locator.
AppToolBar *buildAppToolBar(ServiceLocator &locator, std::function<void()> onOpenRepository,
                            const std::optional<QString> &repositoryName = std::nullopt,
                            AppToolBar::TapHandler onNotificationTapped = {});
