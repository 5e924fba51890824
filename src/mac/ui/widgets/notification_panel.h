#pragma once

#include "core/models/korvalen_notification.h"
#include "mac/ui/widgets/elided_text_label.h"

#include <QAbstractButton>
#include <QFrame>

class NotificationBellViewModel;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One notification: the unread dot, the message and its age. The whole row is a button.
class NotificationRow : public QAbstractButton {
    Q_OBJECT
public:
    NotificationRow(KorvalenNotificationPtr notification, const QString &age, QWidget *parent = nullptr);
    const KorvalenNotificationPtr &notification() const { return m_notification; }
    ElidedTextLabel *messageLabel() const { return m_message; }
    QLabel *ageLabel() const { return m_age; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    KorvalenNotificationPtr m_notification;
    ElidedTextLabel *m_message;
    QLabel *m_age;
};

// The drop-down list under the bell: a header with "Mark all read" while anything is
// unread, then the latest notifications or "No notifications".
class NotificationPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kMaxHeight = 400;

    explicit NotificationPanel(NotificationBellViewModel &viewModel, QWidget *parent = nullptr);

    QPushButton *markAllReadButton() const { return m_markAllRead; }
    QLabel *emptyLabel() const { return m_empty; }
    QList<NotificationRow *> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *) override;
    // A click on the panel itself stays here instead of reaching the overlay behind it.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void render();

    NotificationBellViewModel &m_viewModel;
    QPushButton *m_markAllRead;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QList<NotificationRow *> m_rows;
};
