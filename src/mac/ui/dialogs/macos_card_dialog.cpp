#include "mac/ui/dialogs/macos_card_dialog.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_closed_watcher.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace {

constexpr int kShadowMargin = 24;

} // namespace

MacosCardDialog::MacosCardDialog(int maxCardWidth, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_card(new QWidget), m_cardLayout(new QVBoxLayout(m_card))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    m_card->setMaximumWidth(maxCardWidth);
    m_card->setMinimumWidth(qMin(maxCardWidth, 360));
    m_cardLayout->setContentsMargins(20, 20, 20, 20);
    m_cardLayout->setSpacing(0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    outer->addStretch(1);
    // As wide as it may be, up to its maximum, centred.
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_card, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

void MacosCardDialog::showEvent(QShowEvent *event)
{
    // Over the whole window it belongs to, so a click beside the card lands here.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        setGeometry(owner->geometry());
    QDialog::showEvent(event);
}

void MacosCardDialog::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (parentWidget())
        painter.fillRect(rect(), QColor(0, 0, 0, theme.isDark() ? 90 : 40));
    const QRectF card = QRectF(m_card->geometry());
    // A soft shadow under the card, made of widening translucent outlines.
    for (int i = 1; i <= 8; ++i) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), kCornerRadius + i, kCornerRadius + i);
        painter.fillPath(shadow, QColor(0, 0, 0, theme.isDark() ? 14 : 7));
    }
    QPainterPath body;
    body.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(body, theme.canvasColor);
    painter.setPen(QPen(theme.separatorColor, 0.5));
    painter.drawPath(body);
}

void MacosCardDialog::relayout()
{
    if (!parentWidget() && layout()) {
        layout()->activate();
        resize(sizeHint());
    }
}

void MacosCardDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MacosCardDialog::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

QCoro::Task<bool> MacosCardDialog::openAndWait(MacosCardDialog *dialog)
{
    const QPointer<MacosCardDialog> alive(dialog);
    DialogClosedWatcher watcher(dialog);
    dialog->open();
    co_await qCoro(&watcher, &DialogClosedWatcher::closed);
    co_return alive && alive->result() == QDialog::Accepted;
}
