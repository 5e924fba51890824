#include "mac/ui/widgets/file_tree_panel.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon_view.h"
#include "mac/ui/widgets/painted_view.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/screen_callback.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QPaintEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStaticText>
#include <QVBoxLayout>

namespace {

constexpr int kTitlePaddingX = 12;
constexpr int kTitlePaddingY = 10;
constexpr int kRowPaddingY = 4;
constexpr qreal kBorder = 0.5;
constexpr QRgb kFolderColor = 0xFFE8A317;

QColor selectionTint(const MacosThemeData &theme)
{
    return withOpacity(theme.systemBlue, theme.isDark() ? 0.2 : 0.1);
}

QFont emphasised(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

void followColor(QLabel *label, QColor MacosThemeData::*color, QFont MacosTypography::*font)
{
    MacosTheme::follow(label, [label, color, font](const MacosThemeData &theme) {
        label->setFont(theme.typography.*font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.*color);
        label->setPalette(palette);
    });
}

QLabel *plainLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A symbol above a line of text, centred in the body.
QWidget *statePage(DiffIconShape shape, QColor MacosThemeData::*iconColor, const QString &text)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new DiffIconView(shape, FileTreePanel::kStateIconSize, iconColor), 0, Qt::AlignHCenter);
    column->addSpacing(FileTreePanel::kStateGap);
    QLabel *label = plainLabel(text);
    followColor(label, &MacosThemeData::secondaryLabelColor, &MacosTypography::body);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// The 1-px line under the title.
class SeparatorLine : public QWidget {
public:
    SeparatorLine() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), MacosTheme::of(this).separatorColor);
    }
};

} // namespace

class FileTreePanel::RowDelegate : public QAbstractItemDelegate {
public:
    RowDelegate(FileTreeRowModel *model, QObject *parent) : QAbstractItemDelegate(parent), m_model(model)
    {
        const QFontMetrics metrics(MacosTheme::of(nullptr).typography.body);
        m_lineHeight = metrics.height();
        m_rowHeight = kRowPaddingY + qMax(FileTreeRowModel::kIconSize, m_lineHeight) + kRowPaddingY;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        using Model = FileTreeRowModel;
        const Model::Row &row = m_model->rowAt(index.row());
        const MacosThemeData &theme = MacosTheme::of(option.widget);
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QRect area = option.rect;
        const bool selected = m_model->isSelected(index.row());
        if (selected)
            painter->fillRect(area, selectionTint(theme));

        const bool flat = m_model->mode() == FileTreeRowModel::Mode::flatList;
        int x = area.left() + (flat ? Model::kFlatPadding : row.depth * Model::kIndent + Model::kTreeLeft);
        auto iconAt = [&](int size) { return QPoint(x, area.top() + (area.height() - size) / 2); };
        QFont font = theme.typography.body;
        if (row.isDirectory()) {
            const DiffIconShape chevron = row.collapsed ? DiffIconShape::chevronRight : DiffIconShape::chevronDown;
            painter->drawPixmap(iconAt(Model::kChevronSize),
                                DiffIcon::pixmap(chevron, Model::kChevronSize, theme.secondaryLabelColor, ratio));
            x += Model::kChevronSize + Model::kChevronGap;
            const DiffIconShape folder = row.collapsed ? DiffIconShape::folder : DiffIconShape::folderOpen;
            painter->drawPixmap(iconAt(Model::kFolderSize),
                                DiffIcon::pixmap(folder, Model::kFolderSize, QColor::fromRgba(kFolderColor), ratio));
            x += Model::kFolderSize + Model::kIconGap;
        } else {
            if (!flat)
                x += Model::kIndent;
            const DiffIconStyle icon = statusIcon(*row.file);
            painter->drawPixmap(iconAt(Model::kIconSize),
                                DiffIcon::pixmap(icon.shape, Model::kIconSize, theme.*icon.color, ratio));
            x += Model::kIconSize + Model::kIconGap;
            if (selected)
                font = emphasised(font);
        }
        painter->setFont(font);
        painter->setPen(theme.labelColor);
        const bool bold = selected && !row.isDirectory();
        painter->drawStaticText(QPoint(x, area.top() + (area.height() - m_lineHeight) / 2), textOf(row, bold, font));
    }

    // The trees' nodes change with the model's rows.
    void forgetTexts() { m_texts.clear(); }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {m_model->contentWidth(), rowHeight()};
    }

    int rowHeight() const { return m_rowHeight; }

