#include "mac/ui/dialogs/macos_card_dialog.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_closed_watcher.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

constexpr int kShadowMargin = 24;

#if QT_CONFIG(xcb)
// The screen number of the X display ("host:display.screen"), 0 when it names none.
int x11ScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    bool ok = false;
    const int screen = dot > colon ? display.mid(dot + 1).toInt(&ok) : 0;
    return ok ? screen : 0;
}
#endif

// Whether a translucent top level shows what lies behind it. On X that takes a compositing
// window manager, which owns the _NET_WM_CM_S<screen> selection; without one the see-through
// parts come out black.
bool windowsAreComposited()
{
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x11ScreenNumber());
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return true;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return owned;
#else
    return true;
#endif
}

} // namespace

MacosCardDialog::MacosCardDialog(int maxCardWidth, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_card(new QWidget)
    , m_cardLayout(new QVBoxLayout(m_card))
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
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner)
        setGeometry(owner->geometry());
    // Without compositing the window behind does not show through: draw it ourselves.
    m_opaque = !windowsAreComposited();
    m_backdrop = owner && m_opaque ? owner->grab() : QPixmap();
    QDialog::showEvent(event);
    if (!event->spontaneous())
        focusFirstField();
}

void MacosCardDialog::focusFirstField()
{
    // Typing goes into the form at once: the first input in Tab order that takes text, else
    // the first stop. When that is a button, the default one instead, so that Return presses
    // the button drawn as the one it presses.
    QWidget *firstStop = nullptr;
    for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled() || !widget->isVisibleTo(this))
            continue;
        if (!firstStop)
            firstStop = widget;
        const auto *line = qobject_cast<QLineEdit *>(widget);
        const auto *plain = qobject_cast<QPlainTextEdit *>(widget);
        const auto *rich = qobject_cast<QTextEdit *>(widget);
        if ((line && !line->isReadOnly()) || (plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly())) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    QPushButton *primary = defaultButton();
    if (qobject_cast<QPushButton *>(firstStop) && primary && primary->isEnabled())
        firstStop = primary;
    if (firstStop)
        firstStop->setFocus(Qt::TabFocusReason);
}

void MacosCardDialog::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_backdrop.isNull())
        painter.drawPixmap(rect(), m_backdrop);
    else if (m_opaque)
        painter.fillRect(rect(), theme.palette().color(QPalette::Window));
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
        // The button that has the focus, else the default one, under its own rule: a disabled
        // or hidden button is not pressed. Multi-line inputs keep Return for their new lines.
        event->accept();
        auto *focused = qobject_cast<QPushButton *>(focusWidget());
        QPushButton *button = focused ? focused : defaultButton();
        if (button && button->isEnabled() && button->isVisibleTo(this))
            button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

QPushButton *MacosCardDialog::defaultButton() const
{
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->isDefault() && button->isVisibleTo(this))
            return button;
    }
    return nullptr;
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
