/*
 * Tests parsePatch, which splits diff text into DiffLine entries, each with a 1-based position, a
 * type, old and new line numbers and a view of its content. The table rows are turned into strings
 * by describe, so a whole result compares as one QStringList and a failing row prints readably.
 * Other tests cover absent and empty input, lines that outlive the caller's string, line breaks
 * found at every offset, and real git diffs read from fixture files, whose numbered lines are
 * checked against the old and new files.
 */
#include "core/utils/diff_parser.h"

#include <QFile>
#include <QTest>

namespace {

// An absent line number prints as "-". A header has neither number, a deletion has no new one and
// an addition has no old one, as the expected strings show.
QString number(const std::optional<int> &n)
{
    return n ? QString::number(*n) : QStringLiteral("-");
}

// Gives an empty string for any value outside the four listed cases.
QString typeName(DiffLineType type)
{
    switch (type) {
    case DiffLineType::header:
        return QStringLiteral("header");
    case DiffLineType::addition:
        return QStringLiteral("addition");
    case DiffLineType::deletion:
        return QStringLiteral("deletion");
    case DiffLineType::context:
        return QStringLiteral("context");
    }
    return {};
}

// One line as `position type old new "content"`, with CR and tab made visible.
QString describe(const DiffLine &line)
{
    // Escaping turns a CR into the two characters backslash and r, which is what the expected
    // strings at the CRLF row spell as "\\r".
    QString content = line.content().toString();
    content.replace(u'\r', QStringLiteral("\\r")).replace(u'\t', QStringLiteral("\\t"));
    // The position counts raw lines of the patch, including those that give no DiffLine. That is
    // why a row can skip positions, such as 3 and 5 in the no-newline row.
    return QStringLiteral("%1 %2 %3 %4 \"%5\"")
        .arg(line.position())
        .arg(typeName(line.type()), number(line.oldLineNumber()), number(line.newLineNumber()), content);
}

QStringList describe(const DiffLineList &lines)
{
    QStringList out;
    for (const DiffLine &line : lines)
        out << describe(line);
    return out;
}

// The path is a string literal joined to the macro, so fixtures are read straight from the source
// tree.
QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(KORVALEN_SOURCE_DIR "/tests/utils/fixtures/") + name);
    // qFatal stops the whole test run rather than failing one row, because every check after it
    // would depend on the file.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The hunks of a git diff as a host's per-file patch gives them: from the first hunk
// header, without the final line break.
QString hunksOf(const QByteArray &diff)
{
    QString text = QString::fromUtf8(diff);
    // Drops the file header lines ("diff --git", "---", "+++"). If no "\n@@" is found, indexOf
    // gives -1, the +1 makes it 0, and the whole text is kept.
    text = text.mid(text.indexOf(QStringLiteral("\n@@")) + 1);
    // Without the chop, split('\n') in realDiffMatchesBothFiles would give one more raw line than
    // the parser yields, and the size check at its end would fail.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

} // namespace

class DiffParserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesLines_data();
    void parsesLines();
    void noneOrEmptyGivesNoLines();
    void linesOutliveTheCallersText();
    void lineEndsAtEveryOffset();
    void realDiffMatchesBothFiles_data();
    void realDiffMatchesBothFiles();
    void wholeGitDiffCountsItsFileHeader();
};