private:
    // Names laid out once, when first painted, so scrolling only draws glyphs.
    const QStaticText &textOf(const FileTreeRowModel::Row &row, bool bold, const QFont &font) const
    {
        const quint64 key = quint64(quintptr(row.node)) << 1 | (bold ? 1 : 0);
        auto it = m_texts.find(key);
        if (it == m_texts.end()) {
            if (m_texts.size() >= kTextLimit)
                m_texts.clear();
            QStaticText text(row.node->name.toString());
            text.setTextFormat(Qt::PlainText);
            text.prepare(QTransform(), font);
            it = m_texts.insert(key, text);
        }
        return *it;
    }

    static constexpr qsizetype kTextLimit = 4096;
    FileTreeRowModel *m_model;
    int m_rowHeight;
    int m_lineHeight;
    mutable QHash<quint64, QStaticText> m_texts;
};

// The rows, all of one height, laid out by arithmetic: nothing in the view grows with the number
// of rows, so a tree of 100k rows lays out, scrolls and collapses as fast as a small one.
class FileTreePanel::RowList : public QAbstractItemView {
public:
    explicit RowList(RowDelegate *delegate) : m_delegate(delegate)
    {
        setItemDelegate(delegate);
        preparePaintedView(this);
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

    int rowHeight() const { return m_delegate->rowHeight(); }
    // Rows reach across the wider of the view and the widest row.
    int rowWidth() const { return qMax(viewport()->width(), contentWidth()); }

    QRect visualRect(const QModelIndex &index) const override
    {
        if (!index.isValid() || index.model() != model())
            return {};
        return QRect(-horizontalOffset(), index.row() * rowHeight() - verticalOffset(), rowWidth(), rowHeight());
    }

    QModelIndex indexAt(const QPoint &point) const override
    {
        if (!model() || point.y() < 0 || point.x() + horizontalOffset() >= rowWidth())
            return {};
        const int row = (point.y() + verticalOffset()) / rowHeight();
        return row < model()->rowCount() ? model()->index(row, 0) : QModelIndex();
    }

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override
    {
        if (!index.isValid())
            return;
        const int top = index.row() * rowHeight();
        const int height = viewport()->height();
        QScrollBar *bar = verticalScrollBar();
        if (hint == PositionAtTop)
            bar->setValue(top);
        else if (hint == PositionAtBottom)
            bar->setValue(top + rowHeight() - height);
        else if (hint == PositionAtCenter)
            bar->setValue(top - (height - rowHeight()) / 2);
        else
            revealSpan(bar, top, rowHeight(), height);
    }

protected:
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return {}; }
    int horizontalOffset() const override { return horizontalScrollBar()->value(); }
    int verticalOffset() const override { return verticalScrollBar()->value(); }
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }

    void updateGeometries() override
    {
        const int rows = model() ? model()->rowCount() : 0;
        QScrollBar *vertical = verticalScrollBar();
        vertical->setSingleStep(rowHeight());
        vertical->setPageStep(viewport()->height());
        vertical->setRange(0, qMax(0, rows * rowHeight() - viewport()->height()));
        QScrollBar *horizontal = horizontalScrollBar();
        horizontal->setSingleStep(FileTreeRowModel::kIndent);
        horizontal->setPageStep(viewport()->width());
        horizontal->setRange(0, qMax(0, contentWidth() - viewport()->width()));
        QAbstractItemView::updateGeometries();
    }

    void rowsInserted(const QModelIndex &parent, int start, int end) override
    {
        QAbstractItemView::rowsInserted(parent, start, end);
        updateGeometries();
        viewport()->update();
    }

    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override
    {
        QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
        viewport()->update();
    }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(viewport());
        const MacosThemeData &theme = MacosTheme::of(this);
        const QRect dirty = event->rect();
        const int rows = model() ? model()->rowCount() : 0;
        const int height = rowHeight();
        const int first = qMax(0, (dirty.top() + verticalOffset()) / height);
        const int last = qMin(rows - 1, (dirty.bottom() + verticalOffset()) / height);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        int paintedTo = dirty.top();
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model()->index(row, 0);
            option.rect = visualRect(index);
            // The canvas first, a row at a time, so that no fill is large.
            painter.fillRect(option.rect & dirty, theme.canvasColor);
            if (option.rect.right() < dirty.right())
                painter.fillRect(QRect(option.rect.right() + 1, option.rect.top(), dirty.right() - option.rect.right(),
                                       height) & dirty, theme.canvasColor);
            m_delegate->paint(&painter, option, index);
            paintedTo = option.rect.bottom() + 1;
        }
        const int restTop = qMax(paintedTo, dirty.top());
        if (restTop <= dirty.bottom())
            fillInBands(&painter, QRect(dirty.left(), restTop, dirty.width(), dirty.bottom() - restTop + 1),
                        theme.canvasColor);
    }

private:
    int contentWidth() const
    {
        const auto *rows = qobject_cast<const FileTreeRowModel *>(model());
        return rows ? rows->contentWidth() : 0;
    }

    RowDelegate *m_delegate;
};

