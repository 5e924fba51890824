/*
 * Builds the shared toolbar row: sidebar toggle, fixed-width title, notification bell, a stretch,
 * then Open Repository. Both icons are painted in code with one half-transparent ink, white in
 * dark appearance and black otherwise. The theme callback refills the bar's background and redraws
 * the folder icon. The bell's view model is a child of the toolbar that the bell reads, so the
 * destructor deletes the bell first.
 */
#include "mac/ui/widgets/app_tool_bar.h"

#include "core/services/notification_service.h"
#include "core/services/sidebar_service.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/notification_bell_view_model.h"
#include "mac/app/service_locator.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/notification_bell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

constexpr int kIconSize = 20;

QColor iconInk(const MacosThemeData &theme)
{
    QColor ink = theme.brightness == Brightness::dark ? QColor(Qt::white) : QColor(Qt::black);
    ink.setAlphaF(0.5);
    return ink;
}

QIcon folderIcon(const QColor &ink)
{
    // A 40 by 40 pixmap at device pixel ratio 2 gives a 20 by 20 logical icon, drawn below in
    // 20-unit coordinates at double resolution.
    QPixmap pixmap(kIconSize * 2, kIconSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink, 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath folder;
    // The outline rises from y 5 to y 7 between x 8 and x 10 to form the tab. The line at y 9
    // marks the flap.
    folder.moveTo(2.5, 5);
    folder.lineTo(8, 5);
    folder.lineTo(10, 7);
    folder.lineTo(17.5, 7);
    folder.lineTo(17.5, 16);
    folder.lineTo(2.5, 16);
    folder.closeSubpath();
    painter.drawPath(folder);
    painter.drawLine(QPointF(2.5, 9), QPointF(17.5, 9));
    return QIcon(pixmap);
}

const Logger &toolbarLog()
{
    static const Logger log{"korvalen.toolbar"};
    return log;
}

} // namespace

SidebarToggleButton::SidebarToggleButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Toggle Sidebar"));
    setToolTip(QStringLiteral("Toggle Sidebar"));
}

QSize SidebarToggleButton::sizeHint() const
{
    // This is 36 by 28: the 20-pixel icon with 8 pixels of room on each side and 4 above and
    // below.
    return {kIconSize + 16, kIconSize + 8};
}

void SidebarToggleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = iconInk(MacosTheme::of(this));
    // The icon square is centred in the button. The frame is inset to 17 by 13 inside it, and the
    // divider falls at 36 percent, about 6.1 pixels into the frame.
    const QRectF icon((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    const QRectF frame = icon.adjusted(1.5, 3.5, -1.5, -3.5);
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 2.5, 2.5);
    const qreal divider = frame.left() + frame.width() * 0.36;
    painter.drawLine(QPointF(divider, frame.top()), QPointF(divider, frame.bottom()));
    painter.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap));
    // Three short strokes at 3, 5.5 and 8 pixels below the frame top fill the left pane, each kept
    // 2 pixels clear of the frame and the divider.
    for (int i = 0; i < 3; ++i) {
        const qreal y = frame.top() + 3 + i * 2.5;
        painter.drawLine(QPointF(frame.left() + 2, y), QPointF(divider - 2, y));
    }
}

AppToolBar::AppToolBar(SidebarService &sidebar, NotificationFeed &notifications, std::function<void()> onOpenRepository,
                       const std::optional<QString> &repositoryName, TapHandler onNotificationTapped, QWidget *parent)
    : QWidget(parent)
    , m_sidebarButton(new SidebarToggleButton)
    , m_title(new QLabel)
    , m_bellViewModel(new NotificationBellViewModel(notifications, std::move(onNotificationTapped), {}, this))
    , m_bell(new NotificationBell(*m_bellViewModel))
    , m_openRepository(new QToolButton)
{
    setObjectName(QStringLiteral("appToolBar"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    MacosTheme::follow(this, [this](const MacosThemeData &theme) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, theme.toolbarColor);
        setPalette(palette);
        m_openRepository->setIcon(folderIcon(iconInk(theme)));
    });
    MacosTheme::followTextColor(m_title, &MacosThemeData::labelColor);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 12, 0);
    layout->setSpacing(8);

    // The sidebar service is captured by reference and relies on the header's rule that services
    // outlive the toolbar. Failures of the stored toggle are logged, not shown.
    connect(m_sidebarButton, &QAbstractButton::clicked, this, [&sidebar] {
        startDetached(sidebar.toggleCollapsed(), QStringLiteral("Storing the sidebar state"), toolbarLog());
    });
    layout->addWidget(m_sidebarButton);

    QFont titleFont = MacosTheme::of(nullptr).typography.body;
    titleFont.setPointSizeF(16);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFixedWidth(kTitleWidth);
    // This runs after the font is set, because eliding measures the text with the label's own
    // font.
    setRepositoryName(repositoryName);
    layout->addWidget(m_title);

    layout->addWidget(m_bell);
    layout->addStretch(1);

    m_openRepository->setText(QStringLiteral("Open Repository"));
    m_openRepository->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_openRepository->setIconSize(QSize(kIconSize, kIconSize));
    m_openRepository->setAutoRaise(true);
    m_openRepository->setCursor(Qt::PointingHandCursor);
    // The callback is moved into the lambda, and an empty callback makes the click do nothing.
    connect(m_openRepository, &QToolButton::clicked, this, [callback = std::move(onOpenRepository)] {
        if (callback)
            callback();
    });
    layout->addWidget(m_openRepository);
}

void AppToolBar::setRepositoryName(const std::optional<QString> &repositoryName)
{
    const QString name = repositoryName.value_or(QString());
    // For example, a name wider than 200 pixels ends in an ellipsis, while the tooltip keeps it
    // whole. None gives empty text and an empty tooltip.
    m_title->setText(QFontMetrics(m_title->font()).elidedText(name, Qt::ElideRight, kTitleWidth));
    m_title->setToolTip(name);
}

// The view model has been a child since construction, but the bell becomes a child only when it is
// laid out. Without this explicit delete, the view model could be destroyed before the bell.
AppToolBar::~AppToolBar()
{
    // The bell reads its view model while it closes an open panel.
    delete m_bell;
}

// NotificationService is passed where the toolbar expects a NotificationFeed.
AppToolBar *buildAppToolBar(ServiceLocator &locator, std::function<void()> onOpenRepository,
                            const std::optional<QString> &repositoryName, AppToolBar::TapHandler onNotificationTapped)
{
    return new AppToolBar(locator.get<SidebarService>(), locator.get<NotificationService>(),
                          std::move(onOpenRepository), repositoryName, std::move(onNotificationTapped));
}
