/*
 * Assembles the changed-files column: a title bar with the Tree/List menu, a separator, and a
 * stacked body that shows a progress circle, a failure state, an empty state or the row list. The
 * menu, the list and its delegate all work on one FileTreeRowModel, which holds the rows, the mode
 * and the collapsed paths. Each setter stores its state and then calls updateBody, which picks the
 * page. Clicks go through activate, which folds directories in the model or hands a copy of the
 * file to the screen's callback. The panel paints its own canvas and border.
 */
#include "mac/ui/widgets/file_tree_panel.h"

#include "core/utils/screen_callback.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon_view.h"
#include "mac/ui/widgets/file_tree_row_delegate.h"
#include "mac/ui/widgets/file_tree_row_list.h"
#include "mac/ui/widgets/painted_view.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/separator_line.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kTitlePaddingX = 12;
constexpr int kTitlePaddingY = 10;
constexpr qreal kBorder = 0.5;

// Colour and font are member pointers applied on every theme change, so the label keeps up with
// light and dark.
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

} // namespace

FileTreePanel::FileTreePanel(QWidget *parent) : QWidget(parent), m_model(new FileTreeRowModel(this))
{
    // The model measures names with the theme's body font and its emphasised form, so row widths
    // match what the delegate draws.
    setFixedWidth(kWidth);
    const MacosThemeData &theme = MacosTheme::of(this);
    m_model->setFonts(theme.typography.body, RowDelegate::emphasised(theme.typography.body));

    auto *column = new QVBoxLayout(this);
    // One-pixel margins keep the children off the border drawn in paintEvent.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto *titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(kTitlePaddingX, kTitlePaddingY, kTitlePaddingX, kTitlePaddingY);
    titleBar->setSpacing(8);
    m_title = plainLabel(QStringLiteral("Changed Files"));
    followColor(m_title, &MacosThemeData::secondaryLabelColor, &MacosTypography::headline);
    titleBar->addWidget(m_title, 1);
    m_menu = new QComboBox;
    // Each item's data is the model's mode as an int; the currentIndexChanged handler reads it
    // back.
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
    m_errorPage =
        statePage(DiffIconShape::exclamationCircle, &MacosThemeData::systemRed, QStringLiteral("Failed to load files"));
    m_body->addWidget(m_errorPage);
    m_emptyPage =
        statePage(DiffIconShape::document, &MacosThemeData::secondaryLabelColor, QStringLiteral("No files changed"));
    m_body->addWidget(m_emptyPage);
    m_delegate = new RowDelegate(m_model, this);
    m_list = new RowList(m_delegate);
    m_list->setModel(m_model);
    m_body->addWidget(m_list);
    column->addLayout(m_body, 1);

    // An index of -1 yields invalid item data and leaves the mode alone.
    connect(m_menu, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant mode = m_menu->itemData(index);
        if (mode.isValid())
            m_model->setMode(ViewMode(mode.toInt()));
    });
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { activate(index); });
    // The delegate caches texts keyed by node address, and a reset replaces the nodes, so the
    // cache is emptied first.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, m_delegate, [this] { m_delegate->forgetTexts(); });
    // A change in the widest row changes the list's horizontal range, so the list lays itself out
    // again.
    connect(m_model, &FileTreeRowModel::contentWidthChanged, m_list, [this] { m_list->doItemsLayout(); });
    // With no tree, no loading and no error yet, the panel starts on the empty page.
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
    // The model takes the tree by move; rows point into its nodes.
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
    // Loading wins over an error, and an error wins over rows. So loading with an error set still
    // shows the circle, and an empty tree with neither shows the empty page.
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
    // A click below the last row gives an invalid index.
    if (!index.isValid())
        return;
    const FileTreeRowModel::Row &row = m_model->rowAt(index.row());
    // Directory rows never reach the callback; a click folds or unfolds them.
    if (row.isDirectory()) {
        m_model->toggle(index.row());
        return;
    }
    if (!m_onFileSelected)
        return;
    // The screen may pass another tree from the callback; the file is ours to hand over.
    const CommitFile file = *row.file;
    // The callback is copied as well, so the call still has it if the screen replaces it from
    // inside.
    const OnFileSelected onFileSelected = m_onFileSelected;
    callScreen("The changed-files panel's file selection", onFileSelected, file);
}

// The checks run in order, so a file that is both added and renamed gets the plus.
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
    // The dirty area gets the canvas colour. Then all four edges are stroked with a kBorder
    // hairline for the device pixel ratio.
    fillInBands(&painter, event->rect(), theme.canvasColor);
    drawEdges(&painter, QRectF(rect()), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge,
              theme.separatorColor, hairline(kBorder, devicePixelRatioF()));
}