FileTreePanel::FileTreePanel(QWidget *parent) : QWidget(parent), m_model(new FileTreeRowModel(this))
{
    setFixedWidth(kWidth);
    const MacosThemeData &theme = MacosTheme::of(this);
    m_model->setFonts(theme.typography.body, emphasised(theme.typography.body));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(kTitlePaddingX, kTitlePaddingY, kTitlePaddingX, kTitlePaddingY);
    titleBar->setSpacing(8);
    m_title = plainLabel(QStringLiteral("Changed Files"));
    followColor(m_title, &MacosThemeData::secondaryLabelColor, &MacosTypography::headline);
    titleBar->addWidget(m_title, 1);
    m_menu = new QComboBox;
    m_menu->addItem(QStringLiteral("Tree"), int(ViewMode::tree));
    m_menu->addItem(QStringLiteral("List"), int(ViewMode::flatList));
    m_menu->setFocusPolicy(Qt::TabFocus);
    titleBar->addWidget(m_menu);
    column->addLayout(titleBar);
    column->addWidget(new SeparatorLine);

    m_body = new QStackedLayout;
    m_loadingPage = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(new ProgressCircle, 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingPage);
    m_errorPage = statePage(DiffIconShape::exclamationCircle, &MacosThemeData::systemRed,
                            QStringLiteral("Failed to load files"));
    m_body->addWidget(m_errorPage);
    m_emptyPage = statePage(DiffIconShape::document, &MacosThemeData::secondaryLabelColor,
                            QStringLiteral("No files changed"));
    m_body->addWidget(m_emptyPage);
    m_delegate = new RowDelegate(m_model, this);
    m_list = new RowList(m_delegate);
    m_list->setModel(m_model);
    m_body->addWidget(m_list);
    column->addLayout(m_body, 1);

    connect(m_menu, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant mode = m_menu->itemData(index);
        if (mode.isValid())
            m_model->setMode(ViewMode(mode.toInt()));
    });
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { activate(index); });
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, m_delegate, [this] { m_delegate->forgetTexts(); });
    connect(m_model, &FileTreeRowModel::contentWidthChanged, m_list, [this] {
        m_list->doItemsLayout();
    });
    updateBody();
}

FileTreePanel::~FileTreePanel() = default;

QAbstractItemView *FileTreePanel::list() const
{
    return m_list;
}

QWidget *FileTreePanel::currentBody() const
{
    return m_body->currentWidget();
}

void FileTreePanel::setFileTree(FileTree tree)
{
    m_model->setTree(std::move(tree));
    updateBody();
}

void FileTreePanel::setLoading(bool loading)
{
    m_loading = loading;
    updateBody();
}

void FileTreePanel::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    updateBody();
}

void FileTreePanel::setSelectedFile(std::optional<CommitFile> file)
{
    m_model->setSelectedFilename(file ? std::optional<QString>(file->filename) : std::nullopt);
}

void FileTreePanel::setOnFileSelected(OnFileSelected onFileSelected)
{
    m_onFileSelected = std::move(onFileSelected);
}

void FileTreePanel::updateBody()
{
    QWidget *page = m_emptyPage;
    if (m_loading)
        page = m_loadingPage;
    else if (m_error)
        page = m_errorPage;
    else if (!m_model->tree().isEmpty())
        page = m_list;
    m_body->setCurrentWidget(page);
}

void FileTreePanel::activate(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const FileTreeRowModel::Row &row = m_model->rowAt(index.row());
    if (row.isDirectory()) {
        m_model->toggle(index.row());
        return;
    }
    if (!m_onFileSelected)
        return;
    // The screen may pass another tree from the callback; the file is ours to hand over.
    const CommitFile file = *row.file;
    const OnFileSelected onFileSelected = m_onFileSelected;
    callScreen("The changed-files panel's file selection", onFileSelected, file);
}

DiffIconStyle FileTreePanel::statusIcon(const CommitFile &file)
{
    if (file.isAdded())
        return {DiffIconShape::plusCircle, &MacosThemeData::systemGreen};
    if (file.status == QLatin1String("removed"))
        return {DiffIconShape::minusCircle, &MacosThemeData::systemRed};
    if (file.isRenamed())
        return {DiffIconShape::arrowCircle, &MacosThemeData::systemBlue};
    return {DiffIconShape::pencilCircle, &MacosThemeData::systemOrange};
}

void FileTreePanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const MacosThemeData &theme = MacosTheme::of(this);
    fillInBands(&painter, event->rect(), theme.canvasColor);
    drawEdges(&painter, QRectF(rect()), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge,
              theme.separatorColor, hairline(kBorder, devicePixelRatioF()));
}