void DiffParserTest::parsesLines_data()
{
    QTest::addColumn<QString>("patch");
    QTest::addColumn<QStringList>("expected");

    // Trace: the header sets old=10 and new=12. The context line a takes 10/12 and both advance.
    // The deletion b takes old 11 and only old moves on, to 12. c and d take new 13 and 14, and
    // the context e takes 12/15.
    QTest::newRow("hunk with counts and a function name")
        << QStringLiteral("@@ -10,5 +12,7 @@ void run()\n a\n-b\n+c\n+d\n e")
        << QStringList{QStringLiteral("1 header - - \"@@ -10,5 +12,7 @@ void run()\""),
                       QStringLiteral("2 context 10 12 \"a\""),
                       QStringLiteral("3 deletion 11 - \"b\""),
                       QStringLiteral("4 addition - 13 \"c\""),
                       QStringLiteral("5 addition - 14 \"d\""),
                       QStringLiteral("6 context 12 15 \"e\"")};
    // Counts are optional; only the start numbers feed the counters.
    QTest::newRow("hunk without counts") << QStringLiteral("@@ -3 +4 @@\n x")
                                         << QStringList{QStringLiteral("1 header - - \"@@ -3 +4 @@\""),
                                                        QStringLiteral("2 context 3 4 \"x\"")};
    // A line starting with "@@" is a header even when no numbers can be read from it. The counters
    // then carry on from the last match, so b follows a at 6/8.
    QTest::newRow("header that does not match keeps the counters")
        << QStringLiteral("@@ -5 +7 @@\n a\n@@ nothing here @@\n b")
        << QStringList{QStringLiteral("1 header - - \"@@ -5 +7 @@\""), QStringLiteral("2 context 5 7 \"a\""),
                       QStringLiteral("3 header - - \"@@ nothing here @@\""), QStringLiteral("4 context 6 8 \"b\"")};
    // "-1," with no digits after the comma fails the whole pattern, so the counters stay 5/7 from
    // the first header.
    QTest::newRow("count without digits does not match")
        << QStringLiteral("@@ -5 +7 @@\n@@ -1, +1 @@\n a")
        << QStringList{QStringLiteral("1 header - - \"@@ -5 +7 @@\""), QStringLiteral("2 header - - \"@@ -1, +1 @@\""),
                       QStringLiteral("3 context 5 7 \"a\"")};
    // The numbers are searched for anywhere in the header. "-x +1" fails, and the later "-7,2 +8"
    // is the first match.
    QTest::newRow("first match anywhere in the header")
        << QStringLiteral("@@ -x +1 @@ -7,2 +8 @@ tail\n a")
        << QStringList{QStringLiteral("1 header - - \"@@ -x +1 @@ -7,2 +8 @@ tail\""),
                       QStringLiteral("2 context 7 8 \"a\"")};
    QTest::newRow("three at-signs are a header")
        << QStringLiteral("@@@ -4 +6 @@@\n a")
        << QStringList{QStringLiteral("1 header - - \"@@@ -4 +6 @@@\""), QStringLiteral("2 context 4 6 \"a\"")};
    // The type comes from the first character alone, so a "+" line holding "@@" is an addition and
    // its numbers are never read. The new counter goes from 1 to 2, and a is then context 1/2.
    QTest::newRow("plus before at-signs is an addition")
        << QStringLiteral("@@ -1 +1 @@\n+@@ -9 +9 @@\n a")
        << QStringList{QStringLiteral("1 header - - \"@@ -1 +1 @@\""), QStringLiteral("2 addition - 1 \"@@ -9 +9 @@\""),
                       QStringLiteral("3 context 1 2 \"a\"")};
    // Both counters start at 0, so lines before any header get 0. Only the side a line belongs to
    // advances.
    QTest::newRow("lines before the first header count from 0")
        << QStringLiteral("+a\n-b\n c")
        << QStringList{QStringLiteral("1 addition - 0 \"a\""), QStringLiteral("2 deletion 0 - \"b\""),
                       QStringLiteral("3 context 1 1 \"c\"")};
    // A line starting with a backslash gives no DiffLine and leaves the counters alone, but it
    // still uses up a position (2 and 4 remain, 3 and 5 are gone).
    QTest::newRow("no-newline marker is skipped but counted")
        << QStringLiteral("@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n\\ No newline at end of file")
        << QStringList{QStringLiteral("1 header - - \"@@ -1 +1 @@\""), QStringLiteral("2 deletion 1 - \"a\""),
                       QStringLiteral("4 addition - 1 \"b\"")};
    // GitLab's per-file diffs end in a line break.
    QTest::newRow("a final line break ends the last line")
        << QStringLiteral("@@ -1,3 +1,3 @@ module Greeter\n def hello\n-  puts 'hi'\n+  puts 'hello'\n end\n")
        << QStringList{QStringLiteral("1 header - - \"@@ -1,3 +1,3 @@ module Greeter\""),
                       QStringLiteral("2 context 1 1 \"def hello\""), QStringLiteral("3 deletion 2 - \"  puts 'hi'\""),
                       QStringLiteral("4 addition - 2 \"  puts 'hello'\""), QStringLiteral("5 context 3 3 \"end\"")};
    // With "\n\n" at the end, the empty line before the final break is kept as context. It is
    // numbered 2/2 after the deletion and the addition have each advanced one side.
    QTest::newRow("an empty last line before the final line break stays")
        << QStringLiteral("@@ -1,2 +1,2 @@\n-x\n+y\n\n")
        << QStringList{QStringLiteral("1 header - - \"@@ -1,2 +1,2 @@\""), QStringLiteral("2 deletion 1 - \"x\""),
                       QStringLiteral("3 addition - 1 \"y\""), QStringLiteral("4 context 2 2 \"\"")};
    // An empty line has no marker character, so it counts as context with empty content and
    // advances both counters.
    QTest::newRow("empty line inside a hunk is context")
        << QStringLiteral("@@ -1 +1 @@\n\n x")
        << QStringList{QStringLiteral("1 header - - \"@@ -1 +1 @@\""), QStringLiteral("2 context 1 1 \"\""),
                       QStringLiteral("3 context 2 2 \"x\"")};
    // Only '\n' splits lines, so each CR stays in the content, the header's included. The tab
    // after "+" is content too. The addition gets new 2 because the context a moved new from 1 to
    // 2.
    QTest::newRow("carriage return and tab stay in the content")
        << QStringLiteral("@@ -1 +1 @@\r\n a\r\n+\tb\r\n-\t\r")
        << QStringList{QStringLiteral("1 header - - \"@@ -1 +1 @@\\r\""), QStringLiteral("2 context 1 1 \"a\\r\""),
                       QStringLiteral("3 addition - 2 \"\\tb\\r\""), QStringLiteral("4 deletion 2 - \"\\t\\r\"")};
    // A line that is only "\r" gives no DiffLine and does not advance the counters. Position 2 is
    // skipped and x is still 1/1.
    QTest::newRow("a lone carriage return is skipped")
        << QStringLiteral("@@ -1 +1 @@\n\r\n x")
        << QStringList{QStringLiteral("1 header - - \"@@ -1 +1 @@\""), QStringLiteral("3 context 1 1 \"x\"")};
    // A lone "\n" is one empty line ended by the final break, so it gives a context line at 0/0.
    // Compare the empty string, which gives no lines.
    QTest::newRow("a lone newline") << QStringLiteral("\n") << QStringList{QStringLiteral("1 context 0 0 \"\"")};
    QTest::newRow("bare markers") << QStringLiteral("+\n-\n ")
                                  << QStringList{QStringLiteral("1 addition - 0 \"\""),
                                                 QStringLiteral("2 deletion 0 - \"\""),
                                                 QStringLiteral("3 context 1 1 \"\"")};
    // 2147483648 is one past the largest 32-bit int. Each overflowing header is still typed
    // header, but its numbers are dropped, so b and c continue from a's counters.
    QTest::newRow("hunk number too large for an int does not match")
        << QStringLiteral("@@ -1 +1 @@\n a\n@@ -99999999999999999999999 +5 @@\n b\n@@ -2 +2147483648 @@\n c")
        << QStringList{QStringLiteral("1 header - - \"@@ -1 +1 @@\""),
                       QStringLiteral("2 context 1 1 \"a\""),
                       QStringLiteral("3 header - - \"@@ -99999999999999999999999 +5 @@\""),
                       QStringLiteral("4 context 2 2 \"b\""),
                       QStringLiteral("5 header - - \"@@ -2 +2147483648 @@\""),
                       QStringLiteral("6 context 3 3 \"c\"")};
    // Leading zeros are accepted. The counters stop at the largest int instead of wrapping: y
    // keeps old 2147483647, and new rises by one to the same value.
    QTest::newRow("largest int is kept and numbers stop there")
        << QStringLiteral("@@ -2147483647 +0002147483646 @@\n x\n y")
        << QStringList{QStringLiteral("1 header - - \"@@ -2147483647 +0002147483646 @@\""),
                       QStringLiteral("2 context 2147483647 2147483646 \"x\""),
                       QStringLiteral("3 context 2147483647 2147483647 \"y\"")};
    // A non-ASCII digit character does not count as a digit, so the second header fails and the
    // counters stay 3/3.
    QTest::newRow("only ASCII digits are numbers")
        << QStringLiteral("@@ -3 +3 @@\n@@ -\u0661 +\u0661 @@\n a")
        << QStringList{QStringLiteral("1 header - - \"@@ -3 +3 @@\""),
                       QStringLiteral("2 header - - \"@@ -\u0661 +\u0661 @@\""), QStringLiteral("3 context 3 3 \"a\"")};
    // A header cut short is still one header line, and nothing follows it.
    QTest::newRow("header cut off in the middle")
        << QStringLiteral("@@ -12,3 +1") << QStringList{QStringLiteral("1 header - - \"@@ -12,3 +1\"")};
}

