#pragma once

#include "core/models/commit_file.h"
#include "core/models/matrix_cell.h"
#include "core/models/matrix_column.h"
#include "core/viewmodels/matrix_table_model.h"
#include "mac/ui/common/macos_theme_data.h"
#include "mac/ui/widgets/diff_icon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QStackedLayout;
class QTableView;

// The commits-by-files matrix: one row per file path, one column per commit, a cell showing
// whether and how that commit changed that file. The file column and the header row stay in
// place while the cells scroll. Pick a cell with the pointer or walk with the arrow keys, which
// skip the cells without a file; the matrix keeps no selection of its own: the screen passes
// the selected cell again after each tap.
//
// Only the cells in view are painted, and only they are asked for their file.
class MatrixTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFileColumnWidth = 160;
    static constexpr int kCommitColumnWidth = 80;
    static constexpr int kTrailingColumnWidth = 40;
    static constexpr int kRowHeight = 32;
    static constexpr int kCellPadding = 8;
    static constexpr int kStatusIconSize = 20;
    static constexpr int kHeaderFontSize = 13;
    static constexpr qreal kGridLine = 0.5;
    // Commit columns that a matrix without a width limit shows before it scrolls.
    static constexpr int kUnboundedColumns = 4;

    using GetFile = MatrixTableModel::GetFile;
    using OnCellTap = std::function<void(const QString &commitSha, const CommitFile &file)>;
    // Paints the content of a cell that has a file into `cell` (clipped to it).
    using CellBuilder =
        std::function<void(QPainter *painter, const QRect &cell, const QString &commitSha, const CommitFile &file)>;

    explicit MatrixTable(QWidget *parent = nullptr);
    ~MatrixTable() override;

    void setMatrix(QList<MatrixColumn> columns, QStringList files, GetFile getFile);
    void setSelectedCell(std::optional<MatrixCell> cell);
    void setOnCellTap(OnCellTap onCellTap);
    void setLoading(bool loading);
    // None shows each file's status icon.
    void setCellBuilder(CellBuilder cellBuilder);
    // Shown in an extra column after the last commit, in the header row only. The matrix takes
    // ownership; none removes the column.
    void setTrailingHeader(QWidget *header);

    const QList<MatrixColumn> &columns() const { return m_model->columns(); }
    const QStringList &files() const { return m_model->files(); }
    const std::optional<MatrixCell> &selectedCell() const { return m_model->selectedCell(); }
    bool isLoading() const { return m_loading; }
    MatrixTableModel *model() const { return m_model; }
    // The grid: the file column is its vertical header, the commit labels its horizontal one.
    QTableView *grid() const;
    // The centred text of an empty matrix.
    QLabel *emptyLabel() const { return m_emptyLabel; }
    // The page shown: the progress circle, the empty text or the grid.
    QWidget *currentPage() const;

    // The width of the file column and the commit columns for `available` width, or for a
    // matrix without a width limit when none (then at most kUnboundedColumns commits show).
    static int gridWidth(int columnCount, bool hasTrailing, std::optional<int> available);

    // The symbol of a file's status: plus, pencil, trash, arrow, or a document for any other.
    static DiffIconStyle statusIcon(const QString &status);
    // The status symbol centred in `cell`, as a cell without its own content shows it.
    static void paintStatusIcon(QPainter *painter, const QRect &cell, const QString &status,
                                const MacosThemeData &theme, qreal devicePixelRatio);

    // Scrolls the cells, by jumps, so that the cell is in view; the file column and the header
    // row follow.
    void ensureCellVisible(int column, int row);

    QSize sizeHint() const override;

private:
    class GridView;
    class HeaderView;
    class CellDelegate;

    bool handleKeyEvent(QKeyEvent *event);
    void tapCell(int row, int column);
    QRegion selectionRegion() const;
    void updatePage();
    void updateGridWidth();
    void applySectionSizes();
    void placeTrailingHeader();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintCorner(QWidget *corner);

    MatrixTableModel *m_model;
    GridView *m_grid;
    CellDelegate *m_delegate;
    QStackedLayout *m_stack;
    QWidget *m_loadingPage;
    QWidget *m_emptyPage;
    QLabel *m_emptyLabel;
    QPointer<QWidget> m_trailingHeader;
    QWidget *m_corner = nullptr;
    OnCellTap m_onCellTap;
    CellBuilder m_cellBuilder;
    bool m_loading = false;
};
