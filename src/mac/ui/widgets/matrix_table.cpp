/*
 * Builds the matrix widget as a stacked layout holding a loading page, an empty page and the grid
 * of files by commits; updatePage picks one from the loading flag and the model's counts. The
 * model holds the columns, files, selection and the trailing-column flag, and the grid, its
 * headers and the cell delegate all read it through this owner. Model resets and column changes
 * drop the header text caches, size the trailing section, cap the grid's width and move the
 * trailing header widget. Taps and arrow keys both end in the cell-tap callback, which is given
 * copies because it may change the matrix.
 */
#include "mac/ui/widgets/matrix_table.h"

#include "core/utils/screen_callback.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/matrix_cell_delegate.h"
#include "mac/ui/widgets/matrix_grid_view.h"
#include "mac/ui/widgets/matrix_header_view.h"
#include "mac/ui/widgets/painted_view.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString &noDataText()
{
    static const QString text = QStringLiteral("No commits or files found");
    return text;
}

QFont headerFont(const MacosThemeData &theme)
{
    // The corner's File label uses the body face at the header pixel size, in demi-bold.
    QFont font = theme.typography.body;
    font.setPixelSize(MatrixTable::kHeaderFontSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

void drawCellText(QPainter *painter, const QRect &cell, const QString &text, const QFont &font, const QColor &color)
{
    const QRect room = cell.adjusted(MatrixTable::kCellPadding, 0, -MatrixTable::kCellPadding, 0);
    painter->setFont(font);
    painter->setPen(color);
    // The text is elided at the right to fit the cell minus padding on both sides.
    const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, room.width());
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace

MatrixTable::MatrixTable(QWidget *parent) : QWidget(parent), m_model(new MatrixTableModel(this))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loadingPage = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(new ProgressCircle, 0, Qt::AlignCenter);
    // Pages are chosen by widget in updatePage, so the order they are added in does not matter.
    m_stack->addWidget(m_loadingPage);

    m_emptyPage = new QWidget;
    auto *emptyLayout = new QVBoxLayout(m_emptyPage);
    m_emptyLabel = new QLabel(noDataText());
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyLabel, 0, Qt::AlignCenter);
    MacosTheme::follow(m_emptyLabel, [label = m_emptyLabel](const MacosThemeData &theme) {
        label->setFont(theme.typography.body);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.secondaryLabelColor);
        label->setPalette(palette);
    });
    m_stack->addWidget(m_emptyPage);

    m_grid = new GridView(this);
    m_delegate = new CellDelegate(this);
    m_grid->setItemDelegate(m_delegate);
    m_grid->setModel(m_model);
    m_stack->addWidget(m_grid);

    // An empty name matches any object, so this takes the first direct button child of the table
    // view, the corner button. Its paint events are then taken over in eventFilter.
    m_corner = m_grid->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner)
        m_corner->installEventFilter(this);
    // Header viewports are filtered so that a press there focuses the grid and a wheel there
    // scrolls the cells.
    m_grid->horizontalHeader()->viewport()->installEventFilter(this);
    m_grid->verticalHeader()->viewport()->installEventFilter(this);

    auto forgetTexts = [this] {
        static_cast<HeaderView *>(m_grid->horizontalHeader())->forgetTexts();
        static_cast<HeaderView *>(m_grid->verticalHeader())->forgetTexts();
    };
    // The same reset of both header caches runs on appearance changes, resets and column changes,
    // since labels and fonts can change with each.
    MacosTheme::follow(this, [forgetTexts](const MacosThemeData &) { forgetTexts(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, forgetTexts);
    connect(m_model, &QAbstractItemModel::columnsInserted, this, forgetTexts);
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, forgetTexts);
    // A reset can change everything, so it also chooses the page. Inserted columns only need sizes
    // and width. Removed columns only need the width.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applySectionSizes();
        updateGridWidth();
        updatePage();
    });
    connect(m_model, &QAbstractItemModel::columnsInserted, this, [this] {
        applySectionSizes();
        updateGridWidth();
    });
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, [this] { updateGridWidth(); });
    // The trailing header widget is a child of the header viewport, not a section, so it is moved
    // by hand whenever scrolling or section geometry shifts.
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeTrailingHeader(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { placeTrailingHeader(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeTrailingHeader(); });

    // Sets the width cap and page for the empty model before any data arrives.
    updateGridWidth();
    updatePage();
}

