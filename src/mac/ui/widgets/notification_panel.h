#pragma once

// Callers of rows() reach each row's labels.
#include "mac/ui/widgets/notification_row.h"

#include <QFrame>
#include <QList>

class NotificationBellViewModel;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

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
