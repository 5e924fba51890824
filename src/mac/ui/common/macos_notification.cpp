/*
 * Shows toasts: rounded, coloured banners with a drop shadow and a centred white label, laid as
 * child widgets near the top of a window. showMacosNotification creates one, shows it and hands
 * one shared remove callback to two places: the toast, which calls it on a click, and an expiry
 * timer owned by the window. Each toast filters its window's events so that it re-places itself on
 * a resize and lifts the window's toasts above any child added later. The lifetime and the expiry
 * scheduler are settings for the whole file, read each time a toast is shown.
 */
#include "mac/ui/common/macos_notification.h"

#include "mac/ui/common/macos_theme.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kPaddingX = 16;
constexpr int kPaddingY = 10;
constexpr qreal kRadius = 8;
constexpr int kMessagePixelSize = 13;

// Shared by every toast. setLifetime only affects toasts shown after it, because
// showMacosNotification reads the value at show time.
std::chrono::milliseconds g_lifetime = MacosNotification::kDefaultLifetime;
// Empty until setExpiryScheduler is called; while it is empty, showMacosNotification falls back to
// a single-shot timer.
MacosNotification::ExpiryScheduler g_expiryScheduler;

} // namespace

QColor macosNotificationColor(MacosNotificationSeverity severity)
{
    switch (severity) {
    case MacosNotificationSeverity::info:
        return QColor(0x03, 0x66, 0xD6);
    case MacosNotificationSeverity::success:
        return QColor(0x28, 0xA7, 0x45);
    case MacosNotificationSeverity::warning:
        return QColor(0xE3, 0x62, 0x09);
    case MacosNotificationSeverity::error:
        return QColor(0xCB, 0x24, 0x31);
    }
    // Reached only for a value outside the enum, and gives an invalid colour.
    return {};
}

MacosNotification::MacosNotification(const QString &message, MacosNotificationSeverity severity,
                                     std::function<void()> onDismiss, QWidget *overlay)
    : QWidget(overlay)
    , m_severity(severity)
    , m_onDismiss(std::move(onDismiss))
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("macosNotification"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(message);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    // Lets a click on the text reach the toast's mousePressEvent, so the whole banner dismisses.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = MacosTheme::of(this).typography.body;
    font.setPixelSize(kMessagePixelSize);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    layout->addWidget(m_label);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(8);
    setGraphicsEffect(shadow);

    // place() reads the parent's width, so overlay must be a real window here.
    overlay->installEventFilter(this);
    place();
}

QString MacosNotification::message() const
{
    return m_label->text();
}

std::chrono::milliseconds MacosNotification::lifetime()
{
    return g_lifetime;
}

void MacosNotification::setLifetime(std::chrono::milliseconds lifetime)
{
    g_lifetime = lifetime;
}

void MacosNotification::setExpiryScheduler(ExpiryScheduler scheduler)
{
    g_expiryScheduler = std::move(scheduler);
}

void MacosNotification::place()
{
    QWidget *overlay = parentWidget();
    // Leaves kPaddingX free on each side of the window, then takes the toast's own padding inside
    // that. For a 300-wide window: available 268, width 268, textRoom 236. A message 150 wide then
    // gives textWidth 150, toastWidth 182 and x = (300-182)/2 = 59. Any window wider than 432 caps
    // width at 400, which makes textRoom 368.
    const int available = qMax(0, overlay->width() - 2 * kPaddingX);
    const int width = qMin(kMaxWidth, available);
    const int textRoom = width - 2 * kPaddingX;
    // As wide as the message needs, up to the limit, where it wraps.
    const int natural = m_label->fontMetrics().horizontalAdvance(m_label->text()) + 2;
    const int textWidth = qMin(textRoom, natural);
    // heightForWidth gives the height of the wrapped label at that width, so a long message grows
    // downwards.
    const int height = m_label->heightForWidth(textWidth) + 2 * kPaddingY;
    const int toastWidth = textWidth + 2 * kPaddingX;
    setGeometry((overlay->width() - toastWidth) / 2, kTopOffset, toastWidth, height);
}

void MacosNotification::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, macosNotificationColor(m_severity));
}

void MacosNotification::mousePressEvent(QMouseEvent *event)
{
    // Accepted so that the press does not go on to the window beneath.
    event->accept();
    if (m_onDismiss)
        m_onDismiss();
}

bool MacosNotification::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            place();
        } else if (event->type() == QEvent::ChildAdded) {
            // Stay over content added to the window later, but under newer toasts.
            auto *child = static_cast<QChildEvent *>(event)->child();
            // Toasts are skipped, since showMacosNotification already raises a new toast itself.
            if (child != this && !qobject_cast<MacosNotification *>(child))
                QTimer::singleShot(0, this, [this] { raiseAboveContent(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MacosNotification::raiseAboveContent()
{
    // Raise every toast of the window in the order they were shown.
    const auto toasts = parentWidget()->findChildren<MacosNotification *>(QString(), Qt::FindDirectChildrenOnly);
    // Every toast of the window gets the queued call, but only the first in the list raises them
    // all. One added child therefore leads to a single pass, and raising from the oldest leaves
    // the newest on top.
    if (!toasts.isEmpty() && toasts.constFirst() == this) {
        for (MacosNotification *toast : toasts)
            toast->raise();
    }
}

void showMacosNotification(QWidget *context, const QString &message, MacosNotificationSeverity severity)
{
    // With no context the active window is used; with no window at all, nothing is shown.
    QWidget *overlay = context ? context->window() : QApplication::activeWindow();
    if (!overlay)
        return;
    // The QPointer turns null once the toast is deleted, so whichever of the click or the timer
    // calls remove second finds nothing to do. The shared_ptr lets both copies of remove see that
    // same pointer.
    auto entry = std::make_shared<QPointer<MacosNotification>>();
    auto remove = [entry] {
        if (MacosNotification *toast = *entry) {
            toast->hide();
            toast->deleteLater();
        }
    };
    *entry = new MacosNotification(message, severity, remove, overlay);
    (*entry)->show();
    (*entry)->raise();
    // The timer belongs to the window, not to the toast: a click does not stop it, and when
    // it fires after a click it finds the entry gone and does nothing.
    if (g_expiryScheduler)
        g_expiryScheduler(MacosNotification::lifetime(), overlay, remove);
    else
        QTimer::singleShot(MacosNotification::lifetime(), overlay, remove);
}
