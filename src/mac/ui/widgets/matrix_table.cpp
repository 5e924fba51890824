#include "mac/ui/widgets/matrix_table.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/painted_view.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/screen_callback.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStaticText>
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

// The texts of header cells, cut with an ellipsis to the room between the paddings and laid out
// once, when the cell is first painted: scrolling then only draws glyphs.
class CellTextCache {
public:
    void setFont(const QFont &font)
    {
        m_texts.clear();
        m_font = font;
        m_lineHeight = QFontMetrics(font).height();
    }
    const QFont &font() const { return m_font; }

    // Expects the painter's font to be font() already.
    void draw(QPainter *painter, const QRect &cell, int key, const QString &text)
    {
        auto it = m_texts.find(key);
        if (it == m_texts.end()) {
            if (m_texts.size() >= kLimit)
                m_texts.clear();
            const int room = cell.width() - 2 * MatrixTable::kCellPadding;
            QStaticText laidOut(QFontMetrics(m_font).elidedText(text, Qt::ElideRight, room));
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.prepare(QTransform(), m_font);
            it = m_texts.insert(key, laidOut);
        }
        const int top = cell.top() + (cell.height() - m_lineHeight) / 2;
        painter->drawStaticText(QPoint(cell.left() + MatrixTable::kCellPadding, top), *it);
    }

private:
    static constexpr qsizetype kLimit = 4096;
    QHash<int, QStaticText> m_texts;
    QFont m_font;
    int m_lineHeight = 0;
};

void drawCellText(QPainter *painter, const QRect &cell, const QString &text, const QFont &font, const QColor &color)
{
    const QRect room = cell.adjusted(MatrixTable::kCellPadding, 0, -MatrixTable::kCellPadding, 0);
    painter->setFont(font);
    painter->setPen(color);
    const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, room.width());
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// The diagonal hatch of the cells without a file. Every such cell looks the same, so one opaque
// tile of a cell (the hatch on the canvas, with the cell's right and bottom grid lines) is made
// per colour and then copied row by row over the cells; cells that have a file paint over it.
class CrosshatchPainter {
public:
    void paint(QPainter *painter, const QRect &area, QPoint gridOrigin, const MacosThemeData &theme)
    {
        const qreal ratio = painter->device()->devicePixelRatioF();
        if (m_tile.isNull() || theme.separatorColor != m_color || theme.canvasColor != m_canvas || ratio != m_ratio)
            makeTile(theme.canvasColor, theme.separatorColor, ratio);
        const QSize cell(MatrixTable::kCommitColumnWidth, MatrixTable::kRowHeight);
        const QPoint into((area.x() - gridOrigin.x()) % cell.width(), (area.y() - gridOrigin.y()) % cell.height());
        painter->drawTiledPixmap(area, m_tile, into);
    }

private:
    void makeTile(const QColor &canvas, const QColor &color, qreal ratio)
    {
        m_canvas = canvas;
        m_color = color;
        m_ratio = ratio;
        const int w = MatrixTable::kCommitColumnWidth;
        const int h = MatrixTable::kRowHeight;
        m_tile = QPixmap(qCeil(w * ratio), qCeil(h * ratio));
        m_tile.setDevicePixelRatio(ratio);
        m_tile.fill(canvas);
        QPainter painter(&m_tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRect(0, 0, w, h));
        painter.setPen(QPen(withOpacity(color, kHatchOpacity), hairline(kHatchStroke, ratio)));
        for (int x = 0; x < w + h; x += kHatchSpacing)
            painter.drawLine(QPointF(x, 0), QPointF(x - h, h));
        drawEdges(&painter, QRectF(0, 0, w, h), Qt::RightEdge | Qt::BottomEdge, color, hairline(kGridLine, ratio));
    }

    QPixmap m_tile;
    QColor m_canvas;
    QColor m_color;
    qreal m_ratio = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------

class MatrixTable::CellDelegate : public QAbstractItemDelegate {
public:
    explicit CellDelegate(MatrixTable *owner) : QAbstractItemDelegate(owner), m_owner(owner) {}

    // Paints a cell that has a file; the grid has drawn the hatch of the others already.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const MatrixTableModel &model = *m_owner->m_model;
        const CommitFile *file = model.fileAt(index.row(), index.column());
        if (file)
            paintFile(painter, option, index.row(), index.column(), *file);
    }

