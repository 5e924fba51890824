/*
 * Tests the helpers behind the diff panel: gutter and content widths, which diff row a review
 * comment is anchored to, how rows and the blocks shown under them map to pixel heights, and short
 * comment ages. Anchoring runs either on kPatch as parsed by parsePatch or on a made-up whole
 * file. It reports each placed comment by its row index, and commentsOn reports them by their
 * index in the list.
 */
#include "core/utils/comment_age.h"
#include "core/utils/diff_comment_anchors.h"
#include "core/utils/diff_panel_geometry.h"
#include "core/utils/diff_parser.h"
#include "core/utils/diff_row_layout.h"

#include <QTest>

using Blocks = QList<DiffRowLayout::Block>;
using Indices = QList<int>;

namespace {

// Two hunks as git writes them, with the no-newline marker between them (skipped, but it
// counts for the positions after it):
//   index 0 pos 1 header | 1 pos 2 " a" old 10 new 12 | 2 pos 3 "-b" old 11 | 3 pos 4 "+c" new 13
//   4 pos 5 "+d" new 14 | 5 pos 6 " e" old 12 new 15 | (pos 7 marker) | 6 pos 8 header
//   7 pos 9 "-x" old 20 | 8 pos 10 "+y" new 23
const QString kPatch = QStringLiteral("@@ -10,5 +12,7 @@ void f()\n a\n-b\n+c\n+d\n e\n\\ No newline at end of file\n"
                                      "@@ -20 +23 @@\n-x\n+y");
// The file the panel shows; comments on any other path, or with no path, are not placed.
const QString kPath = QStringLiteral("src/app.cpp");

// The defaults give a comment on the new side of kPath; passing std::nullopt leaves the position
// or the line unset.
Comment commentAt(std::optional<qint64> position, std::optional<qint64> line, bool onOldSide = false,
                  std::optional<QString> path = kPath)
{
    Comment comment;
    comment.body = QStringLiteral("note");
    comment.path = path;
    comment.position = position;
    comment.line = line;
    comment.onOldSide = onOldSide;
    return comment;
}

QList<FullContextLine> wholeFile(int count)
{
    QList<FullContextLine> lines;
    for (int i = 1; i <= count; ++i)
        lines.append({i, QStringLiteral("line %1").arg(i), i % 2 == 0});
    return lines;
}

// Anchor lines in the order the anchors come back, so each row checks both placement and order.
Indices linesOf(const DiffCommentAnchors &anchors)
{
    Indices lines;
    for (const auto &anchor : anchors.anchors())
        lines.append(anchor.line);
    return lines;
}

} // namespace

class TestDiffPanelLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gutterWidth_data()
    {
        QTest::addColumn<QString>("patch");
        QTest::addColumn<int>("gutter");
        // The gutter width follows the digit count of the largest line number on either side: 24
        // for one digit, then 8 more per digit, giving 32, 40 and 48.
        QTest::newRow("one digit") << QStringLiteral("@@ -1,2 +1,2 @@\n a\n-b\n+c") << 24;
        QTest::newRow("up to 9") << QStringLiteral("@@ -9 +8 @@\n a") << 24;
        QTest::newRow("two digits on the old side only") << QStringLiteral("@@ -10 +1 @@\n-a") << 32;
        QTest::newRow("up to 999") << QStringLiteral("@@ -998 +999 @@\n a") << 40;
        QTest::newRow("four digits") << QStringLiteral("@@ -1 +1000 @@\n+a") << 48;
        // Hunk headers give no line numbers, so a patch of only headers, or no patch, gets the
        // one-digit minimum.
        QTest::newRow("only headers") << QStringLiteral("@@ -500 +500 @@\n@@ -900 +900 @@") << 24;
        QTest::newRow("no lines") << QString() << 24;
    }

    void gutterWidth()
    {
        QFETCH(QString, patch);
        QFETCH(int, gutter);
        QCOMPARE(DiffPanelGeometry::gutterWidth(DiffPanelGeometry::largestLineNumber(parsePatch(patch))), gutter);
    }

    void wholeFileWidths()
    {
        const QList<FullContextLine> lines = wholeFile(120);
        QCOMPARE(DiffPanelGeometry::gutterWidth(DiffPanelGeometry::largestLineNumber(lines)), 40);
        QCOMPARE(DiffPanelGeometry::longestContent(lines), qsizetype(8)); // "line 100"
        // 40 + 14 + 20 + 8 a character
        QCOMPARE(DiffPanelGeometry::contentWidth(40, 8), qint64(138));
        // The same sum with a million characters: 24 + 14 + 20 + 8 × 1,000,000 = 8,000,058.
        QCOMPARE(DiffPanelGeometry::contentWidth(24, 1'000'000), qint64(8'000'058));
    }

    void diffAnchoring_data()
    {
        QTest::addColumn<Comment>("comment");
        QTest::addColumn<Indices>("lines");
        // A comment's position is one less than the pos column in the kPatch table, so position 2
        // is pos 3, the deletion at index 2.
        QTest::newRow("position 0 is the first hunk header") << commentAt(0, std::nullopt) << Indices{0};
        QTest::newRow("position 2 is the deletion") << commentAt(2, std::nullopt) << Indices{2};
        // Position 7 is pos 8, the second header, which sits at index 6 because the marker at pos
        // 7 has no row.
        QTest::newRow("position counts the skipped marker") << commentAt(7, std::nullopt) << Indices{6};
        // Position 6 is the marker itself, which has no row, so the comment is not placed.
        QTest::newRow("position of the skipped marker") << commentAt(6, std::nullopt) << Indices{};
        QTest::newRow("position past the patch") << commentAt(40, std::nullopt) << Indices{};
        QTest::newRow("position wins over line") << commentAt(3, 12) << Indices{3};
        QTest::newRow("new line of a context line") << commentAt(std::nullopt, 12) << Indices{1};
        QTest::newRow("new line of an addition") << commentAt(std::nullopt, 23) << Indices{8};
        QTest::newRow("old side: context line") << commentAt(std::nullopt, 12, true) << Indices{5};
        QTest::newRow("old side: deletion") << commentAt(std::nullopt, 11, true) << Indices{2};
        QTest::newRow("new side has no line 11") << commentAt(std::nullopt, 11) << Indices{};
        QTest::newRow("neither position nor line") << commentAt(std::nullopt, std::nullopt) << Indices{};
        QTest::newRow("other file") << commentAt(2, std::nullopt, false, QStringLiteral("src/app.h")) << Indices{};
        QTest::newRow("no path") << commentAt(2, std::nullopt, false, std::nullopt) << Indices{};
        // Far above any line, and on the same filter bucket as a real one (12 + 65536).
        QTest::newRow("line sharing a bucket with a real one") << commentAt(std::nullopt, 65548) << Indices{};
    }

    void diffAnchoring()
    {
        QFETCH(Comment, comment);
        QFETCH(Indices, lines);
        const DiffCommentAnchors anchors = DiffCommentAnchors::forDiff({comment}, kPath, parsePatch(kPatch));
        QCOMPARE(linesOf(anchors), lines);
    }

    void wholeFileAnchoring_data()
    {
        QTest::addColumn<Comment>("comment");
        QTest::addColumn<Indices>("lines");
        QTest::newRow("by line") << commentAt(std::nullopt, 3) << Indices{2};
        QTest::newRow("side is not looked at") << commentAt(std::nullopt, 3, true) << Indices{2};
        QTest::newRow("position is not looked at") << commentAt(1, 4) << Indices{3};
        QTest::newRow("only a position") << commentAt(1, std::nullopt) << Indices{};
        QTest::newRow("line past the end") << commentAt(std::nullopt, 6) << Indices{};
        QTest::newRow("other file") << commentAt(std::nullopt, 3, false, QStringLiteral("x")) << Indices{};
    }

    void wholeFileAnchoring()
    {
        QFETCH(Comment, comment);
        QFETCH(Indices, lines);
        QCOMPARE(linesOf(DiffCommentAnchors::forFullContext({comment}, kPath, wholeFile(5))), lines);
    }

    // Cards follow their line in the order of the list, whichever rule placed them; the pill
    // counts the file's comments, placed or not.
    void commentsOfALineKeepTheirOrder()
    {
        const QList<Comment> comments = {
            commentAt(std::nullopt, 12), commentAt(std::nullopt, 99), commentAt(1, std::nullopt),
            commentAt(std::nullopt, 12, false, QStringLiteral("x")), commentAt(std::nullopt, 12)};
        const DiffCommentAnchors anchors = DiffCommentAnchors::forDiff(comments, kPath, parsePatch(kPatch));
        QCOMPARE(anchors.commentsOn(1), (Indices{0, 2, 4}));
        QVERIFY(anchors.hasComments(1));
        QVERIFY(!anchors.hasComments(2));
        QCOMPARE(DiffCommentAnchors::countOnFile(comments, kPath), 4);
    }

    void rowLayout_data()
    {
        QTest::addColumn<Blocks>("blocks");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("inBlock");
        QTest::addColumn<int>("offset");
        const Blocks two = {{5, 30}, {2, 50}};
        QTest::newRow("first row") << Blocks{} << 0 << 0 << false << 0;
        QTest::newRow("inside a row") << Blocks{} << 47 << 2 << false << 7;
        QTest::newRow("last pixel") << Blocks{} << 199 << 9 << false << 19;
        QTest::newRow("below the rows") << Blocks{} << 200 << -1 << false << 0;
        QTest::newRow("above the rows") << Blocks{} << -1 << -1 << false << 0;
        QTest::newRow("row before a block") << two << 59 << 2 << false << 19;
        QTest::newRow("top of a block") << two << 60 << 2 << true << 0;
        QTest::newRow("end of a block") << two << 109 << 2 << true << 49;
        QTest::newRow("row after a block") << two << 110 << 3 << false << 0;
        QTest::newRow("second block") << two << 170 << 5 << true << 0;
        QTest::newRow("row after both") << two << 200 << 6 << false << 0;
        QTest::newRow("blocks of one line are joined") << Blocks{{2, 10}, {2, 15}} << 84 << 2 << true << 24;
        // A zero height, a line past the last row and a negative line are all ignored, leaving
        // plain rows, so y 20 is the top of row 1.
        QTest::newRow("empty and stray blocks are dropped")
            << Blocks{{1, 0}, {40, 90}, {-1, 5}} << 20 << 1 << false << 0;
    }

    void rowLayout()
    {
        QFETCH(Blocks, blocks);
        QFETCH(int, y);
        QFETCH(int, line);
        QFETCH(bool, inBlock);
        QFETCH(int, offset);
        DiffRowLayout layout(10, 20);
        layout.setBlocks(blocks);
        const DiffRowLayout::Hit hit = layout.hitTest(y);
        QCOMPARE(hit.line, line);
        QCOMPARE(hit.inBlock, inBlock);
        QCOMPARE(hit.offset, offset);
        // Every row's top leads back to that row.
        for (int i = 0; i < layout.lineCount(); ++i) {
            const DiffRowLayout::Hit top = layout.hitTest(layout.lineTop(i));
            QCOMPARE(top.line, i);
            QVERIFY(!top.inBlock);
        }
    }

    // 1,000,000 rows give 20,000,000 pixels, and the 100- and 40-pixel blocks bring the total to
    // 20,000,140.
    void rowLayoutHeights()
    {
        DiffRowLayout layout(1'000'000, 20);
        layout.setBlocks({{999'999, 40}, {0, 100}});
        QCOMPARE(layout.totalHeight(), 20'000'140);
        QCOMPARE(layout.lineTop(1), 120);
        // 999,999 × 20 = 19,999,980, plus the 100-pixel block, gives 20,000,080. The last pixel,
        // 20,000,139, lies in the last row's 40-pixel block.
        QCOMPARE(layout.lineTop(999'999), 20'000'080);
        QCOMPARE(layout.blockHeight(0), 100);
        QCOMPARE(layout.blockHeight(1), 0);
        QCOMPARE(layout.hitTest(20'000'139).line, 999'999);
    }

    void age_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("age");
        // Under a minute, and any time in the future, reads just now. Minutes, hours and days
        // count whole units rounded down, so 59m59s reads 59m and 30d23h reads 30d.
        constexpr qint64 m = 60, h = 60 * m, d = 24 * h;
        QTest::newRow("in the future") << -5 * h << "just now";
        QTest::newRow("now") << qint64(0) << "just now";
        QTest::newRow("59 seconds") << qint64(59) << "just now";
        QTest::newRow("one minute") << m << "1m ago";
        QTest::newRow("59 minutes 59 seconds") << 59 * m + 59 << "59m ago";
        QTest::newRow("one hour") << h << "1h ago";
        QTest::newRow("23 hours 59 minutes") << 23 * h + 59 * m << "23h ago";
        QTest::newRow("one day") << d << "1d ago";
        QTest::newRow("30 days 23 hours") << 30 * d + 23 * h << "30d ago";
        // From 31 days on the age becomes a date: 31 days before 15 March 2025 is 12 February.
        QTest::newRow("31 days") << 31 * d << "Feb 12, 2025";
    }

    void age()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, age);
        // A fixed now, passed in, keeps the rows independent of the real clock.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-15T12:00:00Z"), Qt::ISODate);
        QCOMPARE(CommentAge::format(now.addSecs(-secondsAgo), now), age);
    }
};

QTEST_GUILESS_MAIN(TestDiffPanelLayout)
#include "diff_panel_layout_test.moc"
