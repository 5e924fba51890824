/*
 * Builds the notification drop-down as a rounded frame of fixed width with a shadow. At the top is
 * a header with the title and "Mark all read", then a separator, then either the empty text or a
 * scrolling list of NotificationRow buttons. render runs at construction and on each changed
 * signal of the view model. It rebuilds every row from the current list, shows the matching part
 * and fixes the heights of the list and the panel. Clicks on a row and on the header button go
 * straight to the view model.
 */
#include "mac/ui/widgets/notification_panel.h"

#include "core/viewmodels/notification_bell_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/separator_line.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

NotificationPanel::NotificationPanel(NotificationBellViewModel &viewModel, QWidget *parent)
    : QFrame(parent)
    , m_viewModel(viewModel)
    , m_markAllRead(new QPushButton(QStringLiteral("Mark all read")))
    , m_empty(new QLabel(QStringLiteral("No notifications")))
    , m_scroll(new QScrollArea)
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
{
    setFixedWidth(kWidth);
    // Lets the area outside the rounded rectangle drawn in paintEvent stay see-through, with the
    // drop shadow around it.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(20);
    setGraphicsEffect(shadow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto *title = new QLabel(QStringLiteral("Notifications"));
    title->setFont(MacosTheme::of(nullptr).typography.headline);
    MacosTheme::followTextColor(title, &MacosThemeData::labelColor);
    header->addWidget(title);
    header->addStretch(1);
    m_markAllRead->setFlat(true);
    m_markAllRead->setCursor(Qt::PointingHandCursor);
    m_markAllRead->setFont(MacosTheme::of(nullptr).typography.body);
    MacosTheme::follow(m_markAllRead, [button = m_markAllRead](const MacosThemeData &theme) {
        // The style sheet takes the theme's primary colour as the text colour and removes the
        // button's background, border and padding.
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; }")
                .arg(theme.primaryColor.name()));
    });
    connect(m_markAllRead, &QPushButton::clicked, this, [this] { m_viewModel.markAllAsRead(); });
    header->addWidget(m_markAllRead);
    layout->addLayout(header);
    layout->addWidget(new SeparatorLine);

    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(24, 24, 24, 24);
    m_empty->setFont(MacosTheme::of(nullptr).typography.body);
    MacosTheme::followTextColor(m_empty, &MacosThemeData::secondaryLabelColor);
    layout->addWidget(m_empty);

    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the list paint no background, so the panel's rounded fill shows through
    // behind the rows.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    layout->addWidget(m_scroll);

    connect(&m_viewModel, &NotificationBellViewModel::changed, this, &NotificationPanel::render);
    render();
}

void NotificationPanel::render()
{
    m_markAllRead->setVisible(m_viewModel.showsMarkAllRead());
    const QList<KorvalenNotificationPtr> notifications = m_viewModel.panelNotifications();
    m_empty->setText(m_viewModel.emptyText());
    // The empty text and the scroll area swap places, so exactly one of them is visible.
    m_empty->setVisible(notifications.isEmpty());
    m_scroll->setVisible(!notifications.isEmpty());

    // The rows are few (at most twenty) and each shows one notification as it now stands.
    for (NotificationRow *row : std::as_const(m_rows))
        row->deleteLater();
    m_rows.clear();
    // takeAt removes only layout items: the widget items and the old trailing stretch. The row
    // widgets themselves were handled just above.
    while (QLayoutItem *item = m_listLayout->takeAt(0))
        delete item;
    for (const KorvalenNotificationPtr &notification : notifications) {
        auto *row = new NotificationRow(notification, m_viewModel.ageOf(*notification));
        connect(row, &QAbstractButton::clicked, this, [this, notification] { m_viewModel.tap(notification); });
        m_listLayout->addWidget(row);
        m_rows.append(row);
    }
    // The stretch keeps the rows at the top when the list area is taller than they are.
    m_listLayout->addStretch(1);

    // As tall as the rows, up to the panel's height; the list scrolls beyond it.
    int listHeight = 0;
    for (NotificationRow *row : std::as_const(m_rows))
        listHeight += row->heightForWidth(kWidth) > 0 ? row->heightForWidth(kWidth) : row->sizeHint().height();
    // The height of the panel layout's first item, the header row, plus one.
    const int headerHeight = layout()->itemAt(0)->sizeHint().height() + 1;
    const int bodyHeight = notifications.isEmpty() ? m_empty->sizeHint().height() : listHeight;
    // Example: three rows of 60 px under a 45-px header give a 180-px list and a 225-px panel. Ten
    // rows make 600 px, so the list is held at 355 px and scrolls inside a 400-px panel. With no
    // rows the list height is 0.
    m_scroll->setFixedHeight(std::min(listHeight, kMaxHeight - headerHeight));
    setFixedHeight(std::min(kMaxHeight, headerHeight + bodyHeight));
}

void NotificationPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MacosTheme::of(this).canvasColor);
    // Rounded corners of radius 8 in the canvas colour; with the translucent background, this is
    // the only fill the frame gets.
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void NotificationPanel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}
