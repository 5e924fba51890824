#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;

// The kind of a toast; it sets the toast's colour.
enum class MacosNotificationSeverity { info, success, warning, error };

QColor macosNotificationColor(MacosNotificationSeverity severity);

// A toast: a coloured banner with a message near the top of a window, over its content.
// A click anywhere on it calls onDismiss.
class MacosNotification : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultLifetime{10'000};
    static constexpr int kTopOffset = 50;
    static constexpr int kMaxWidth = 400;

    MacosNotification(const QString &message, MacosNotificationSeverity severity, std::function<void()> onDismiss,
                      QWidget *overlay);

    QString message() const;
    MacosNotificationSeverity severity() const { return m_severity; }

    // How long a new toast stays.
    static std::chrono::milliseconds lifetime();
    static void setLifetime(std::chrono::milliseconds lifetime);

    // Runs `expire` once `lifetime` has passed, unless `context` is gone by then. By default a
    // single-shot timer; tests put in a clock of their own to end lifetimes when they choose.
    using ExpiryScheduler =
        std::function<void(std::chrono::milliseconds lifetime, QObject *context, std::function<void()> expire)>;
    static void setExpiryScheduler(ExpiryScheduler scheduler);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void raiseAboveContent();

    MacosNotificationSeverity m_severity;
    std::function<void()> m_onDismiss;
    QLabel *m_label;
};

// Shows a toast over the window of `context` and returns at once. The toast goes away on a
// click or after its 10 seconds, whichever comes first; toasts shown one after another lie
// over each other at the same place and go away one by one.
void showMacosNotification(QWidget *context, const QString &message,
                           MacosNotificationSeverity severity = MacosNotificationSeverity::warning);
