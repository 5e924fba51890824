// libFuzzer target: the patch parser and the tree builder must accept any text and keep
// their invariants. Each input is read as UTF-8 (a patch, and its lines as file names) and
// as raw UTF-16 (a patch).
#include "core/utils/diff_parser.h"
#include "core/utils/file_tree_builder.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

namespace {

// Aborts the process on a broken invariant, so libFuzzer treats the input as a crash and keeps it.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Checks every parsed line against the raw text split on '\n'. Positions are 1-based line indexes
// that strictly increase and never pass the line count; for "@@ h\n+a" the lines sit at 1 and 2.
void checkPatch(const QString &text)
{
    const DiffLineList lines = parsePatch(text);
    // Empty text must give no lines at all, and the position checks below would not apply to it.
    if (text.isEmpty()) {
        require(lines.isEmpty());
        return;
    }
    const QStringList raw = text.split(u'\n');
    int lastPosition = 0;
    for (const DiffLine &line : lines) {
        require(line.position() > lastPosition && line.position() <= raw.size());
        lastPosition = line.position();
        // The content lies inside the list's own text and is the raw line, less its marker.
        require(line.content().data() >= lines.text().constData()
                && line.content().data() + line.content().size() <= lines.text().constData() + lines.text().size());
        // position - 1 turns the 1-based position into an index into raw.
        const QString &source = raw.at(line.position() - 1);
        switch (line.type()) {
        case DiffLineType::header:
            // A header keeps its whole raw line as content and has no line numbers.
            require(source.startsWith(QStringLiteral("@@")) && line.content() == source);
            require(!line.oldLineNumber() && !line.newLineNumber());
            break;
        case DiffLineType::addition:
            // An addition must start with '+', its content is the rest of the line, and it carries
            // a new line number only.
            require(source.startsWith(u'+') && line.content() == QStringView(source).sliced(1));
            require(!line.oldLineNumber() && line.newLineNumber() && *line.newLineNumber() >= 0);
            break;
        case DiffLineType::deletion:
            require(source.startsWith(u'-') && line.content() == QStringView(source).sliced(1));
            require(line.oldLineNumber() && !line.newLineNumber() && *line.oldLineNumber() >= 0);
            break;
        case DiffLineType::context:
            // An empty raw line is taken as context with empty content; otherwise a context line
            // starts with a space, which is dropped.
            require(source.isEmpty() || source.startsWith(u' '));
            require(line.content() == (source.isEmpty() ? QStringView() : QStringView(source).sliced(1)));
            require(line.oldLineNumber() && line.newLineNumber() && *line.oldLineNumber() >= 0
                    && *line.newLineNumber() >= 0);
            break;
        }
    }
}

// A level is in order when directories come before files, names rise, each directory name appears
// once, and files with equal names keep the order of their pointers into files().
bool sortedLevel(const QList<FileTreeNode> &nodes)
{
    for (qsizetype i = 1; i < nodes.size(); ++i) {
        const FileTreeNode &a = nodes[i - 1];
        const FileTreeNode &b = nodes[i];
        if (a.isDirectory != b.isDirectory) {
            if (!a.isDirectory)
                return false;
        } else if (b.name < a.name) {
            return false;
        } else if (a.name == b.name && (a.isDirectory || b.file < a.file)) {
            return false; // one node per directory; equal file names keep the given order
        }
    }
    return true;
}

// Checks one level, then recurses into directories, and returns the number of file leaves under
// it.
qsizetype checkLevel(const FileTree &tree, const QList<FileTreeNode> &nodes)
{
    require(sortedLevel(nodes));
    qsizetype leaves = 0;
    for (const FileTreeNode &node : nodes) {
        if (node.isDirectory) {
            require(!node.file);
            leaves += checkLevel(tree, node.children);
            continue;
        }
        require(node.children.isEmpty() && node.file);
        // The leaf's pointer must land inside tree.files(); the offset from constData() is its
        // index.
        const qsizetype index = node.file - tree.files().constData();
        require(index >= 0 && index < tree.files().size());
        const QString &name = node.file->filename;
        // The leaf is named by the last path segment: "a/b.txt" gives "b.txt". With no slash,
        // lastIndexOf gives -1 and the whole name is kept.
        require(node.name == QStringView(name).sliced(name.lastIndexOf(u'/') + 1));
        ++leaves;
    }
    return leaves;
}

// Each input line becomes one file name, so empty input still gives one file with an empty name.
void checkTree(const QString &text)
{
    QList<CommitFile> files;
    for (const QString &name : text.split(u'\n'))
        files.append(CommitFile{name, QStringLiteral("modified"), 0, 0, 0, std::nullopt});
    const FileTree tree = buildFileTree(files);
    // There must be exactly as many leaves as files.
    require(checkLevel(tree, tree.roots()) == files.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The same bytes are read in two ways: as UTF-8, with invalid sequences replaced during
    // decoding, and below as UTF-16.
    const QString utf8 = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    checkPatch(utf8);
    checkTree(utf8);
    // Reads the bytes as UTF-16 code units. size / 2 drops a trailing odd byte.
    checkPatch(QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2)));
    return 0;
}