MatrixTable::~MatrixTable() = default;

QTableView *MatrixTable::grid() const
{
    return m_grid;
}

QWidget *MatrixTable::currentPage() const
{
    return m_stack->currentWidget();
}

void MatrixTable::setMatrix(QList<MatrixColumn> columns, QStringList files, GetFile getFile)
{
    m_model->setMatrix(std::move(columns), std::move(files), std::move(getFile));
    updatePage();
    // The whole viewport is repainted, since any cell may have changed.
    m_grid->viewport()->update();
}

void MatrixTable::setSelectedCell(std::optional<MatrixCell> cell)
{
    if (cell == m_model->selectedCell())
        return;
    // Only the cells that leave or join the selection are painted again.
    const QRegion before = selectionRegion();
    m_model->setSelectedCell(std::move(cell));
    m_grid->viewport()->update(before + selectionRegion());
}

QRegion MatrixTable::selectionRegion() const
{
    QRegion region;
    const QRect view = m_grid->viewport()->rect();
    const int firstRow = m_grid->rowAt(view.top());
    const int firstColumn = m_grid->columnAt(view.left());
    // A negative first index means the view's top-left lies outside every cell, so nothing
    // selected can be in view.
    if (firstRow < 0 || firstColumn < 0)
        return region;
    // A negative last index means the view reaches past the cells; the ranges are then clamped to
    // the last file and last commit. For example, selected row 2 and column 4, with rows 0 to 9
    // and columns 3 to 7 in view, gives one cell rectangle.
    const int lastRow = m_grid->rowAt(view.bottom()) < 0 ? m_model->fileCount() - 1 : m_grid->rowAt(view.bottom());
    const int lastColumn =
        m_grid->columnAt(view.right()) < 0 ? m_model->commitCount() - 1 : m_grid->columnAt(view.right());
    for (int row : m_model->selectedRows()) {
        if (row < firstRow || row > lastRow)
            continue;
        for (int column : m_model->selectedColumns()) {
            if (column >= firstColumn && column <= lastColumn)
                region += m_grid->visualRect(m_model->index(row, column));
        }
    }
    return region;
}

void MatrixTable::setOnCellTap(OnCellTap onCellTap)
{
    m_onCellTap = std::move(onCellTap);
}

void MatrixTable::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    updatePage();
}

void MatrixTable::setCellBuilder(CellBuilder cellBuilder)
{
    // Cell content may now come from a different builder, so every cell is painted again.
    m_cellBuilder = std::move(cellBuilder);
    m_grid->viewport()->update();
}

void MatrixTable::setTrailingHeader(QWidget *header)
{
    if (header == m_trailingHeader)
        return;
    if (m_trailingHeader) {
        // The old widget is hidden at once but deleted later, so it is not destroyed while it may
        // still be handling an event.
        m_trailingHeader->hide();
        m_trailingHeader->deleteLater();
    }
    m_trailingHeader = header;
    if (header) {
        // Parented to the header viewport, it scrolls with the labels. The filter sees its presses
        // and layout requests.
        header->setParent(m_grid->horizontalHeader()->viewport());
        header->installEventFilter(this);
    }
    // The model's trailing column follows the widget, and the widget is placed before it is shown.
    m_model->setHasTrailingColumn(header != nullptr);
    placeTrailingHeader();
    if (header)
        header->show();
}

void MatrixTable::updatePage()
{
    QWidget *page = m_grid;
    // Loading wins over empty; the grid is shown only when there is at least one commit and one
    // file.
    if (m_loading)
        page = m_loadingPage;
    else if (m_model->commitCount() == 0 || m_model->fileCount() == 0)
        page = m_emptyPage;
    m_stack->setCurrentWidget(page);
}

