#pragma once

#include "core/models/korvalen_notification.h"
#include "mac/ui/widgets/elided_text_label.h"

#include <QAbstractButton>

class QLabel;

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