    void paintFile(QPainter *painter, const QStyleOptionViewItem &option, int row, int column,
                   const CommitFile &file) const
    {
        const MatrixTableModel &model = *m_owner->m_model;
        const MacosThemeData &theme = MacosTheme::of(option.widget);
        painter->fillRect(option.rect, theme.canvasColor);
        if (model.isSelected(row, column, &file))
            painter->fillRect(option.rect, withOpacity(theme.systemBlue, kSelectionOpacity));
        if (m_owner->m_cellBuilder) {
            // The builder may change what the file points to; it gets its own copy.
            const CommitFile copy = file;
            painter->save();
            painter->setClipRect(option.rect);
            callScreen("The matrix's cell content", m_owner->m_cellBuilder, painter, option.rect,
                       model.columns().at(column).commitSha, copy);
            painter->restore();
        } else {
            paintStatusIcon(painter, option.rect, file.status, theme, painter->device()->devicePixelRatioF());
        }
        drawEdges(painter, option.rect, Qt::RightEdge | Qt::BottomEdge, theme.separatorColor,
                  hairline(kGridLine, painter->device()->devicePixelRatioF()));
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {m_owner->m_model->isTrailingColumn(index.column()) ? kTrailingColumnWidth : kCommitColumnWidth,
                kRowHeight};
    }

private:
    MatrixTable *m_owner;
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
        // Every pixel is ours, a section at a time.
        viewport()->setAutoFillBackground(false);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Fixed sizes: nothing to measure.
    QSize sizeHint() const override
    {
        return orientation() == Qt::Horizontal ? QSize(length(), kRowHeight) : QSize(kFileColumnWidth, length());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(viewport());
        const MacosThemeData &theme = MacosTheme::of(this);
        if (count() == 0) {
            fillInBands(&painter, event->rect(), theme.canvasColor);
            return;
        }
        const qreal line = hairline(kGridLine, devicePixelRatioF());
        const bool horizontal = orientation() == Qt::Horizontal;
        const QRect dirty = event->rect();
        const int from = horizontal ? dirty.left() : dirty.top();
        const int to = horizontal ? dirty.right() : dirty.bottom();
        // Nothing to the left of or above the first section; past the last one, only canvas.
        const int first = logicalIndexAt(from) < 0 ? count() : logicalIndexAt(from);
        const int last = logicalIndexAt(to) < 0 ? count() - 1 : logicalIndexAt(to);
        if (!m_textsReady) {
            m_texts.setFont(horizontal ? monospaceHeaderFont() : theme.typography.callout);
            m_textsReady = true;
        }
        painter.setFont(m_texts.font());
        painter.setPen(theme.labelColor);
        const MatrixTableModel &model = *m_owner->m_model;
        for (int section = first; section <= last; ++section) {
            const int position = sectionViewportPosition(section);
            const int size = sectionSize(section);
            if (horizontal) {
                const QRect cell(position, 0, size, kRowHeight);
                painter.fillRect(cell, theme.canvasColor);
                if (section < model.commitCount())
                    m_texts.draw(&painter, cell, section, model.columns().at(section).label);
                drawEdges(&painter, cell, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, theme.separatorColor, line);
            } else {
                const QRect cell(0, position, kFileColumnWidth, size);
                painter.fillRect(cell, theme.canvasColor);
                m_texts.draw(&painter, cell, section, MatrixTableModel::fileName(model.files().at(section)));
                drawEdges(&painter, cell, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge, theme.separatorColor, line);
            }
        }
        // Past the last section.
        const int end = sectionViewportPosition(count() - 1) + sectionSize(count() - 1);
        if (horizontal && dirty.right() >= end)
            painter.fillRect(QRect(end, dirty.top(), dirty.right() - end + 1, dirty.height()), theme.canvasColor);
        else if (!horizontal && dirty.bottom() >= end)
            fillInBands(&painter, QRect(dirty.left(), end, dirty.width(), dirty.bottom() - end + 1), theme.canvasColor);
    }

public:
    // The texts change with the rows and columns, and with the fonts of the appearance.
    void forgetTexts() { m_textsReady = false; }

private:
    MatrixTable *m_owner;
    bool m_textsReady = false;
    CellTextCache m_texts;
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
        preparePaintedView(this);
        setTabKeyNavigation(false);
        setDragEnabled(false);
        setFocusPolicy(Qt::StrongFocus);
        // The vertical bar keeps its room, so the grid's width does not depend on its height; the
        // horizontal one shows whenever there is something to scroll to. Neither fades.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setCornerWidget(new QWidget);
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

