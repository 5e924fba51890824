#include "mac/ui/widgets/matrix_table.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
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

constexpr int kHatchSpacing = 12;
constexpr qreal kHatchStroke = 0.2;
constexpr qreal kHatchOpacity = 0.3;
constexpr qreal kGridLine = 0.5;
constexpr qreal kSelectionBorder = 1.5;
constexpr qreal kSelectionOpacity = 0.1;
constexpr int kHeaderFontSize = 13;

const QString &noDataText()
{
    static const QString text = QStringLiteral("No commits or files found");
    return text;
}

// Lines as thin as asked where the screen has the pixels for it, never thinner than one of them.
qreal hairline(qreal width, qreal devicePixelRatio)
{
    return qMax(width, 1.0 / devicePixelRatio);
}

QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QFont monospaceHeaderFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("SF Mono"), QStringLiteral("Menlo"), QStringLiteral("Monaco"),
                      QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(kHeaderFontSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont headerFont(const MacosThemeData &theme)
{
    QFont font = theme.typography.body;
    font.setPixelSize(kHeaderFontSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

void drawCellText(QPainter *painter, const QRect &cell, const QString &text, const QFont &font, const QColor &color)
{
    const QRect room = cell.adjusted(MatrixTable::kCellPadding, 0, -MatrixTable::kCellPadding, 0);
    painter->setFont(font);
    painter->setPen(color);
    const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, room.width());
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// The edges of a cell named by `edges`, drawn inside it.
void drawEdges(QPainter *painter, const QRectF &cell, Qt::Edges edges, const QColor &color, qreal width)
{
    if (edges & Qt::LeftEdge)
        painter->fillRect(QRectF(cell.left(), cell.top(), width, cell.height()), color);
    if (edges & Qt::RightEdge)
        painter->fillRect(QRectF(cell.right() - width, cell.top(), width, cell.height()), color);
    if (edges & Qt::TopEdge)
        painter->fillRect(QRectF(cell.left(), cell.top(), cell.width(), width), color);
    if (edges & Qt::BottomEdge)
        painter->fillRect(QRectF(cell.left(), cell.bottom() - width, cell.width(), width), color);
}

// The diagonal hatch of a cell without a file, made once per colour and cell size and then
// only copied.
class CrosshatchPainter {
public:
    void paint(QPainter *painter, const QRect &cell, const QColor &color)
    {
        const qreal ratio = painter->device()->devicePixelRatioF();
        if (m_tile.isNull() || color != m_color || cell.size() != m_size || ratio != m_ratio)
            makeTile(cell.size(), color, ratio);
        painter->drawPixmap(cell.topLeft(), m_tile);
    }

private:
    void makeTile(QSize size, const QColor &color, qreal ratio)
    {
        m_color = color;
        m_size = size;
        m_ratio = ratio;
        m_tile = QPixmap(qCeil(size.width() * ratio), qCeil(size.height() * ratio));
        m_tile.setDevicePixelRatio(ratio);
        m_tile.fill(Qt::transparent);
        QPainter painter(&m_tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRect(QPoint(), size));
        painter.setPen(QPen(withOpacity(color, kHatchOpacity), hairline(kHatchStroke, ratio)));
        const int w = size.width();
        const int h = size.height();
        for (int x = 0; x < w + h; x += kHatchSpacing)
            painter.drawLine(QPointF(x, 0), QPointF(x - h, h));
    }

    QPixmap m_tile;
    QColor m_color;
    QSize m_size;
    qreal m_ratio = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------

class MatrixTable::CellDelegate : public QAbstractItemDelegate {
public:
    explicit CellDelegate(MatrixTable *owner) : QAbstractItemDelegate(owner), m_owner(owner) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const MatrixTableModel &model = *m_owner->m_model;
        const int row = index.row();
        const int column = index.column();
        if (model.isTrailingColumn(column))
            return;
        const MacosThemeData &theme = MacosTheme::of(option.widget);
        const CommitFile *file = model.fileAt(row, column);
        if (!file) {
            m_hatch.paint(painter, option.rect, theme.separatorColor);
            return;
        }
        if (model.isSelected(row, column, file))
            painter->fillRect(option.rect, withOpacity(theme.systemBlue, kSelectionOpacity));
        if (m_owner->m_cellBuilder) {
            // The builder may destroy what the file points to; it gets its own copy.
            const CommitFile copy = *file;
            painter->save();
            painter->setClipRect(option.rect);
            m_owner->m_cellBuilder(painter, option.rect, model.columns().at(column).commitSha, copy);
            painter->restore();
        } else {
            paintStatusIcon(painter, option.rect, file->status, theme, painter->device()->devicePixelRatioF());
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {m_owner->m_model->isTrailingColumn(index.column()) ? kTrailingColumnWidth : kCommitColumnWidth,
                kRowHeight};
    }

private:
    MatrixTable *m_owner;
    mutable CrosshatchPainter m_hatch;
};

// ---------------------------------------------------------------------------------------------

class MatrixTable::HeaderView : public QHeaderView {
public:
    HeaderView(Qt::Orientation orientation, MatrixTable *owner) : QHeaderView(orientation), m_owner(owner)
    {
        setSectionsClickable(false);
        setSectionsMovable(false);
        setHighlightSections(false);
        setStretchLastSection(false);
        setMinimumSectionSize(0);
        setDefaultSectionSize(orientation == Qt::Horizontal ? kCommitColumnWidth : kRowHeight);
        setSectionResizeMode(QHeaderView::Fixed);
        setFocusPolicy(Qt::NoFocus);
        if (orientation == Qt::Horizontal)
            setFixedHeight(kRowHeight);
        else
            setFixedWidth(kFileColumnWidth);
        viewport()->setBackgroundRole(QPalette::Window);
    }

    // Fixed sizes: nothing to measure.
    QSize sizeHint() const override
    {
        return orientation() == Qt::Horizontal ? QSize(length(), kRowHeight) : QSize(kFileColumnWidth, length());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (count() == 0)
            return;
        QPainter painter(viewport());
        const MacosThemeData &theme = MacosTheme::of(this);
        const qreal line = hairline(kGridLine, devicePixelRatioF());
        const bool horizontal = orientation() == Qt::Horizontal;
        const QRect dirty = event->rect();
        const int from = horizontal ? dirty.left() : dirty.top();
        const int to = horizontal ? dirty.right() : dirty.bottom();
        int first = logicalIndexAt(from);
        int last = logicalIndexAt(to);
        if (first < 0)
            first = 0;
        if (last < 0)
            last = count() - 1;
        const QFont font = horizontal ? monospaceHeaderFont() : theme.typography.callout;
        const MatrixTableModel &model = *m_owner->m_model;
        for (int section = first; section <= last; ++section) {
            const int position = sectionViewportPosition(section);
            const int size = sectionSize(section);
            if (horizontal) {
                const QRect cell(position, 0, size, kRowHeight);
                if (section < model.commitCount())
                    drawCellText(&painter, cell, model.columns().at(section).label, font, theme.labelColor);
                drawEdges(&painter, cell, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, theme.separatorColor, line);
            } else {
                const QRect cell(0, position, kFileColumnWidth, size);
                drawCellText(&painter, cell, MatrixTableModel::fileName(model.files().at(section)), font,
                             theme.labelColor);
                drawEdges(&painter, cell, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge, theme.separatorColor, line);
            }
        }
    }

private:
    MatrixTable *m_owner;
};

// ---------------------------------------------------------------------------------------------

class MatrixTable::GridView : public QTableView {
public:
    explicit GridView(MatrixTable *owner) : QTableView(owner), m_owner(owner)
    {
        setVerticalHeader(new HeaderView(Qt::Vertical, owner));
        setHorizontalHeader(new HeaderView(Qt::Horizontal, owner));
        setShowGrid(false);
        setWordWrap(false);
        setCornerButtonEnabled(false);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setTabKeyNavigation(false);
        setAutoScroll(false);
        setDragEnabled(false);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        viewport()->setBackgroundRole(QPalette::Window);
    }

    // A wheel over the file column or the header row scrolls the cells, and so both.
    void forwardWheel(QWheelEvent *event) { wheelEvent(event); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_owner->handleKeyEvent(event))
            event->accept();
        else
            event->ignore();
    }

    void keyReleaseEvent(QKeyEvent *event) override { event->ignore(); }

    // Only our own clicks: no current item, no selection by dragging.
    void mousePressEvent(QMouseEvent *event) override
    {
        setFocus(Qt::MouseFocusReason);
        m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                      : QPersistentModelIndex();
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QModelIndex at = indexAt(event->position().toPoint());
        const bool tapped = event->button() == Qt::LeftButton && m_pressed.isValid() && at == m_pressed;
        m_pressed = QPersistentModelIndex();
        event->accept();
        if (tapped)
            m_owner->tapCell(at.row(), at.column());
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void keyboardSearch(const QString &) override {}

    void showEvent(QShowEvent *event) override
    {
        QTableView::showEvent(event);
        if (!event->spontaneous())
            setFocus(Qt::OtherFocusReason);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        paintLinesAndSelection();
    }

private:
    // One pass of lines over the cells in view, and the border of the selected cell above them.
    void paintLinesAndSelection()
    {
        const MatrixTableModel &model = *m_owner->m_model;
        const int rows = model.rowCount();
        const int columns = model.columnCount();
        if (rows == 0 || columns == 0)
            return;
        const QRect area = viewport()->rect();
        const int firstRow = rowAt(area.top());
        const int firstColumn = columnAt(area.left());
        if (firstRow < 0 || firstColumn < 0)
            return;
        int lastRow = rowAt(area.bottom());
        int lastColumn = columnAt(area.right());
        if (lastRow < 0)
            lastRow = rows - 1;
        if (lastColumn < 0)
            lastColumn = columns - 1;

        QPainter painter(viewport());
        const MacosThemeData &theme = MacosTheme::of(this);
        const qreal line = hairline(kGridLine, devicePixelRatioF());
        const qreal bottom = rowViewportPosition(lastRow) + rowHeight(lastRow);
        const qreal right = columnViewportPosition(lastColumn) + columnWidth(lastColumn);
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const qreal x = columnViewportPosition(column) + columnWidth(column);
            painter.fillRect(QRectF(x - line, 0, line, bottom), theme.separatorColor);
        }
        for (int row = firstRow; row <= lastRow; ++row) {
            const qreal y = rowViewportPosition(row) + rowHeight(row);
            painter.fillRect(QRectF(0, y - line, right, line), theme.separatorColor);
        }

        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(theme.systemBlue, kSelectionBorder);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal inset = kSelectionBorder / 2;
        for (int row : model.selectedRows()) {
            if (row < firstRow || row > lastRow)
                continue;
            for (int column : model.selectedColumns()) {
                if (column < firstColumn || column > lastColumn || !model.fileAt(row, column))
                    continue;
                const QRectF cell(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column),
                                  rowHeight(row));
                painter.drawRect(cell.adjusted(inset, inset, -inset, -inset));
            }
        }
    }

    MatrixTable *m_owner;
    QPersistentModelIndex m_pressed;
};

// ---------------------------------------------------------------------------------------------

MatrixTable::MatrixTable(QWidget *parent) : QWidget(parent), m_model(new MatrixTableModel(this))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_loadingPage = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(new ProgressCircle, 0, Qt::AlignCenter);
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

    m_corner = m_grid->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner)
        m_corner->installEventFilter(this);
    m_grid->horizontalHeader()->viewport()->installEventFilter(this);
    m_grid->verticalHeader()->viewport()->installEventFilter(this);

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
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeTrailingHeader(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { placeTrailingHeader(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeTrailingHeader(); });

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
    m_grid->viewport()->update();
}

void MatrixTable::setSelectedCell(std::optional<MatrixCell> cell)
{
    if (cell == m_model->selectedCell())
        return;
    m_model->setSelectedCell(std::move(cell));
    m_grid->viewport()->update();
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
    m_cellBuilder = std::move(cellBuilder);
    m_grid->viewport()->update();
}

void MatrixTable::setTrailingHeader(QWidget *header)
{
    if (header == m_trailingHeader)
        return;
    if (m_trailingHeader) {
        m_trailingHeader->hide();
        m_trailingHeader->deleteLater();
    }
    m_trailingHeader = header;
    if (header) {
        header->setParent(m_grid->horizontalHeader()->viewport());
        header->installEventFilter(this);
    }
    m_model->setHasTrailingColumn(header != nullptr);
    placeTrailingHeader();
    if (header)
        header->show();
}

void MatrixTable::updatePage()
{
    QWidget *page = m_grid;
    if (m_loading)
        page = m_loadingPage;
    else if (m_model->commitCount() == 0 || m_model->fileCount() == 0)
        page = m_emptyPage;
    m_stack->setCurrentWidget(page);
}

int MatrixTable::gridWidth(int columnCount, bool hasTrailing, std::optional<int> available)
{
    const int trailing = hasTrailing ? kTrailingColumnWidth : 0;
    if (!available)
        return kFileColumnWidth + kCommitColumnWidth * qMin(columnCount, kUnboundedColumns) + trailing;
    return qMin(kFileColumnWidth + kCommitColumnWidth * columnCount + trailing, *available);
}

void MatrixTable::updateGridWidth()
{
    // Never wider than its content; the vertical scroll bar sits beside the cells.
    const int bar = m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid->verticalScrollBar());
    m_grid->setMaximumWidth(gridWidth(m_model->commitCount(), m_model->hasTrailingColumn(), QWIDGETSIZE_MAX) + bar);
    updateGeometry();
}

