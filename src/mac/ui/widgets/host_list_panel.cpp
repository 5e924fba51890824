/*
 * Builds a fixed-width side panel: a title row with a refresh button over a stacked body of five
 * pages. The pages are loading, sign-in, failed, empty and a scrolling list of tiles. Each show
 * method records m_state and switches to its page. onScrolled reads m_state, so next-page requests
 * come only from the list page. The owner supplies callbacks through setOnRefresh and setOnNearEnd
 * and passes rows to showRows.
 */
#include "mac/ui/widgets/host_list_panel.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/auth_warning_box.h"
#include "mac/ui/widgets/elided_text_label.h"
#include "mac/ui/widgets/macos_list_tile.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/separator_line.h"
#include "mac/ui/widgets/state_message.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

HostListPanel::HostListPanel(const QString &title, const QString &failedText, const QString &emptyText,
                             DiffIconShape emptyShape, QWidget *parent)
    : QWidget(parent)
{
    setFixedWidth(kWidth);
    const MacosTypography &type = MacosTheme::of(this).typography;
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The column holds a separator, the header row, a second separator and then the body;
    // setHeaderControl counts on this order.
    m_column->addWidget(new SeparatorLine);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 8, 8);
    auto *titleLabel = DialogParts::label(title, type.title3, &MacosThemeData::labelColor);
    titleLabel->setObjectName(QStringLiteral("panelTitle"));
    QFont bold = titleLabel->font();
    bold.setWeight(QFont::DemiBold);
    titleLabel->setFont(bold);
    header->addWidget(titleLabel, 1);
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setText(QStringLiteral("\u21BB"));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAutoRaise(true);
    header->addWidget(m_refresh);
    m_column->addLayout(header);
    m_column->addWidget(new SeparatorLine);

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    m_loading = StateMessage::progress();
    m_authPage = new QWidget;
    auto *authColumn = new QVBoxLayout(m_authPage);
    authColumn->addStretch(1);
    m_authBox = new AuthWarningBox;
    authColumn->addWidget(m_authBox, 0, Qt::AlignHCenter);
    authColumn->addStretch(1);
    m_failed = new StateMessage(DiffIconShape::exclamationCircle, &MacosThemeData::systemRed, failedText);
    m_empty = new StateMessage(emptyShape, &MacosThemeData::secondaryLabelColor, emptyText);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With horizontal scrolling off, the tiles are kept to the panel's width.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    m_rowsColumn = new QVBoxLayout(rows);
    m_rowsColumn->setContentsMargins(4, 4, 4, 4);
    m_rowsColumn->setSpacing(0);
    m_moreRow = new QWidget;
    auto *moreLayout = new QHBoxLayout(m_moreRow);
    m_moreCircle = new ProgressCircle(8);
    moreLayout->addWidget(m_moreCircle, 0, Qt::AlignHCenter);
    // The more row and the stretch stay after the tiles, which showRows inserts from index 0.
    m_rowsColumn->addWidget(m_moreRow);
    m_rowsColumn->addStretch(1);
    m_scroll->setWidget(rows);
    m_scroll->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);

    for (QWidget *page : {m_loading, m_authPage, static_cast<QWidget *>(m_failed), static_cast<QWidget *>(m_empty),
                          static_cast<QWidget *>(m_scroll)})
        m_stack->addWidget(page);
    m_column->addWidget(body, 1);

    // A click before setOnRefresh is called does nothing.
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_onRefresh)
            m_onRefresh();
    });
    // Every change of the scroll position goes through the near-end check.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &HostListPanel::onScrolled);
}

// Index 3 counts the first separator, the header row and the second separator, so the control goes
// in just before the body.
void HostListPanel::setHeaderControl(QWidget *control)
{
    // Under the title's line, above the list's.
    m_column->insertWidget(3, control);
}

void HostListPanel::setRefreshEnabled(bool enabled)
{
    m_refresh->setEnabled(enabled);
}

void HostListPanel::setOnRefresh(std::function<void()> onRefresh)
{
    m_onRefresh = std::move(onRefresh);
}

void HostListPanel::setOnNearEnd(std::function<void()> onNearEnd)
{
    m_onNearEnd = std::move(onNearEnd);
}

void HostListPanel::onScrolled()
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // The callback fires on every value change while the bar is within kNextPageDistance of its
    // maximum, so scrolling through that band can call it more than once.
    if (m_state == State::list && m_onNearEnd && bar->value() >= bar->maximum() - kNextPageDistance)
        m_onNearEnd();
}

void HostListPanel::showLoading()
{
    m_state = State::loading;
    m_stack->setCurrentWidget(m_loading);
}

void HostListPanel::showSignIn(const std::optional<QString> &message)
{
    m_state = State::signIn;
    // The auth box gets the optional message before its page is shown.
    m_authBox->setMessage(message);
    m_stack->setCurrentWidget(m_authPage);
}

void HostListPanel::showFailed()
{
    m_state = State::failed;
    m_stack->setCurrentWidget(m_failed);
}

void HostListPanel::showEmpty()
{
    m_state = State::empty;
    m_stack->setCurrentWidget(m_empty);
}

void HostListPanel::showRows(const QList<Row> &rows, bool hasMoreRow, bool loadingMore)
{
    m_state = State::list;
    QStringList keys;
    for (const Row &row : rows)
        keys.append(row.key);
    // Equal keys in the same order keep the existing tiles and with them the scroll position. Any
    // change in count, order or key rebuilds all the tiles.
    if (keys != m_keys) {
        // qDeleteAll deletes the tile widgets, which also takes them out of m_rowsColumn; clear
        // then drops the dangling pointers.
        qDeleteAll(m_tiles);
        m_tiles.clear();
        m_keys = keys;
        const MacosTypography &type = MacosTheme::of(this).typography;
        for (int i = 0; i < rows.size(); ++i) {
            const Row &row = rows.at(i);
            auto *title = new ElidedTextLabel(row.title, kTitleLines);
            title->setObjectName(QStringLiteral("rowTitle"));
            title->setFont(type.body);
            MacosTheme::followTextColor(title, &MacosThemeData::labelColor);
            auto *tile = new MacosListTile(title);
            // leading is a factory, called once for each rebuilt tile, so every tile gets its own
            // widget.
            if (row.leading)
                tile->setLeading(row.leading());
            // A row with an empty subtitle gets no subtitle label at all.
            if (!row.subtitle.isEmpty()) {
                auto *subtitle = new ElidedTextLabel(row.subtitle, 1);
                subtitle->setFont(type.callout);
                MacosTheme::followTextColor(subtitle, &MacosThemeData::secondaryLabelColor);
                tile->setSubtitle(subtitle);
            }
            m_rowsColumn->insertWidget(i, tile);
            m_tiles.append(tile);
        }
    }
    // Taps and selection follow the newest rows even when the widgets stay.
    for (int i = 0; i < rows.size(); ++i) {
        // The indexes line up because equal keys mean m_tiles holds one tile per row, in the same
        // order.
        m_tiles.at(i)->setSelected(rows.at(i).selected);
        m_tiles.at(i)->setOnTap(rows.at(i).onTap);
    }
    // The extra row has no height unless it shows the progress circle.
    m_moreRow->setVisible(hasMoreRow && loadingMore);
    // The list page is shown even when rows is empty; showEmpty is a separate call.
    m_stack->setCurrentWidget(m_scroll);
}