void DiffParserTest::parsesLines()
{
    QFETCH(QString, patch);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(parsePatch(patch)), expected);
}

void DiffParserTest::noneOrEmptyGivesNoLines()
{
    // No text, a null string and an empty string all give no lines. Only non-empty text, even a
    // lone line break, yields a DiffLine.
    QVERIFY(parsePatch(std::optional<QString>()).isEmpty());
    QVERIFY(parsePatch(std::optional<QString>(QString())).isEmpty());
    QVERIFY(parsePatch(QString()).isEmpty());
    QVERIFY(parsePatch(QStringLiteral("")).isEmpty());
    QCOMPARE(parsePatch(std::optional<QString>(QStringLiteral("+a"))).size(), 1);
}

void DiffParserTest::linesOutliveTheCallersText()
{
    DiffLineList lines;
    {
        // The append makes the string own a heap buffer rather than static literal data, so the
        // test shows that the lines keep that buffer alive after text leaves the scope.
        QString text = QStringLiteral("@@ -1 +1 @@\n+first");
        text.append(QStringLiteral(" line"));
        lines = parsePatch(text);
        // Index 14 is the 'i' of "first". The lines must still read "first line" afterwards.
        text[14] = u'X'; // the caller's copy detaches; the lines keep the parsed text
    }
    // Clearing the original list leaves the copy as the only holder, which checks that a copied
    // list also keeps the parsed text alive.
    const DiffLineList copy = lines;
    lines = DiffLineList();
    QCOMPARE(copy.size(), 2);
    QCOMPARE(copy.at(1).content(), QStringView(u"first line"));
}

