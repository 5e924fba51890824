#include "mac/ui/dialogs/macos_card_dialog.h"

#include "mac/ui/common/macos_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace {

constexpr int kShadowMargin = 24;

// The card's own background, so the theme's popover colour follows light and dark.
class CardFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const MacosThemeData &theme = MacosTheme::of(this);
        painter.setPen(QPen(theme.separatorColor, 0.5));
        painter.setBrush(theme.popoverColor);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// Fires once when the dialog is finished or destroyed.
class FinishWatcher : public QObject {
    Q_OBJECT
public:
    explicit FinishWatcher(QDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, [this](int code) { Q_EMIT closed(code); });
        connect(dialog, &QObject::destroyed, this, [this] { Q_EMIT closed(QDialog::Rejected); });
    }
Q_SIGNALS:
    void closed(int code);
};

} // namespace

MacosCardDialog::MacosCardDialog(const QString &title, int maxWidth, QWidget *parent)
    : QDialog(parent, parent ? Qt::FramelessWindowHint | Qt::Dialog : Qt::Dialog)
{
    setWindowTitle(title);
    if (parent)
        setAttribute(Qt::WA_TranslucentBackground);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    m_card = new CardFrame;
    m_card->setObjectName(QStringLiteral("card"));
    m_card->setMaximumWidth(maxWidth);
    m_card->setMinimumWidth(std::min(maxWidth, 320));
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 80));
    m_card->setGraphicsEffect(shadow);
    outer->addStretch();
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch();

    m_content = new QVBoxLayout(m_card);
    m_content->setContentsMargins(20, 18, 20, 16);
    m_content->setSpacing(8);
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(MacosTheme::of(this).typography.title2);
    m_content->addWidget(m_title);
    m_content->addSpacing(4);

    if (parent && parent->window())
        parent->window()->installEventFilter(this);
}

QCoro::Task<int> MacosCardDialog::showAndWait(QDialog *dialog)
{
    FinishWatcher watcher(dialog);
    dialog->open();
    const int code = co_await qCoro(&watcher, &FinishWatcher::closed);
    co_return code;
}

void MacosCardDialog::coverParent()
{
    QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
    if (!window)
        return;
    setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

void MacosCardDialog::showEvent(QShowEvent *event)
{
    coverParent();
    QDialog::showEvent(event);
}

bool MacosCardDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        if (isVisible())
            coverParent();
    }
    return QDialog::eventFilter(watched, event);
}

void MacosCardDialog::paintEvent(QPaintEvent *)
{
    if (!parentWidget())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 40));
}

void MacosCardDialog::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

#include "macos_card_dialog.moc"