int MatrixTable::gridWidth(int columnCount, bool hasTrailing, std::optional<int> available)
{
    const int trailing = hasTrailing ? kTrailingColumnWidth : 0;
    // Without an available width, used for the size hint, the commit columns counted are capped at
    // kUnboundedColumns. Otherwise the full content width is used, capped by the space available.
    if (!available)
        return kFileColumnWidth + kCommitColumnWidth * qMin(columnCount, kUnboundedColumns) + trailing;
    return qMin(kFileColumnWidth + kCommitColumnWidth * columnCount + trailing, *available);
}

void MatrixTable::updateGridWidth()
{
    // Never wider than its content; the vertical scroll bar sits beside the cells.
    const int bar = m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid->verticalScrollBar());
    // Passing QWIDGETSIZE_MAX as the limit makes this the full content width. The always-on
    // vertical bar's width is added beside it.
    m_grid->setMaximumWidth(gridWidth(m_model->commitCount(), m_model->hasTrailingColumn(), QWIDGETSIZE_MAX) + bar);
    updateGeometry();
}

QSize MatrixTable::sizeHint() const
{
    const int bar = m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid->verticalScrollBar());
    const int width = gridWidth(m_model->commitCount(), m_model->hasTrailingColumn(), std::nullopt) + bar;
    // The hint shows the header row plus between 3 and 12 file rows, and adds room for the
    // horizontal bar. For example, 20 files give 13 × kRowHeight + bar, and 1 file gives 4 ×
    // kRowHeight + bar.
    const int rows = qMin(m_model->fileCount(), 12);
    return {width, kRowHeight * (1 + qMax(rows, 3)) + bar};
}

void MatrixTable::applySectionSizes()
{
    if (m_model->hasTrailingColumn())
        m_grid->horizontalHeader()->resizeSection(m_model->commitCount(), kTrailingColumnWidth);
    placeTrailingHeader();
}

void MatrixTable::placeTrailingHeader()
{
    if (!m_trailingHeader || !m_model->hasTrailingColumn())
        return;
    const QHeaderView *header = m_grid->horizontalHeader();
    const int column = m_model->commitCount();
    const QRect cell(header->sectionViewportPosition(column), 0, kTrailingColumnWidth, kRowHeight);
    // The widget's own size hint is cut down to the section, kept at least 1 × 1, and centred in
    // it.
    const QSize size = m_trailingHeader->sizeHint().boundedTo(cell.size()).expandedTo(QSize(1, 1));
    QRect placed(QPoint(), size);
    placed.moveCenter(cell.center());
    m_trailingHeader->setGeometry(placed);
}

DiffIconStyle MatrixTable::statusIcon(const QString &status)
{
    // Statuses are matched exactly and case-sensitively; anything else is drawn as a gray
    // document.
    if (status == QLatin1String("added"))
        return {DiffIconShape::plusCircle, &MacosThemeData::systemGreen};
    if (status == QLatin1String("modified"))
        return {DiffIconShape::pencil, &MacosThemeData::systemOrange};
    if (status == QLatin1String("removed"))
        return {DiffIconShape::trash, &MacosThemeData::systemRed};
    if (status == QLatin1String("renamed"))
        return {DiffIconShape::arrowRight, &MacosThemeData::systemBlue};
    return {DiffIconShape::document, &MacosThemeData::systemGray};
}

void MatrixTable::paintStatusIcon(QPainter *painter, const QRect &cell, const QString &status,
                                  const MacosThemeData &theme, qreal devicePixelRatio)
{
    const DiffIconStyle icon = statusIcon(status);
    // The colour is a pointer to a theme member, so the same style picks the right colour under
    // the current appearance.
    const QPixmap pixmap = DiffIcon::pixmap(icon.shape, kStatusIconSize, theme.*icon.color, devicePixelRatio);
    // The icon is centred in the cell; an odd leftover pixel goes below or to the right.
    const QPoint at(cell.x() + (cell.width() - kStatusIconSize) / 2, cell.y() + (cell.height() - kStatusIconSize) / 2);
    painter->drawPixmap(at, pixmap);
}

void MatrixTable::tapCell(int row, int column)
{
    const CommitFile *file = m_model->fileAt(row, column);
    // Cells without a file, and taps with no callback set, do nothing.
    if (!file || !m_onCellTap)
        return;
    // The callback may change the matrix under the pointer.
    const QString commitSha = m_model->columns().at(column).commitSha;
    const CommitFile copy = *file;
    const OnCellTap onCellTap = m_onCellTap;
    callScreen("The matrix's cell tap", onCellTap, commitSha, copy);
}

