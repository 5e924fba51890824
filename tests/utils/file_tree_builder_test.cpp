/*
 * Tests buildFileTree, which turns a list of CommitFile into a FileTree of directory and leaf
 * nodes by splitting each filename on '/'. Each level is sorted with directories before files and
 * names compared by UTF-16 code units. Each leaf points at its file in the tree's own list, which
 * shares data with the list it was given. describe prints the tree depth first so a whole tree
 * compares as a QStringList. Other tests check that leaves survive changes to the caller's list,
 * and that paths of 50,000 levels can be built, compared, copied and freed.
 */
#include "core/utils/file_tree_builder.h"

#include <QTest>

namespace {

// Only the filename matters here; the status, the three zero counts and the empty patch are
// placeholders.
QList<CommitFile> filesNamed(const QStringList &names)
{
    QList<CommitFile> files;
    for (const QString &name : names)
        files.append(CommitFile{name, QStringLiteral("modified"), 0, 0, 0, std::nullopt});
    return files;
}

// The tree depth first, two spaces per level; a leaf shows the index of its file in the
// tree's list, which also proves it points into that list.
void describe(const FileTree &tree, const QList<FileTreeNode> &nodes, int depth, QStringList &out)
{
    for (const FileTreeNode &node : nodes) {
        // Two spaces per level, so a child of a root shows two spaces and a grandchild four.
        const QString indent(depth * 2, u' ');
        if (node.isDirectory) {
            out << indent + QStringLiteral("dir \"%1\"").arg(node.name);
            describe(tree, node.children, depth + 1, out);
        } else {
            // The pointer difference gives the file's index in the tree's list. If the pointer
            // lies outside that list, or a leaf has children, #-1 is printed instead.
            const qsizetype index = node.file - tree.files().constData();
            const bool inList = index >= 0 && index < tree.files().size() && node.children.isEmpty();
            out << indent + QStringLiteral("file \"%1\" #%2").arg(node.name).arg(inList ? index : -1);
        }
    }
}

QStringList describe(const FileTree &tree)
{
    QStringList out;
    describe(tree, tree.roots(), 0, out);
    return out;
}

} // namespace

class FileTreeBuilderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildsSortedTree_data();
    void buildsSortedTree();
    void leavesReferToTheGivenFiles();
    void deepPathsNeedNoStack();
};

void FileTreeBuilderTest::buildsSortedTree_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << QStringList() << QStringList();
    // 'S' sorts before 's' because upper-case letters have lower code units. Inside src, directory
    // a comes before file y, and both top directories come before file x.
    QTest::newRow("directories first, upper case first")
        << QStringList{QStringLiteral("x"), QStringLiteral("src/y"), QStringLiteral("src/a/z"), QStringLiteral("Src/w")}
        << QStringList{QStringLiteral("dir \"Src\""),       QStringLiteral("  file \"w\" #3"),
                       QStringLiteral("dir \"src\""),       QStringLiteral("  dir \"a\""),
                       QStringLiteral("    file \"z\" #2"), QStringLiteral("  file \"y\" #1"),
                       QStringLiteral("file \"x\" #0")};
    // "B" precedes "a" by code unit, and "a" precedes "a.txt" because a prefix sorts first.
    QTest::newRow("B before a, a before a.txt before b")
        << QStringList{QStringLiteral("b"), QStringLiteral("a.txt"), QStringLiteral("a"), QStringLiteral("B")}
        << QStringList{QStringLiteral("file \"B\" #3"), QStringLiteral("file \"a\" #2"),
                       QStringLiteral("file \"a.txt\" #1"), QStringLiteral("file \"b\" #0")};
    // The directory zz comes first even though "a" sorts before "zz" by name.
    QTest::newRow("a directory before a leaf that sorts first")
        << QStringList{QStringLiteral("a"), QStringLiteral("zz/b")}
        << QStringList{QStringLiteral("dir \"zz\""), QStringLiteral("  file \"b\" #1"),
                       QStringLiteral("file \"a\" #0")};
    // The emoji is stored as a surrogate pair whose first unit lies in D800–DBFF. By code unit
    // that sorts below FF5E, though its code point is higher; é is lowest.
    QTest::newRow("UTF-16 code units, not code points")
        << QStringList{QStringLiteral("\uFF5E"), QStringLiteral("\U0001F600"), QStringLiteral("\u00E9")}
        << QStringList{QStringLiteral("file \"\u00E9\" #2"), QStringLiteral("file \"\U0001F600\" #1"),
                       QStringLiteral("file \"\uFF5E\" #0")};
    QTest::newRow("shared directory is one node, no folding")
        << QStringList{QStringLiteral("a/b/c/one"), QStringLiteral("a/b/c/two")}
        << QStringList{QStringLiteral("dir \"a\""), QStringLiteral("  dir \"b\""), QStringLiteral("    dir \"c\""),
                       QStringLiteral("      file \"one\" #0"), QStringLiteral("      file \"two\" #1")};
    // Equal paths stay in their given order: f #0 before f #2, g #3 before g #4. Each occurrence
    // gets its own leaf, but the shared directory d is one node.
    QTest::newRow("duplicate paths give two leaves in the given order")
        << QStringList{QStringLiteral("d/f"), QStringLiteral("d/e"), QStringLiteral("d/f"), QStringLiteral("g"),
                       QStringLiteral("g")}
        << QStringList{QStringLiteral("dir \"d\""),       QStringLiteral("  file \"e\" #1"),
                       QStringLiteral("  file \"f\" #0"), QStringLiteral("  file \"f\" #2"),
                       QStringLiteral("file \"g\" #3"),   QStringLiteral("file \"g\" #4")};
    // The empty segment before the first slash becomes a directory named "".
    QTest::newRow("leading slash gives a directory with an empty name")
        << QStringList{QStringLiteral("/etc/hosts")}
        << QStringList{QStringLiteral("dir \"\""), QStringLiteral("  dir \"etc\""),
                       QStringLiteral("    file \"hosts\" #0")};
    // "/x/y" and "x/z" name different directories: x/z must not land under "/x".
    QTest::newRow("leading slash does not merge with the top level")
        << QStringList{QStringLiteral("/x/y"), QStringLiteral("x/z")}
        << QStringList{QStringLiteral("dir \"\""), QStringLiteral("  dir \"x\""), QStringLiteral("    file \"y\" #0"),
                       QStringLiteral("dir \"x\""), QStringLiteral("  file \"z\" #1")};
    // An empty segment between two slashes becomes a directory named "" under a, sorted before the
    // file c.
    QTest::newRow("double slash gives an empty directory")
        << QStringList{QStringLiteral("a//b"), QStringLiteral("a/c")}
        << QStringList{QStringLiteral("dir \"a\""), QStringLiteral("  dir \"\""), QStringLiteral("    file \"b\" #0"),
                       QStringLiteral("  file \"c\" #1")};
    // "//b" splits into "", "", "b", and "/" into "" and "". Both share the top "" directory, and
    // inside it the "" directory sorts before the "" file.
    QTest::newRow("slashes only") << QStringList{QStringLiteral("//b"), QStringLiteral("/")}
                                  << QStringList{QStringLiteral("dir \"\""), QStringLiteral("  dir \"\""),
                                                 QStringLiteral("    file \"b\" #0"), QStringLiteral("  file \"\" #1")};
    // An empty filename is a top-level leaf named "". A trailing slash gives an empty leaf inside
    // a. The directory is listed first.
    QTest::newRow("empty name and trailing slash")
        << QStringList{QStringLiteral(""), QStringLiteral("a/")}
        << QStringList{QStringLiteral("dir \"a\""), QStringLiteral("  file \"\" #1"), QStringLiteral("file \"\" #0")};
}

