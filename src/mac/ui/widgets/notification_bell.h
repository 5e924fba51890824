#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class NotificationBellViewModel;
class NotificationPanel;
class QLabel;

// The bell button of the toolbar, drawn with its unread badge.
class NotificationBellButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit NotificationBellButton(QWidget *parent = nullptr);
    void setBadgeText(const QString &text);
    const QString &badgeText() const { return m_badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_badge;
};

// The bell with its "Notifications" label. A click opens the panel under it in an overlay
// over the whole window; a click outside the panel closes it and goes no further.
class NotificationBell : public QWidget {
    Q_OBJECT
public:
    // The view model must outlive the bell.
    explicit NotificationBell(NotificationBellViewModel &viewModel, QWidget *parent = nullptr);
    ~NotificationBell() override;

    NotificationBellButton *button() const { return m_button; }
    // The open panel, or null.
    NotificationPanel *panel() const;
    // The layer that takes the clicks outside the panel, or null while closed.
    QWidget *overlay() const { return m_overlay; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void showOverlay();
    void removeOverlay();
    void placePanel();

    NotificationBellViewModel &m_viewModel;
    NotificationBellButton *m_button;
    QLabel *m_label;
    QPointer<QWidget> m_overlay;
    QPointer<NotificationPanel> m_panel;
};
