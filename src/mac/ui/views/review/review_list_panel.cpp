/*
 * Builds the left column of the Reviews pane. A header row holds the title and two icon buttons.
 * Below it, a stacked layout shows one of four pages: a progress circle, an error state, an empty
 * state, or a scrolling list of tiles under a delete-failure banner. setContent stores the whole
 * Content and picks the page: loading first, then failed, then empty rows. It rebuilds the tiles
 * only when the rows differ from the stored ones. Button clicks, the banner's close and tile taps
 * are forwarded as the panel's own signals.
 */
#include "mac/ui/views/review/review_list_panel.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/views/review/error_banner.h"
#include "mac/ui/views/review/rating_stars.h"
#include "mac/ui/views/review/review_badge_view.h"
#include "mac/ui/views/review/review_card_frame.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/elided_text_label.h"
#include "mac/ui/widgets/empty_state_page.h"
#include "mac/ui/widgets/macos_list_tile.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/separator_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Passed to both EmptyStatePage constructors, so the error and empty pages are built with the same
// measures.
constexpr int kStateIcon = 48;
constexpr int kStateGap = 8;
// kListStars goes to each row's RatingStars. kTitleLines caps the title label at two lines, while
// the subtitle is capped at one.
constexpr int kListStars = 12;
constexpr int kTitleLines = 2;

// Makes a flat 16x16 icon button. The icon is painted in the callback given to MacosTheme::follow,
// from the theme's label colour and the button's device pixel ratio, rather than set once here.
QToolButton *iconButton(DiffIconShape shape, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    // The button shows no text, so the tooltip also serves as its accessible name.
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(16, 16));
    MacosTheme::follow(button, [button, shape](const MacosThemeData &theme) {
        button->setIcon(QIcon(DiffIcon::pixmap(shape, 16, theme.labelColor, button->devicePixelRatioF())));
    });
    return button;
}

} // namespace

ReviewListPanel::ReviewListPanel(QWidget *parent) : QWidget(parent)
{
    // The panel never grows or shrinks horizontally; kWidth is 256.
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 8, 8);
    QFont titleFont = MacosTheme::of(this).typography.headline;
    // Stretch factor 1 lets the title take the spare width, which pushes the two buttons to the
    // right edge.
    header->addWidget(DialogParts::label(QStringLiteral("Reviews"), titleFont), 1);
    m_create = iconButton(DiffIconShape::plus, QStringLiteral("Create Review"));
    m_refresh = iconButton(DiffIconShape::arrowsCircular, QStringLiteral("Refresh"));
    header->addWidget(m_create);
    header->addWidget(m_refresh);
    column->addLayout(header);
    column->addWidget(new SeparatorLine);

    // Pages are chosen later by widget, not by index, so the order they are added in only decides
    // what shows before the first setContent.
    m_stack = new QStackedLayout;
    m_loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new ProgressCircle(8), 0, Qt::AlignCenter);
    m_error = new EmptyStatePage(DiffIconShape::exclamationCircle, kStateIcon, kStateGap,
                                 QStringLiteral("Failed to load reviews"));
    m_empty = new EmptyStatePage(DiffIconShape::star, kStateIcon, kStateGap, QStringLiteral("No reviews found"));
    m_listPage = new QWidget;
    auto *listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // Hidden and shown only by setContent. Its close button just emits deleteBannerClosed, so the
    // banner stays until the owner sends Content with deleteFailed false.
    m_deleteBanner = new ErrorBanner(QStringLiteral("Failed to delete review."), QString());
    auto *bannerBox = new QVBoxLayout;
    bannerBox->setContentsMargins(8, 8, 8, 0);
    bannerBox->addWidget(m_deleteBanner);
    listLayout->addLayout(bannerBox);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    // Neither the rows widget nor the viewport fills its background, so the panel's own background
    // shows behind the tiles.
    m_rows->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(6, 6, 6, 6);
    m_rowsLayout->setSpacing(2);
    // Tiles are inserted from index 0 onwards, ahead of this stretch, so the stretch stays last
    // and keeps short lists packed at the top.
    m_rowsLayout->addStretch();
    m_scroll->setWidget(m_rows);
    listLayout->addWidget(m_scroll, 1);
    for (QWidget *page : {m_loading, static_cast<QWidget *>(m_error), static_cast<QWidget *>(m_empty), m_listPage})
        m_stack->addWidget(page);
    column->addLayout(m_stack, 1);

    connect(m_create, &QToolButton::clicked, this, &ReviewListPanel::createRequested);
    connect(m_refresh, &QToolButton::clicked, this, &ReviewListPanel::refreshRequested);
    connect(m_deleteBanner, &ErrorBanner::closeRequested, this, &ReviewListPanel::deleteBannerClosed);
    // With default Content the rows equal the stored empty rows, so setContent sees no change and
    // skips rebuildRows. The explicit call on the next line therefore still runs the first
    // rebuild.
    setContent({});
    rebuildRows();
}