bool MatrixTable::handleKeyEvent(QKeyEvent *event)
{
    // Any key but a plain arrow returns false, which lets the grid pass the event on.
    if (event->type() != QEvent::KeyPress) // repeats are presses too
        return false;
    int columnStep = 0;
    int rowStep = 0;
    switch (event->key()) {
    case Qt::Key_Right:
        columnStep = 1;
        break;
    case Qt::Key_Left:
        columnStep = -1;
        break;
    case Qt::Key_Down:
        rowStep = 1;
        break;
    case Qt::Key_Up:
        rowStep = -1;
        break;
    default:
        return false;
    }
    // selectedPosition gives column then row. Without a selection the arrows are left unhandled.
    const std::optional<std::pair<int, int>> start = m_model->selectedPosition();
    if (!m_model->selectedCell() || !start)
        return false;

    // The walk skips empty cells in the arrow's direction until it finds a file or leaves the
    // commit columns. For example, from column 2 row 1, Right with columns 3 and 4 empty goes to
    // column 5. The trailing column is never reached.
    int column = start->first + columnStep;
    int row = start->second + rowStep;
    while (column >= 0 && row >= 0 && column < m_model->commitCount() && row < m_model->fileCount()) {
        if (const CommitFile *file = m_model->fileAt(row, column)) {
            const QString commitSha = m_model->columns().at(column).commitSha;
            const CommitFile copy = *file;
            // The callback may delete the table, so scrolling happens only if it survives.
            QPointer<MatrixTable> alive(this);
            if (m_onCellTap) {
                const OnCellTap onCellTap = m_onCellTap;
                callScreen("The matrix's cell tap", onCellTap, commitSha, copy);
            }
            if (alive)
                ensureCellVisible(column, row);
            return true;
        }
        column += columnStep;
        row += rowStep;
    }
    // An arrow at the edge is still ours.
    return true;
}

void MatrixTable::ensureCellVisible(int column, int row)
{
    // Content offsets come straight from the fixed sizes: row 4 starts at 4 × kRowHeight and
    // column 3 at 3 × kCommitColumnWidth.
    revealSpan(m_grid->verticalScrollBar(), row * kRowHeight, kRowHeight, m_grid->viewport()->height());
    revealSpan(m_grid->horizontalScrollBar(), column * kCommitColumnWidth, kCommitColumnWidth,
               m_grid->viewport()->width());
}

bool MatrixTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        paintCorner(m_corner);
        // Returning true keeps the button from painting over the corner.
        return true;
    }
    const bool onHeader = watched == m_grid->horizontalHeader()->viewport()
        || watched == m_grid->verticalHeader()->viewport() || watched == m_corner;
    if (onHeader || watched == m_trailingHeader) {
        // A pointer going down anywhere in the grid gives it the keyboard.
        if (event->type() == QEvent::MouseButtonPress)
            m_grid->setFocus(Qt::MouseFocusReason);
        // Only the header viewports and the corner forward wheels; the trailing header widget
        // keeps its own.
        if (onHeader && event->type() == QEvent::Wheel) {
            m_grid->forwardWheel(static_cast<QWheelEvent *>(event));
            return true;
        }
    }
    // A layout request means the widget's size hint may have changed, so it is centred again.
    if (watched == m_trailingHeader && event->type() == QEvent::LayoutRequest)
        placeTrailingHeader();
    return QWidget::eventFilter(watched, event);
}

void MatrixTable::paintCorner(QWidget *corner)
{
    QPainter painter(corner);
    const MacosThemeData &theme = MacosTheme::of(this);
    painter.fillRect(corner->rect(), theme.canvasColor);
    const QRect cell(0, 0, kFileColumnWidth, kRowHeight);
    drawCellText(&painter, cell, QStringLiteral("File"), headerFont(theme), theme.labelColor);
    // The corner is the top-left cell, so it draws all four edges, matching the top and left edges
    // the headers draw on their sides.
    drawEdges(&painter, cell, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, theme.separatorColor,
              hairline(kGridLine, corner->devicePixelRatioF()));
}
