/*
 * Paints one changed-files row from the model's Row. It lays down a selection tint, then, indented
 * by depth in tree mode, a chevron and folder for a directory or a status symbol for a file, then
 * the name. Row height is fixed at construction from the body font, and the list relies on that to
 * place rows by arithmetic. Names are drawn as prepared QStaticText, cached per node and weight;
 * the panel clears the cache before each model reset.
 */
#include "mac/ui/widgets/file_tree_row_delegate.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/painted_view.h"

#include <QPainter>

namespace {

constexpr int kRowPaddingY = 4;
constexpr QRgb kFolderColor = 0xFFE8A317;

QColor selectionTint(const MacosThemeData &theme)
{
    // The tint is twice as strong in dark mode: 0.2 against 0.1 opacity.
    return withOpacity(theme.systemBlue, theme.isDark() ? 0.2 : 0.1);
}

} // namespace

FileTreePanel::RowDelegate::RowDelegate(FileTreeRowModel *model, QObject *parent)
    : QAbstractItemDelegate(parent)
    , m_model(model)
{
    // The metrics come from the theme's body font with no widget. The row is the taller of the
    // icon and a line, plus 4 px above and below; a 17-px line over a smaller icon gives 25.
    const QFontMetrics metrics(MacosTheme::of(nullptr).typography.body);
    m_lineHeight = metrics.height();
    m_rowHeight = kRowPaddingY + qMax(FileTreeRowModel::kIconSize, m_lineHeight) + kRowPaddingY;
}

void FileTreePanel::RowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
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
    // List rows all start at kFlatPadding; tree rows start at kTreeLeft plus kIndent per level.
    int x = area.left() + (flat ? Model::kFlatPadding : row.depth * Model::kIndent + Model::kTreeLeft);
    // Each icon is centred vertically in the row by its own size.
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
        // In tree mode a file's symbol moves one indent in, to the column where a child
        // directory's chevron sits.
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
    // Only the selected file is bold. The weight is part of the cache key, so bold and regular
    // layouts of one name stay apart.
    const bool bold = selected && !row.isDirectory();
    painter->drawStaticText(QPoint(x, area.top() + (area.height() - m_lineHeight) / 2), textOf(row, bold, font));
}

QFont FileTreePanel::RowDelegate::emphasised(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

const QStaticText &FileTreePanel::RowDelegate::textOf(const FileTreeRowModel::Row &row, bool bold,
                                                      const QFont &font) const
{
    // The key is the node address shifted left one bit, with the weight in the low bit, so one
    // node can hold a regular and a bold entry.
    const quint64 key = quint64(quintptr(row.node)) << 1 | (bold ? 1 : 0);
    auto it = m_texts.find(key);
    if (it == m_texts.end()) {
        // Past kTextLimit entries the whole cache is dropped at once rather than entry by entry,
        // which bounds its memory on huge trees.
        if (m_texts.size() >= kTextLimit)
            m_texts.clear();
        QStaticText text(row.node->name.toString());
        text.setTextFormat(Qt::PlainText);
        // prepare lays the text out now, with this font and no transform, so later draws reuse the
        // layout.
        text.prepare(QTransform(), font);
        it = m_texts.insert(key, text);
    }
    return *it;
}
