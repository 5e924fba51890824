#pragma once

#include "mac/ui/widgets/diff_panel.h"
#include "mac/ui/widgets/matrix_table.h"

#include <QWidget>
#include <functional>
#include <optional>

class QToolButton;

// The commits-by-files matrix of the selected review and, while a cell is selected, the diff
// of that cell beside it.
class ReviewFilesTab : public QWidget {
    Q_OBJECT
public:
    // Comments (on a line) and defects of a cell.
    using Counts = std::function<std::pair<int, int>(const QString &commitSha, const QString &path)>;

    struct Content {
        QList<MatrixColumn> columns;
        QStringList files;
        MatrixTable::GetFile getFile;
        std::optional<MatrixCell> selectedCell;
        Counts counts;
        bool canAddCommits = false;
        // Given while a cell is selected.
        std::optional<DiffPanel::Parameters> diff;
    };

    explicit ReviewFilesTab(QWidget *parent = nullptr);

    void setContent(Content content);

    MatrixTable *matrix() const { return m_matrix; }
    DiffPanel *diffPanel() const { return m_diff; }
    QToolButton *addCommitsButton() const { return m_addCommits; }

    // The comment and defect marks of a cell, or its status icon when it has neither.
    static void paintCell(QPainter *painter, const QRect &cell, const CommitFile &file, int comments, int defects,
                          const MacosThemeData &theme, qreal devicePixelRatio);

Q_SIGNALS:
    void cellTapped(const QString &commitSha, const CommitFile &file);
    void addCommitsRequested();

private:
    MatrixTable *m_matrix;
    QWidget *m_separator;
    DiffPanel *m_diff;
    QToolButton *m_addCommits = nullptr;
    Counts m_counts;
    QList<MatrixColumn> m_columns;
    QStringList m_files;
};
