/*
 * Drives a FileTreePanel with simulated clicks and combo-box choices, then checks the rows its row
 * model gives, the body it shows for each loading state and the pixels it paints. Support helpers
 * build a tree from a list of paths and turn the model into indented strings: two spaces per
 * level, a trailing "/" for a directory and "+" for a collapsed one. clickRow scrolls a row into
 * view before clicking its centre, and chooseMode switches views the way a user would. Each test
 * builds its own panel, after initTestCase has installed the theme with light brightness so that
 * colour comparisons give the same result on any host.
 */
#include "support/file_tree_rows.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon_view.h"
#include "mac/ui/widgets/file_tree_panel.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

namespace {

void clickRow(FileTreePanel &panel, const QString &path)
{
    // A negative row means the path is not among the visible rows. QVERIFY2 prints the path and
    // returns from this helper only, so the calling test still records the failure.
    const int row = rowNamed(*panel.rowModel(), path);
    QVERIFY2(row >= 0, qPrintable(path));
    QAbstractItemView *list = panel.list();
    // Scrolling comes first because visualRect of a row below the viewport lies outside it, and
    // the click would miss.
    list->scrollTo(panel.rowModel()->index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(panel.rowModel()->index(row)).center());
}

void chooseMode(FileTreePanel &panel, const QString &item)
{
    // findText gives -1 for an unknown item, which leaves the combo box with no current item
    // instead of failing here.
    panel.viewModeMenu()->setCurrentIndex(panel.viewModeMenu()->findText(item));
}

} // namespace

class TestFileTreePanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        MacosTheme::instance().install();
        // The light override keeps theme colours fixed, whatever appearance the machine running
        // the tests uses.
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
    }

    void titleAndMenu()
    {
        FileTreePanel panel;
        QCOMPARE(panel.width(), 300);
        QCOMPARE(panel.titleLabel()->text(), QStringLiteral("Changed Files"));
        // The title uses the theme's secondary label colour, taken from the panel's own theme.
        QCOMPARE(panel.titleLabel()->palette().color(QPalette::WindowText), MacosTheme::of(&panel).secondaryLabelColor);
        QComboBox *menu = panel.viewModeMenu();
        QCOMPARE(menu->count(), 2);
        QCOMPARE(menu->itemText(0), QStringLiteral("Tree"));
        QCOMPARE(menu->itemText(1), QStringLiteral("List"));
        QCOMPARE(menu->currentText(), QStringLiteral("Tree"));
        QCOMPARE(panel.viewMode(), FileTreePanel::ViewMode::tree);
        // The panel's mode follows the combo box, so changing the menu alone is enough to switch
        // it.
        chooseMode(panel, QStringLiteral("List"));
        QCOMPARE(panel.viewMode(), FileTreePanel::ViewMode::flatList);
    }

    void states_data()
    {
        // Each row combines the loading and error flags with a tree. The expected body is the
        // progress circle, the list itself or the text of an empty or failed state.
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("shown"); // "progress", "rows" or the state's text
        QTest::newRow("loading") << true << false << QStringList() << "progress";
        // Loading wins over an error even when files are present.
        QTest::newRow("loading beats failed") << true << true << kTreeFixture << "progress";
        QTest::newRow("failed") << false << true << kTreeFixture << "Failed to load files";
        QTest::newRow("no files") << false << false << QStringList() << "No files changed";
        QTest::newRow("files") << false << false << kTreeFixture << "rows";
    }

    void states()
    {
        QFETCH(bool, loading);
        QFETCH(bool, failed);
        QFETCH(QStringList, paths);
        QFETCH(QString, shown);
        FileTreePanel panel;
        // Tree, loading flag and error are all set before the panel is shown, so only their final
        // combination decides the body.
        panel.setFileTree(treeOf(paths));
        panel.setLoading(loading);
        panel.setError(failed ? std::optional<QString>(QStringLiteral("Exception: offline")) : std::nullopt);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // For rows the body is the list widget itself. Otherwise it is a container that holds
        // either a ProgressCircle or an icon above a label.
        QWidget *body = panel.currentBody();
        if (shown == QLatin1String("progress")) {
            QVERIFY(body->findChild<ProgressCircle *>());
        } else if (shown == QLatin1String("rows")) {
            QCOMPARE(body, panel.list());
        } else {
            const QLabel *label = body->findChild<QLabel *>();
            QCOMPARE(label->text(), shown);
            QCOMPARE(label->palette().color(QPalette::WindowText), MacosTheme::of(&panel).secondaryLabelColor);
            const DiffIconView *icon = body->findChild<DiffIconView *>();
            QCOMPARE(icon->size(), QSize(48, 48));
            const bool error = shown == QLatin1String("Failed to load files");
            // Only the failure state uses the exclamation shape in system red. The empty state
            // draws a document in the label colour.
            QCOMPARE(icon->shape(), error ? DiffIconShape::exclamationCircle : DiffIconShape::document);
            QCOMPARE(icon->color(),
                     error ? MacosTheme::of(&panel).systemRed : MacosTheme::of(&panel).secondaryLabelColor);
            // QRect::bottom() is top + height - 1, so one more is subtracted to get the real gap.
            // With the icon at top 0 and height 48, bottom is 47, and a label at top 56 gives 56 -
            // 47 - 1 = 8.
            QCOMPARE(label->geometry().top() - icon->geometry().bottom() - 1, 8);
            // The failure's own text is never shown.
            for (const QLabel *any : panel.findChildren<QLabel *>())
                QVERIFY(!any->text().contains(QStringLiteral("offline")));
        }
    }

    void collapsingHidesTheRowsUnderADirectory()
    {
        FileTreePanel panel;
        panel.resize(300, 400);
        panel.setFileTree(treeOf(kTreeFixture));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        FileTreeRowModel &model = *panel.rowModel();

        // In the fixture "Src" and "src" are different directories. Collapsing "src" hides a/, z
        // and y but leaves "Src" open.
        clickRow(panel, QStringLiteral("src"));
        QCOMPARE(rowsOf(model), QStringList({"Src/", "  w", "src/+", "x"}));
        clickRow(panel, QStringLiteral("src"));
        // A second click on the same row expands it again, and every row comes back in its earlier
        // order.
        QCOMPARE(rowsOf(model), QStringList({"Src/", "  w", "src/", "  a/", "    z", "  y", "x"}));

        // "src/a" is collapsed first, then "src" above it. Both paths stay in collapsedPaths
        // independently.
        clickRow(panel, QStringLiteral("src/a"));
        clickRow(panel, QStringLiteral("src"));
        QCOMPARE(panel.collapsedPaths(), QSet<QString>({QStringLiteral("src"), QStringLiteral("src/a")}));
        clickRow(panel, QStringLiteral("src"));
        // When "src" is expanded again, the nested "a" keeps its own collapsed state and its file
        // stays hidden.
        QCOMPARE(rowsOf(model), QStringList({"Src/", "  w", "src/", "  a/+", "  y", "x"}));
    }

    void collapsedDirectoriesOutliveTheTree()
    {
        FileTreePanel panel;
        panel.resize(300, 400);
        panel.setFileTree(treeOf(kTreeFixture));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        clickRow(panel, QStringLiteral("src/a"));

        // Another commit: its own tree, where src/a holds other files.
        panel.setFileTree(treeOf({QStringLiteral("src/a/q"), QStringLiteral("src/b"), QStringLiteral("a/r")}));
        // Collapse state is kept by path, not by tree node. "src/a" in the new tree therefore
        // starts collapsed even though it holds different files.
        QCOMPARE(rowsOf(*panel.rowModel()), QStringList({"a/", "  r", "src/", "  a/+", "  b"}));
        chooseMode(panel, QStringLiteral("List"));
        // A round trip through list mode does not reset the collapsed set.
        chooseMode(panel, QStringLiteral("Tree"));
        QCOMPARE(rowsOf(*panel.rowModel()), QStringList({"a/", "  r", "src/", "  a/+", "  b"}));
    }

    void directoriesAreKnownByTheirRealPath()
    {
        FileTreePanel panel;
        panel.resize(300, 400);
        // A leading slash and a doubled slash produce directories with empty names, which are
        // shown as "/". The top "/" row holds the directory x of "/x/y", and "a" holds an
        // empty-named directory containing b.
        panel.setFileTree(treeOf({QStringLiteral("/x/y"), QStringLiteral("x/z"), QStringLiteral("a//b")}));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(rowsOf(*panel.rowModel()), QStringList({"/", "  x/", "    y", "a/", "  /", "    b", "x/", "  z"}));

        // The directory under the empty-named root has the path "/x", distinct from the top-level
        // "x", which stays expanded.
        clickRow(panel, QStringLiteral("/x"));
        QCOMPARE(panel.collapsedPaths(), QSet<QString>({QStringLiteral("/x")}));
        QCOMPARE(rowsOf(*panel.rowModel()), QStringList({"/", "  x/+", "a/", "  /", "    b", "x/", "  z"}));
        // "a/" is the path of the empty-named directory inside "a", so only b is hidden.
        clickRow(panel, QStringLiteral("a/"));
        QCOMPARE(rowsOf(*panel.rowModel()), QStringList({"/", "  x/+", "a/", "  /+", "x/", "  z"}));
    }

    void flatListSortsByNameAlone()
    {
        FileTreePanel panel;
        panel.resize(300, 400);
        panel.setFileTree(
            treeOf({QStringLiteral("Zeta.txt"), QStringLiteral("src/README.md"), QStringLiteral("alpha.txt"),
                    QStringLiteral("docs/README.md"), QStringLiteral("src/B.cpp")}));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        clickRow(panel, QStringLiteral("src")); // collapsed directories still give their files
        // Tree order here is case-sensitive: directories come before files, and "Zeta.txt" comes
        // before "alpha.txt".
        QCOMPARE(rowsOf(*panel.rowModel()), QStringList({"docs/", "  README.md", "src/+", "Zeta.txt", "alpha.txt"}));

        // List mode shows every file, including the files of the collapsed "src".
        chooseMode(panel, QStringLiteral("List"));
        const FileTreeRowModel &model = *panel.rowModel();
        // The flat list sorts by file name alone, ignoring case and directory. Both README.md rows
        // are next to each other, with docs before src as the tooltips show.
        QCOMPARE(rowsOf(model), QStringList({"alpha.txt", "B.cpp", "README.md", "README.md", "Zeta.txt"}));
        // The tooltip carries the full path, which tells apart rows that have the same name.
        QCOMPARE(model.index(2).data(Qt::ToolTipRole).toString(), QStringLiteral("docs/README.md"));
        QCOMPARE(model.index(3).data(Qt::ToolTipRole).toString(), QStringLiteral("src/README.md"));
        QCOMPARE(model.index(0).data(Qt::ToolTipRole).toString(), QStringLiteral("alpha.txt"));
    }

    void selectionShowsInBothModes()
    {
        FileTreePanel panel;
        panel.resize(300, 400);
        panel.setFileTree(treeOf(kTreeFixture));
        // Only the filename matters for selection here. The selection is set before the panel is
        // shown.
        panel.setSelectedFile(CommitFile{QStringLiteral("src/a/z"), QStringLiteral("modified"), 0, 0, 0, {}});
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const FileTreeRowModel &model = *panel.rowModel();

        // Grabs the list viewport and samples a pixel 4 in from the row's right end, at its
        // vertical centre, to read the row's background tint.
        auto tintAt = [&panel, &model](const QString &path) {
            const QModelIndex index = model.index(rowNamed(model, path));
            const QRect rect = panel.list()->visualRect(index);
            return panel.list()->viewport()->grab().toImage().pixelColor(rect.right() - 4, rect.center().y());
        };
        // Tree, List, Tree checks that the selection survives a switch in both directions. The
        // selected row is looked up again each time because its index changes with the mode.
        for (const QString &mode : {QStringLiteral("Tree"), QStringLiteral("List"), QStringLiteral("Tree")}) {
            chooseMode(panel, mode);
            const int selected = rowNamed(model, QStringLiteral("src/a/z"));
            QVERIFY(model.index(selected).data(FileTreeRowModel::IsSelectedRole).toBool());
            QCOMPARE(
                model.index(rowNamed(model, QStringLiteral("src/y"))).data(FileTreeRowModel::IsSelectedRole).toBool(),
                false);
            const QColor tinted = tintAt(QStringLiteral("src/a/z"));
            const QColor plain = tintAt(QStringLiteral("src/y"));
            // A selected row is bluish (blue more than 10 above red), while an unselected row is
            // grey (blue equal to red).
            QVERIFY2(tinted.blue() > tinted.red() + 10, qPrintable(mode + tinted.name()));
            QCOMPARE(plain.blue(), plain.red());
        }
        // The dark appearance tints more strongly.
        MacosTheme::instance().setBrightnessOverride(Brightness::dark);
        const QColor dark = tintAt(QStringLiteral("src/a/z"));
        // Light is restored before the expectation is built from a separately created dark theme.
        // Later tests therefore still see light colours.
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
        const MacosThemeData darkTheme = createDarkTheme();
        // The dark tint's blue channel must be within 4 of 80% canvas plus 20% system blue. For
        // example, a canvas blue of 30 and a system blue of 255 give 24 + 51 = 75.
        QVERIFY(qAbs(dark.blue() - (darkTheme.canvasColor.blue() * 0.8 + darkTheme.systemBlue.blue() * 0.2)) < 4);
    }

    void clicksReportFilesAndToggleDirectories()
    {
        FileTreePanel panel;
        panel.resize(300, 400);
        panel.setFileTree(treeOf(kTreeFixture));
        QList<CommitFile> selected;
        // The callback selects the file and replaces the tree while the panel is still handling
        // the click. This checks that the panel copes with its model being rebuilt from inside its
        // own click.
        panel.setOnFileSelected([&](const CommitFile &file) {
            selected.append(file);
            // The screen answers with the selection and a new tree built from the same files.
            panel.setSelectedFile(file);
            panel.setFileTree(treeOf(kTreeFixture));
        });
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        clickRow(panel, QStringLiteral("src/y"));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().filename, QStringLiteral("src/y"));
        // Clicking a directory toggles it and is not reported, so the count stays at one.
        clickRow(panel, QStringLiteral("Src"));
        QCOMPARE(selected.size(), 1);
        chooseMode(panel, QStringLiteral("List"));
        // In list mode the same full path finds the row, and the file is reported with that path.
        clickRow(panel, QStringLiteral("Src/w"));
        QCOMPARE(selected.last().filename, QStringLiteral("Src/w"));
    }

    void rowsStretchToTheWidestRow()
    {
        FileTreePanel panel;
        panel.resize(300, 400);
        panel.setFileTree(treeOf({QStringLiteral("a/b"), QStringLiteral("c")}));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QAbstractItemView *list = panel.list();
        // With short names every row fills the viewport, and there is nothing to scroll sideways.
        QCOMPARE(list->visualRect(panel.rowModel()->index(0)).width(), list->viewport()->width());
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);

        const QString longName = QStringLiteral("a_rather_long_file_name_that_does_not_fit_the_panel_at_all.cpp");
        panel.setFileTree(treeOf({QStringLiteral("deep/er/still/") + longName, QStringLiteral("c")}));
        // QTRY polls until the condition holds or times out, which lets the width update land
        // after queued events.
        QTRY_VERIFY(list->horizontalScrollBar()->maximum() > 0);
        QFont font = MacosTheme::of(&panel).typography.body;
        font.setWeight(QFont::DemiBold);
        // This is a lower bound: fixed widths plus the long name's advance in the demibold body
        // font. contentWidth must reach at least that.
        const int needed = 3 * 16 + 8 + 16 + 16 + 8 + QFontMetrics(font).horizontalAdvance(longName);
        QVERIFY2(panel.rowModel()->contentWidth() >= needed, qPrintable(QString::number(needed)));
        // Rows are as wide as the content, which is wider than the viewport here, and that is why
        // the scroll bar has a range.
        QCOMPARE(list->visualRect(panel.rowModel()->index(0)).width(), panel.rowModel()->contentWidth());

        // Collapsing the long row's directory narrows the rows again.
        clickRow(panel, QStringLiteral("deep"));
        QTRY_COMPARE(list->horizontalScrollBar()->maximum(), 0);
    }
};

// QTEST_MAIN supplies main() with an application object. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestFileTreePanel)
#include "file_tree_panel_test.moc"