// Line breaks are found in blocks of characters: every line length and offset must give
// the same lines as a plain split.
void DiffParserTest::lineEndsAtEveryOffset()
{
    QStringList raw;
    // Three rounds of 40 addition lines, with lengths 0 to 39, each a run of one letter: 120 lines
    // in all.
    for (int round = 0; round < 3; ++round) {
        for (int length = 0; length < 40; ++length)
            raw << u'+' + QString(length, QChar(u'a' + length % 26));
    }
    // Dropping the first cut lines moves every later line to a different offset in the joined
    // text, so block boundaries fall at new places inside lines.
    for (int cut = 0; cut < 20; ++cut) {
        const QStringList given = raw.mid(cut);
        const DiffLineList lines = parsePatch(given.join(u'\n'));
        QCOMPARE(lines.size(), given.size());
        for (qsizetype i = 0; i < given.size(); ++i) {
            // Positions are 1-based, and content drops the leading '+'.
            QCOMPARE(lines.at(i).position(), int(i) + 1);
            QCOMPARE(lines.at(i).content(), QStringView(given.at(i)).sliced(1));
        }
    }
}

void DiffParserTest::realDiffMatchesBothFiles_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<int>("additions");
    QTest::addColumn<int>("deletions");
    // The expected addition and deletion counts are those of the fixture's change.diff.
    QTest::newRow("four hunks") << QStringLiteral("multi_hunk") << QStringLiteral("old.cpp")
                                << QStringLiteral("new.cpp") << 4 << 4;
    QTest::newRow("CRLF, tabs, no newline at end")
        << QStringLiteral("crlf_no_newline") << QStringLiteral("old.txt") << QStringLiteral("new.txt") << 2 << 2;
}

