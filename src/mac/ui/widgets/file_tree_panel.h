#pragma once

#include "core/models/commit_file.h"
#include "core/models/file_tree.h"
#include "core/viewmodels/file_tree_row_model.h"
#include "mac/ui/common/macos_theme_data.h"
#include "mac/ui/widgets/diff_icon.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QAbstractItemView;
class QStackedLayout;

// The changed files of a commit in a 300-px column: the title "Changed Files", a menu that
// switches between a collapsible directory tree and a flat list sorted by file name, and the
// rows, the selected file highlighted. A click on a file reports it; the screen selects it.
// Collapsed directories and the chosen presentation outlive the trees the screen passes.
class FileTreePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kStateIconSize = 48;
    static constexpr int kStateGap = 8;

    using ViewMode = FileTreeRowModel::Mode;
    using OnFileSelected = std::function<void(const CommitFile &file)>;

    explicit FileTreePanel(QWidget *parent = nullptr);
    ~FileTreePanel() override;

    // The panel keeps the tree (and so the files its rows point to) while it shows it.
    void setFileTree(FileTree tree);
    void setLoading(bool loading);
    // Set when the files failed to load; the text itself is not shown.
    void setError(std::optional<QString> error);
    // Matched by file name.
    void setSelectedFile(std::optional<CommitFile> file);
    void setOnFileSelected(OnFileSelected onFileSelected);

    ViewMode viewMode() const { return m_model->mode(); }
    const QSet<QString> &collapsedPaths() const { return m_model->collapsedPaths(); }
    FileTreeRowModel *rowModel() const { return m_model; }
    QAbstractItemView *list() const;
    QComboBox *viewModeMenu() const { return m_menu; }
    QLabel *titleLabel() const { return m_title; }
    // The body shown: the progress circle, the failed or empty state, or the rows.
    QWidget *currentBody() const;
    QWidget *emptyState() const { return m_emptyPage; }

    // Added: plus, removed: minus, renamed: arrow, anything else: pencil, each in a circle.
    static DiffIconStyle statusIcon(const CommitFile &file);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class RowDelegate;
    class RowList;

    void updateBody();
    void activate(const QModelIndex &index);

    FileTreeRowModel *m_model;
    RowList *m_list;
    RowDelegate *m_delegate;
    QLabel *m_title;
    QComboBox *m_menu;
    QStackedLayout *m_body;
    QWidget *m_loadingPage;
    QWidget *m_errorPage;
    QWidget *m_emptyPage;
    OnFileSelected m_onFileSelected;
    bool m_loading = false;
    std::optional<QString> m_error;
};