void FileTreeBuilderTest::buildsSortedTree()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(buildFileTree(filesNamed(names))), expected);
}

// The leaves point at the files of the given list, and stay valid after the caller
// changes or drops its list.
void FileTreeBuilderTest::leavesReferToTheGivenFiles()
{
    FileTree tree;
    {
        // The status is changed before building, so the later check shows that the tree keeps what
        // the list held at build time.
        QList<CommitFile> files = filesNamed({QStringLiteral("src/main.cpp"), QStringLiteral("README.md")});
        files[0].status = QStringLiteral("added");
        tree = buildFileTree(files);
        // Equal data pointers mean the tree holds the same shared list data, with no element
        // copies.
        QCOMPARE(tree.files().constData(), files.constData()); // shared, not copied
        // Root 0 is the src directory because directories sort first; its only child is main.cpp,
        // which points at element 0.
        QCOMPARE(tree.at(0).children.at(0).file, &tree.files().at(0));

        // Writing to the caller's list makes it detach, so the tree's shared copy keeps the old
        // name and only two files.
        files[0].filename = QStringLiteral("other/name.cpp");
        files.append(filesNamed({QStringLiteral("late")}));
    }
    const FileTreeNode &leaf = tree.at(0).children.at(0);
    QCOMPARE(leaf.name, QStringView(u"main.cpp"));
    QCOMPARE(leaf.file->filename, QStringLiteral("src/main.cpp"));
    QCOMPARE(leaf.file->status, QStringLiteral("added"));
    // Root 1 is the README.md leaf, after the directory.
    QCOMPARE(tree.at(1).file->filename, QStringLiteral("README.md"));
    QCOMPARE(tree.files().size(), 2);
}

// One file name of 50,000 levels (100 KB) is built, compared, copied and freed without a
// recursion per level.
void FileTreeBuilderTest::deepPathsNeedNoStack()
{
    // 50,000 levels of "d/" make a 100,000-character path.
    constexpr int levels = 50000;
    QString deep;
    for (int i = 0; i < levels; ++i)
        deep += QStringLiteral("d/");
    const QList<CommitFile> files = filesNamed({deep + QStringLiteral("leaf"), QStringLiteral("top")});
    {
        const FileTree tree = buildFileTree(files);
        FileTree copy = tree;
        // The comparison has to walk the whole deep branch too.
        QVERIFY(copy == tree);
        QCOMPARE(tree.size(), 2);
        const FileTreeNode *node = &tree.at(0);
        int depth = 0;
        while (node->isDirectory) {
            QCOMPARE(node->children.size(), 1);
            node = &node->children.at(0);
            ++depth;
        }
        QCOMPARE(depth, levels);
        QCOMPARE(node->file, &tree.files().at(0));
        // Reassigning copy frees the deep copy inside the scope. The new one-file tree must then
        // compare unequal.
        copy = buildFileTree(filesNamed({QStringLiteral("other")}));
        QVERIFY(!(copy == tree));
    }
}

QTEST_APPLESS_MAIN(FileTreeBuilderTest)
#include "file_tree_builder_test.moc"