// Every numbered line of a real git diff must be the line of that number in the old or new file.
void DiffParserTest::realDiffMatchesBothFiles()
{
    QFETCH(QString, folder);
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(int, additions);
    QFETCH(int, deletions);
    // Splitting on '\n' alone keeps any CR, as the parser does, and makes entry n-1 line n of the
    // file.
    const QStringList oldLines = QString::fromUtf8(readFixture(folder + u'/' + oldName)).split(u'\n');
    const QStringList newLines = QString::fromUtf8(readFixture(folder + u'/' + newName)).split(u'\n');
    const QString patch = hunksOf(readFixture(folder + QStringLiteral("/change.diff")));
    const QStringList rawLines = patch.split(u'\n');

    const DiffLineList lines = parsePatch(patch);
    int added = 0, deleted = 0, headers = 0;
    for (const DiffLine &line : lines) {
        // Position minus one indexes the raw split. This works because hunksOf removed the file
        // header, so position 1 is the first hunk header.
        const QString raw = rawLines.at(line.position() - 1);
        if (line.type() == DiffLineType::header) {
            ++headers;
            QCOMPARE(line.content(), raw);
            continue;
        }
        // Every non-header line is its raw line minus the one marker character.
        QCOMPARE(line.content(), QStringView(raw).sliced(1));
        // Only the side a line is numbered on is checked: context against both files, an addition
        // only against the new file, a deletion only against the old one.
        if (line.oldLineNumber())
            QCOMPARE(line.content(), oldLines.at(*line.oldLineNumber() - 1));
        if (line.newLineNumber())
            QCOMPARE(line.content(), newLines.at(*line.newLineNumber() - 1));
        added += line.type() == DiffLineType::addition;
        deleted += line.type() == DiffLineType::deletion;
    }
    // Each hunk header after the first follows a line break; the +1 counts the one that starts the
    // text.
    QCOMPARE(headers, int(patch.count(QStringLiteral("\n@@")) + 1));
    QCOMPARE(added, additions);
    QCOMPARE(deleted, deletions);
    QCOMPARE(lines.size() + patch.count(QStringLiteral("\n\\ No newline")), rawLines.size());
}

// With the file header left in, its four lines count for the positions, and the "---" and
// "+++" lines read as a deletion and an addition before any hunk.
void DiffParserTest::wholeGitDiffCountsItsFileHeader()
{
    // The whole fixture is parsed without hunksOf. The "diff --git" and "index" lines give no
    // DiffLine but take positions 1 and 2. The "---" and "+++" lines lose their first character to
    // the marker. The counters are still 0 until the header sets them to 2.
    const DiffLineList lines = parsePatch(QString::fromUtf8(readFixture(QStringLiteral("multi_hunk/change.diff"))));
    QCOMPARE(describe(lines.at(0)), QStringLiteral("3 deletion 0 - \"-- a/old.cpp\""));
    QCOMPARE(describe(lines.at(1)), QStringLiteral("4 addition - 0 \"++ b/new.cpp\""));
    QCOMPARE(describe(lines.at(2)), QStringLiteral("5 header - - \"@@ -2,7 +2,8 @@ int value1 = 1;\""));
    QCOMPARE(describe(lines.at(3)), QStringLiteral("6 context 2 2 \"int value2 = 2;\""));
}

// No application object is created, since parsing needs no event loop.
QTEST_APPLESS_MAIN(DiffParserTest)
#include "diff_parser_test.moc"