QSize MatrixTable::sizeHint() const
{
    const int bar = m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid->verticalScrollBar());
    const int width = gridWidth(m_model->commitCount(), m_model->hasTrailingColumn(), std::nullopt) + bar;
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
    const QSize size = m_trailingHeader->sizeHint().boundedTo(cell.size()).expandedTo(QSize(1, 1));
    QRect placed(QPoint(), size);
    placed.moveCenter(cell.center());
    m_trailingHeader->setGeometry(placed);
}

MatrixTable::StatusIcon MatrixTable::statusIcon(const QString &status)
{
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
    const StatusIcon icon = statusIcon(status);
    const QPixmap pixmap = DiffIcon::pixmap(icon.shape, kStatusIconSize, theme.*icon.color, devicePixelRatio);
    const QPoint at(cell.x() + (cell.width() - kStatusIconSize) / 2, cell.y() + (cell.height() - kStatusIconSize) / 2);
    painter->drawPixmap(at, pixmap);
}

void MatrixTable::tapCell(int row, int column)
{
    const CommitFile *file = m_model->fileAt(row, column);
    if (!file || !m_onCellTap)
        return;
    // The callback may change the matrix under the pointer.
    const QString commitSha = m_model->columns().at(column).commitSha;
    const CommitFile copy = *file;
    const OnCellTap onCellTap = m_onCellTap;
    onCellTap(commitSha, copy);
}

