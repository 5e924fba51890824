/*
 * Lays out a MatrixTable of commits by files, a vertical separator and a DiffPanel in one row. The
 * separator and panel are shown only while a cell is selected and its diff is given. The matrix
 * reports taps through cellTapped and draws each cell through paintCell, which reads comment and
 * defect counts from the counts function stored by the latest setContent, so new counts show on
 * the next repaint. setContent also adds or removes an Add Commits button in the matrix's trailing
 * header.
 */
#include "mac/ui/views/review/review_files_tab.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/separator_line.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTableView>
#include <QToolButton>

namespace {

constexpr int kMarkIcon = 14;
constexpr int kGap = 2;
constexpr int kPairGap = 4;

} // namespace

ReviewFilesTab::ReviewFilesTab(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_matrix = new MatrixTable;
    m_matrix->setLoading(false);
    row->addWidget(m_matrix);
    m_separator = new SeparatorLine(Qt::Vertical);
    row->addWidget(m_separator);
    m_diff = new DiffPanel;
    row->addWidget(m_diff, 1);
    m_separator->hide();
    m_diff->hide();
    // Without a diff the matrix takes the room.
    row->addStretch(0);
    m_matrix->setOnCellTap([this](const QString &sha, const CommitFile &file) { Q_EMIT cellTapped(sha, file); });
    m_matrix->setCellBuilder([this](QPainter *painter, const QRect &cell, const QString &sha, const CommitFile &file) {
        // Counts are looked up at paint time; with no counts function every cell shows its status
        // icon.
        const auto [comments, defects] = m_counts ? m_counts(sha, file.filename) : std::pair<int, int>(0, 0);
        paintCell(painter, cell, file, comments, defects, MacosTheme::of(m_matrix),
                  painter->device()->devicePixelRatioF());
    });
}

void ReviewFilesTab::setContent(Content content)
{
    m_counts = std::move(content.counts);
    // The matrix is rebuilt only when its columns or files change; otherwise getFile is dropped
    // and both the table and its grid's viewport are repainted so that new counts appear.
    if (content.columns != m_columns || content.files != m_files) {
        m_columns = content.columns;
        m_files = content.files;
        m_matrix->setMatrix(content.columns, content.files, std::move(content.getFile));
    } else {
        m_matrix->update();
        m_matrix->grid()->viewport()->update();
    }
    m_matrix->setSelectedCell(content.selectedCell);
    // The button is created once and kept across updates until canAddCommits turns false.
    if (content.canAddCommits && !m_addCommits) {
        m_addCommits = new QToolButton;
        m_addCommits->setAutoRaise(true);
        m_addCommits->setToolTip(QStringLiteral("Add Commits"));
        m_addCommits->setAccessibleName(QStringLiteral("Add Commits"));
        m_addCommits->setIcon(
            QIcon(DiffIcon::pixmap(DiffIconShape::plus, 16, MacosTheme::of(this).labelColor, devicePixelRatioF())));
        connect(m_addCommits, &QToolButton::clicked, this, &ReviewFilesTab::addCommitsRequested);
        m_matrix->setTrailingHeader(m_addCommits);
    } else if (!content.canAddCommits && m_addCommits) {
        m_matrix->setTrailingHeader(nullptr);
        m_addCommits = nullptr;
    }
    const bool showDiff = content.selectedCell.has_value() && content.diff.has_value();
    m_separator->setVisible(showDiff);
    m_diff->setVisible(showDiff);
    if (showDiff)
        m_diff->setParameters(std::move(*content.diff));
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Index count()-1 is the stretch added last in the constructor; its factor is 1 while no diff
    // is shown and 0 while the diff panel, with factor 1, is shown.
    row->setStretch(row->count() - 1, showDiff ? 0 : 1);
}

void ReviewFilesTab::paintCell(QPainter *painter, const QRect &cell, const CommitFile &file, int comments, int defects,
                               const MacosThemeData &theme, qreal devicePixelRatio)
{
    if (comments == 0 && defects == 0) {
        MatrixTable::paintStatusIcon(painter, cell, file.status, theme, devicePixelRatio);
        return;
    }
    QFont font = theme.typography.callout;
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    const QString commentText = QString::number(comments);
    const QString defectText = QString::number(defects);
    // Total width of both marks, so the pair can be centred: with 3 comments and 12 defects it is
    // 14+2+advance("3") + 4+14+2+advance("12").
    int width = 0;
    if (comments > 0)
        width += kMarkIcon + kGap + metrics.horizontalAdvance(commentText);
    if (defects > 0)
        width += (comments > 0 ? kPairGap : 0) + kMarkIcon + kGap + metrics.horizontalAdvance(defectText);
    int x = cell.center().x() - width / 2;
    const int iconTop = cell.center().y() - kMarkIcon / 2;
    painter->save();
    painter->setFont(font);
    auto mark = [&](DiffIconShape shape, const QColor &color, const QString &count) {
        painter->drawPixmap(x, iconTop, DiffIcon::pixmap(shape, kMarkIcon, color, devicePixelRatio));
        x += kMarkIcon + kGap;
        painter->setPen(color);
        const int advance = metrics.horizontalAdvance(count);
        painter->drawText(QRect(x, cell.top(), advance + 1, cell.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
        // x moves on by the advance alone, matching the width summed above.
        x += advance;
    };
    if (comments > 0)
        mark(DiffIconShape::chatBubble, theme.systemBlue, commentText);
    if (defects > 0) {
        if (comments > 0)
            x += kPairGap;
        mark(DiffIconShape::ant, theme.systemRed, defectText);
    }
    painter->restore();
}