    // Our own pass over the cells in view instead of the table's. It goes row by row: the hatch of
    // a row is one tiled copy, and only the cells that have a file are asked to paint. Keeping
    // every fill to one row also keeps Qt from handing each large fill to its thread pool,
    // which costs more than it gains at these sizes.
    void paintEvent(QPaintEvent *event) override
    {
        const MatrixTableModel &model = *m_owner->m_model;
        const MacosThemeData &theme = MacosTheme::of(this);
        QPainter painter(viewport());
        const QRect dirty = event->rect();
        const int rows = model.rowCount();
        const int columns = model.columnCount();
        if (rows == 0 || columns == 0) {
            fillInBands(&painter, dirty, theme.canvasColor);
            return;
        }

        // Offsets start at the first cell, so a part of the view outside the cells lies below or
        // to the right of them: there only canvas is painted.
        const int firstRow = rowAt(dirty.top()) < 0 ? rows : rowAt(dirty.top());
        const int firstColumn = columnAt(dirty.left()) < 0 ? columns : columnAt(dirty.left());
        const int lastRow = rowAt(dirty.bottom()) < 0 ? rows - 1 : rowAt(dirty.bottom());
        const int lastColumn = columnAt(dirty.right()) < 0 ? columns - 1 : columnAt(dirty.right());
        const qreal line = hairline(kGridLine, devicePixelRatioF());
        const QPoint origin(columnViewportPosition(0), rowViewportPosition(0));
        const int commitsRight = origin.x() + model.commitCount() * kCommitColumnWidth;
        const int lastCommit = qMin(lastColumn, model.commitCount() - 1);
        QStyleOptionViewItem option;
        initViewItemOption(&option);

        for (int row = firstRow; row <= lastRow; ++row) {
            const int y = rowViewportPosition(row);
            const QRect band = dirty & QRect(dirty.left(), y, dirty.width(), kRowHeight);
            const QRect hatched = band & QRect(origin.x(), y, commitsRight - origin.x(), kRowHeight);
            if (!hatched.isEmpty())
                m_hatch.paint(&painter, hatched, origin, theme);
            for (const QRect &rest : QRegion(band).subtracted(hatched))
                painter.fillRect(rest, theme.canvasColor);
            if (model.hasTrailingColumn() && lastColumn == model.commitCount()) {
                const QRect trailing(columnViewportPosition(lastColumn), y, kTrailingColumnWidth, kRowHeight);
                drawEdges(&painter, trailing, Qt::RightEdge | Qt::BottomEdge, theme.separatorColor, line);
            }
            for (int column = firstColumn; column <= lastCommit; ++column) {
                const CommitFile *file = model.fileAt(row, column);
                if (!file)
                    continue;
                option.rect = QRect(columnViewportPosition(column), y, kCommitColumnWidth, kRowHeight);
                m_owner->m_delegate->paintFile(&painter, option, row, column, *file);
            }
        }
        const int bottom = rowViewportPosition(lastRow) + rowHeight(lastRow);
        if (dirty.bottom() >= bottom)
            fillInBands(&painter, QRect(dirty.left(), bottom, dirty.width(), dirty.bottom() - bottom + 1),
                        theme.canvasColor);
        paintSelection(painter, firstRow, lastRow, firstColumn, lastColumn);
    }

private:
    // The border of the selected cell, above the lines of its neighbours.
    void paintSelection(QPainter &painter, int firstRow, int lastRow, int firstColumn, int lastColumn)
    {
        const MatrixTableModel &model = *m_owner->m_model;
        const MacosThemeData &theme = MacosTheme::of(this);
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

    CrosshatchPainter m_hatch;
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

    auto forgetTexts = [this] {
        static_cast<HeaderView *>(m_grid->horizontalHeader())->forgetTexts();
        static_cast<HeaderView *>(m_grid->verticalHeader())->forgetTexts();
    };
    MacosTheme::follow(this, [forgetTexts](const MacosThemeData &) { forgetTexts(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, forgetTexts);
    connect(m_model, &QAbstractItemModel::columnsInserted, this, forgetTexts);
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, forgetTexts);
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
    if (firstRow < 0 || firstColumn < 0)
        return region;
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

DiffIconStyle MatrixTable::statusIcon(const QString &status)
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
    const DiffIconStyle icon = statusIcon(status);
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
    callScreen("The matrix's cell tap", onCellTap, commitSha, copy);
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
    revealSpan(m_grid->verticalScrollBar(), row * kRowHeight, kRowHeight, m_grid->viewport()->height());
    revealSpan(m_grid->horizontalScrollBar(), column * kCommitColumnWidth, kCommitColumnWidth,
               m_grid->viewport()->width());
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
