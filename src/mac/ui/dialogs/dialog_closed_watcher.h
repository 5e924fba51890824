#pragma once

#include <QDialog>
#include <QObject>

// Fires once when a dialog is finished or destroyed (its window may go first), so a
// coroutine that waits for a dialog never waits for good.
class DialogClosedWatcher : public QObject {
    Q_OBJECT
public:
    explicit DialogClosedWatcher(QDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, &DialogClosedWatcher::fire);
        connect(dialog, &QObject::destroyed, this, &DialogClosedWatcher::fire);
    }

Q_SIGNALS:
    void closed();

private:
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        Q_EMIT closed();
    }

    bool m_fired = false;
};