bool MatrixTable::handleKeyEvent(QKeyEvent *event)
{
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
    const std::optional<std::pair<int, int>> start = m_model->selectedPosition();
    if (!m_model->selectedCell() || !start)
        return false;

    int column = start->first + columnStep;
    int row = start->second + rowStep;
    while (column >= 0 && row >= 0 && column < m_model->commitCount() && row < m_model->fileCount()) {
        if (const CommitFile *file = m_model->fileAt(row, column)) {
            const QString commitSha = m_model->columns().at(column).commitSha;
            const CommitFile copy = *file;
            QPointer<MatrixTable> alive(this);
            if (m_onCellTap) {
                const OnCellTap onCellTap = m_onCellTap;
                onCellTap(commitSha, copy);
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
    QScrollBar *vertical = m_grid->verticalScrollBar();
    const int top = row * kRowHeight;
    const int height = m_grid->viewport()->height();
    if (top < vertical->value())
        vertical->setValue(top);
    else if (top + kRowHeight > vertical->value() + height)
        vertical->setValue(top + kRowHeight - height);

    QScrollBar *horizontal = m_grid->horizontalScrollBar();
    const int left = column * kCommitColumnWidth;
    const int width = m_grid->viewport()->width();
    if (left < horizontal->value())
        horizontal->setValue(left);
    else if (left + kCommitColumnWidth > horizontal->value() + width)
        horizontal->setValue(left + kCommitColumnWidth - width);
}

bool MatrixTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_corner && event->type() == QEvent::Paint) {
        paintCorner(m_corner);
        return true;
    }
    const bool onHeader = watched == m_grid->horizontalHeader()->viewport()
        || watched == m_grid->verticalHeader()->viewport() || watched == m_corner;
    if (onHeader || watched == m_trailingHeader) {
        // A pointer going down anywhere in the grid gives it the keyboard.
        if (event->type() == QEvent::MouseButtonPress)
            m_grid->setFocus(Qt::MouseFocusReason);
        if (onHeader && event->type() == QEvent::Wheel) {
            m_grid->forwardWheel(static_cast<QWheelEvent *>(event));
            return true;
        }
    }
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
    drawEdges(&painter, cell, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, theme.separatorColor,
              hairline(kGridLine, corner->devicePixelRatioF()));
}