QWidget *ReviewListPanel::currentPage() const
{
    return m_stack->currentWidget();
}

// Layout items without a widget, such as the stretch, are skipped, so only tiles are returned, in
// layout order.
QList<QWidget *> ReviewListPanel::rowWidgets() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (QWidget *widget = m_rowsLayout->itemAt(i)->widget())
            rows.append(widget);
    return rows;
}

void ReviewListPanel::setContent(Content content)
{
    // Compared before the move, because content is moved from afterwards. Row equality includes
    // selected, so moving the selection to another row counts as a change and rebuilds every tile.
    const bool rowsChanged = content.rows != m_content.rows;
    m_content = std::move(content);
    // Refresh cannot be pressed again while a load is running.
    m_refresh->setEnabled(!m_content.loading);
    // Precedence is loading, then failed, then empty. With loading and failed both true, the
    // progress circle shows.
    if (m_content.loading)
        m_stack->setCurrentWidget(m_loading);
    else if (m_content.failed)
        m_stack->setCurrentWidget(m_error);
    else if (m_content.rows.isEmpty())
        m_stack->setCurrentWidget(m_empty);
    else
        m_stack->setCurrentWidget(m_listPage);
    // The banner sits inside the list page, so it is seen only while the list page is current,
    // even when deleteFailed is set.
    m_deleteBanner->setVisible(m_content.deleteFailed);
    if (rowsChanged)
        rebuildRows();
}

void ReviewListPanel::rebuildRows()
{
    // Drops the previous tiles before new ones are built from m_content.rows.
    ReviewCardFrame::clearLayout(m_rowsLayout, 1);
    const MacosThemeData &theme = MacosTheme::of(this);
    int index = 0;
    for (const Row &row : std::as_const(m_content.rows)) {
        auto *title = new ElidedTextLabel(row.title, kTitleLines);
        title->setObjectName(QStringLiteral("reviewTitle"));
        title->setFont(theme.typography.body);
        MacosTheme::followTextColor(title, &MacosThemeData::labelColor);
        auto *tile = new MacosListTile(title);
        auto *subtitle = new ElidedTextLabel(row.subtitle, 1);
        subtitle->setFont(theme.typography.subheadline);
        MacosTheme::followTextColor(subtitle, &MacosThemeData::secondaryLabelColor);
        tile->setSubtitle(subtitle);
        auto *trailing = new QWidget;
        auto *trailingLayout = new QVBoxLayout(trailing);
        trailingLayout->setContentsMargins(0, 0, 0, 0);
        trailingLayout->setSpacing(4);
        // Every row gets a state badge. The stars are added under it only when the row has a
        // rating.
        trailingLayout->addWidget(new ReviewBadgeView(row.state, ReviewBadgeView::Size::large), 0, Qt::AlignRight);
        if (row.rating)
            trailingLayout->addWidget(new RatingStars(*row.rating, kListStars), 0, Qt::AlignRight);
        tile->setTrailing(trailing);
        tile->setSelected(row.selected);
        // The id is copied into the tap handler by value, so a tap emits the id the tile was built
        // with, whatever the rows hold later.
        const QString id = row.id;
        tile->setOnTap([this, id] { Q_EMIT rowTapped(id); });
        tile->setObjectName(QStringLiteral("reviewRow"));
        m_rowsLayout->insertWidget(index++, tile);
    }
}
