#pragma once

#include "core/models/commit_file.h"
#include "core/models/file_tree.h"

#include <QAbstractListModel>
#include <QFont>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The rows of the changed-files panel: the tree flattened depth first, directory rows followed
// by their children unless collapsed, or every file alone sorted by its name in lower case.
// Collapsing and opening a directory remove and insert only the rows under it.
//
// Directories are known by their real path, the prefix of their files' names up to them
// ("src/a"; "/x" under a leading "/"), so a collapsed path stays collapsed in every tree that
// has it.
class FileTreeRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Mode { tree, flatList };
    enum Role {
        DepthRole = Qt::UserRole + 1,
        IsDirectoryRole,
        IsCollapsedRole,
        IsSelectedRole,
        PathRole, // a directory's path, a file's name
    };

    // Row geometry, also what the painted width of a row is made of.
    static constexpr int kIndent = 16;
    static constexpr int kTreeLeft = 8;
    static constexpr int kTreeRight = 16;
    static constexpr int kFlatPadding = 12;
    static constexpr int kChevronSize = 12;
    static constexpr int kChevronGap = 4;
    static constexpr int kFolderSize = 16;
    static constexpr int kIconSize = 16;
    static constexpr int kIconGap = 8;

    struct Row {
        const FileTreeNode *node = nullptr;
        // A file row's file; for a directory, a file under it, whose name begins with its path.
        const CommitFile *file = nullptr;
        int depth = 0;
        int pathLength = 0; // directories: the length of their path
        int subtreeEnd = 0; // the place after the last row under this one, when all are open
        float textWidth = 0;
        float treeWidth = 0;     // painted width in the tree
        float subtreeWidest = 0; // the widest tree row from this one to subtreeEnd
        bool directory = false;
        bool collapsed = false;

        bool isDirectory() const { return directory; }
        QStringView path() const
        {
            return isDirectory() ? QStringView(file->filename).left(pathLength) : QStringView(file->filename);
        }
    };

    explicit FileTreeRowModel(QObject *parent = nullptr);

    void setTree(FileTree tree);
    const FileTree &tree() const { return m_tree; }
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setSelectedFilename(std::optional<QString> filename);
    // The fonts of a row's name, plain and selected, which its width is measured with.
    void setFonts(const QFont &regular, const QFont &selected);

    // Collapses an open directory row or opens a collapsed one.
    void toggle(int row);
    const QSet<QString> &collapsedPaths() const { return m_collapsed; }

    const Row &rowAt(int row) const { return m_all[size_t(rows()[size_t(row)])]; }
    bool isSelected(int row) const;
    // The width of the widest row.
    int contentWidth() const { return m_contentWidth; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    // The widest row changed.
    void contentWidthChanged();

private:
    // Advances of the ASCII characters, so that a name is measured without laying it out.
    struct Advances {
        QFont font;
        float ascii[128] = {};
        void measure(const QFont &font);
        float width(QStringView text) const;
    };

    const std::vector<int> &rows() const { return m_mode == Mode::tree ? m_treeRows : m_flatRows; }
    void rebuild();
    void appendAll(const QList<FileTreeNode> &roots);
    void appendShown(int begin, int end, std::vector<int> &out) const;
    void buildFlatRows();
    void measure(Row &row) const;
    float rowWidth(const Row &row) const;
    void updateContentWidth();
    void setContentWidth(float widest);

    FileTree m_tree;
    Mode m_mode = Mode::tree;
    // Every node depth first, as if no directory were collapsed, made once per tree; the rows
    // shown are places in it, so collapsing and opening only move places.
    std::vector<Row> m_all;
    std::vector<int> m_treeRows;
    std::vector<int> m_flatRows;
    bool m_flatBuilt = false;
    QSet<QString> m_collapsed;
    std::optional<QString> m_selected;
    Advances m_regular;
    Advances m_emphasis;
    int m_contentWidth = 0;
};
