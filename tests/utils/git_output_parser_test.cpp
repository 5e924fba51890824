// The readers of git's output, over what a real git printed for one set of staged changes
// (tests/utils/fixtures/staged_changes, made by its capture.sh).
#include "core/utils/git_output_parser.h"

#include <QFile>
#include <QTest>

namespace {

// Reads from the staged_changes folder, unlike the diff parser test's fixture root.
QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(KORVALEN_SOURCE_DIR "/tests/utils/fixtures/staged_changes/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// "none" for a missing text, so that a table can hold both.
QString shown(const std::optional<QString> &text)
{
    // The "text:" prefix keeps a present value apart from the bare "none", even when that value is
    // empty or reads "none".
    return text ? QStringLiteral("text:") + *text : QStringLiteral("none");
}

// Builds an expected present value in the same form that shown gives.
QString text(const QString &value)
{
    return QStringLiteral("text:") + value;
}

const QString none = QStringLiteral("none");

} // namespace

class GitOutputParserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stagedFiles_data();
    void stagedFiles();
    void countsOfARecordCutShort();
    void sectionHunks_data();
    void sectionHunks();
    void batchText_data();
    void batchText();
    void gitText_data();
    void gitText();
    void pathspec_data();
    void pathspec();
    void configuredPrograms();
};

// Each row checks one entry of stagedFiles by its index in the order the fixture lists them.
// gitPath is the raw path bytes, and filename is the decoded text.
void GitOutputParserTest::stagedFiles_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("gitPath");
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("additions");
    QTest::addColumn<qint64>("deletions");

    QTest::newRow("quotes") << 0 << QByteArray("a \"quoted\" name.txt") << QStringLiteral("a \"quoted\" name.txt")
                            << QStringLiteral("added") << qint64(3) << qint64(0);
    // The byte 0xE9 is not valid UTF-8, so the filename comes from the same fallback decoding that
    // gitText tests below. gitPath keeps the byte as is.
    QTest::newRow("not UTF-8") << 1 << QByteArray("caf\xe9.txt") << QStringLiteral(u"caf\u00e9.txt")
                               << QStringLiteral("added") << qint64(1) << qint64(0);
    QTest::newRow("removed") << 2 << QByteArray("gone.txt") << QStringLiteral("gone.txt") << QStringLiteral("removed")
                             << qint64(0) << qint64(1);
    QTest::newRow("line feed") << 3 << QByteArray("line\nbreak.txt") << QStringLiteral("line\nbreak.txt")
                               << QStringLiteral("added") << qint64(1) << qint64(0);
    // A file replaced by a symlink is reported as modified, with one line on each side.
    QTest::newRow("file to symlink") << 4 << QByteArray("link") << QStringLiteral("link") << QStringLiteral("modified")
                                     << qint64(1) << qint64(1);
    // The binary file has no line counts, so both come out 0.
    QTest::newRow("binary") << 5 << QByteArray("logo.bin") << QStringLiteral("logo.bin") << QStringLiteral("modified")
                            << qint64(0) << qint64(0);
    QTest::newRow("modified") << 6 << QByteArray("main.c") << QStringLiteral("main.c") << QStringLiteral("modified")
                              << qint64(1) << qint64(0);
    // A rename is listed once, under its new path only.
    QTest::newRow("renamed, new path") << 7 << QByteArray("new_name.txt") << QStringLiteral("new_name.txt")
                                       << QStringLiteral("renamed") << qint64(1) << qint64(0);
    QTest::newRow("submodule") << 8 << QByteArray("sub") << QStringLiteral("sub") << QStringLiteral("added")
                               << qint64(1) << qint64(0);
    QTest::newRow("tab") << 9 << QByteArray("tab\tname.txt") << QStringLiteral("tab\tname.txt")
                         << QStringLiteral("added") << qint64(1) << qint64(0);
}

void GitOutputParserTest::stagedFiles()
{
    QFETCH(int, index);
    QFETCH(QByteArray, gitPath);
    QFETCH(QString, filename);
    QFETCH(QString, status);
    QFETCH(qint64, additions);
    QFETCH(qint64, deletions);

    // Joins the two outputs by path. Status and path come from one, the line counts from the
    // other.
    const QList<CommitFile> files =
        gitoutput::stagedFiles(readFixture(QStringLiteral("name_status.z")), readFixture(QStringLiteral("numstat.z")));
    QCOMPARE(files.size(), 10);
    const CommitFile &file = files.at(index);
    QCOMPARE(file.gitPath, gitPath);
    QCOMPARE(file.filename, filename);
    QCOMPARE(file.status, status);
    QCOMPARE(file.additions, additions);
    QCOMPARE(file.deletions, deletions);
    // changes is the sum of the two counts.
    QCOMPARE(file.changes, additions + deletions);
    // The patch is not filled here; sectionHunks supplies it separately.
    QVERIFY(!file.patch);
}

// Output that ends inside a record (git stopped) gives the records before it, and no record
// without a path.
void GitOutputParserTest::countsOfARecordCutShort()
{
    const QByteArray numstat = readFixture(QStringLiteral("numstat.z"));
    // The cut ends just before old_name.txt, which is inside the rename record. That record is
    // dropped, and the seven earlier ones are kept.
    const QByteArray cut = numstat.left(numstat.indexOf("old_name.txt"));
    const auto counts = gitoutput::parseNumstat(cut);
    QCOMPARE(counts.size(), 7);
    QCOMPARE(counts.value("main.c").additions, 1);
    QVERIFY(!counts.contains("new_name.txt"));

    const QByteArray nameStatus = readFixture(QStringLiteral("name_status.z"));
    // Cut just before new_name.txt, the rename entry still appears with status R and old_name.txt,
    // and an empty byte array where the missing path would be. It is the eighth entry.
    const auto entries = gitoutput::parseNameStatus(nameStatus.left(nameStatus.indexOf("new_name.txt")));
    QCOMPARE(entries.size(), 8);
    QCOMPARE(entries.last(), (gitoutput::NameStatusEntry{u'R', QByteArray(), "old_name.txt"}));
}

void GitOutputParserTest::sectionHunks_data()
{
    QTest::addColumn<QByteArray>("diff");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("expected");

    // All rows but the last two read the same staged diff. Each asks for one path's hunks.
    const QByteArray staged = readFixture(QStringLiteral("staged.diff"));
    QTest::newRow("modified") << staged << QByteArray("main.c")
                              << text(QStringLiteral("@@ -1,4 +1,5 @@\n int main()\n {\n+    puts(\"hi\");\n"
                                                     "     return 0;\n }"));
    // For the new path of a rename, the request carries headers for both paths, so the section is
    // found.
    QTest::newRow("renamed: the section of both paths")
        << staged << QByteArray("new_name.txt")
        << text(QStringLiteral("@@ -4,3 +4,4 @@ three\n four\n five\n six\n+seven"));
    // Git prints the symlink change as two sections, one removing the file and one adding the
    // link. Both sections' hunks are joined by a line break.
    QTest::newRow("file to symlink: both sections")
        << staged << QByteArray("link")
        << text(QStringLiteral("@@ -1 +0,0 @@\n-plain file\n@@ -0,0 +1 @@\n+main.c\n\\ No newline at end of file"));
    QTest::newRow("removed") << staged << QByteArray("gone.txt") << text(QStringLiteral("@@ -1 +0,0 @@\n-going away"));
    QTest::newRow("blank line kept") << staged << QByteArray("a \"quoted\" name.txt")
                                     << text(QStringLiteral("@@ -0,0 +1,3 @@\n+first\n+\n+last"));
    QTest::newRow("quoted line feed") << staged << QByteArray("line\nbreak.txt")
                                      << text(QStringLiteral("@@ -0,0 +1 @@\n+break"));
    QTest::newRow("quoted tab") << staged << QByteArray("tab\tname.txt") << text(QStringLiteral("@@ -0,0 +1 @@\n+tab"));
    QTest::newRow("Windows-1252 text") << staged << QByteArray("caf\xe9.txt")
                                       << text(QStringLiteral(u"@@ -0,0 +1 @@\n+says \u201chello\u201d"));
    QTest::newRow("submodule") << staged << QByteArray("sub")
                               << text(QStringLiteral(
                                      "@@ -0,0 +1 @@\n+Subproject commit 1111111111111111111111111111111111111111"));
    // A path whose section has no hunks gives none rather than empty text.
    QTest::newRow("binary: no hunks") << staged << QByteArray("logo.bin") << none;
    // The path has to match whole, so "main" does not find main.c.
    QTest::newRow("a path's prefix") << staged << QByteArray("main") << none;
    // Asked for by its old path alone, a rename finds no section.
    QTest::newRow("old path of a rename") << staged << QByteArray("old_name.txt") << none;
    QTest::newRow("empty output") << QByteArray() << QByteArray("main.c") << none;
    // A clone's attributes can make git print a binary file's hunks.
    QTest::newRow("hunks with a NUL byte")
        << QByteArray("diff --git a/x b/x\n@@ -0,0 +1 @@\n+a\0b\n", 38) << QByteArray("x") << none;
}

void GitOutputParserTest::sectionHunks()
{
    QFETCH(QByteArray, diff);
    QFETCH(QByteArray, path);
    QFETCH(QString, expected);

    const auto staged = gitoutput::parseNameStatus(readFixture(QStringLiteral("name_status.z")));
    // patchRequest turns the path, looked up among the staged entries, into the section headers
    // that sectionHunks searches for.
    const gitoutput::PatchRequest request = gitoutput::patchRequest(path, staged);
    QCOMPARE(shown(gitoutput::sectionHunks(diff, request.headers)), expected);
}

void GitOutputParserTest::batchText_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("expected");

    // Each fixture holds a header line giving the object's type and size, then that many bytes of
    // content and a line feed. Only a complete text blob gives a value.
    const QByteArray textBlob = readFixture(QStringLiteral("cat_file_text.out"));
    QTest::newRow("text") << textBlob << text(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven\n"));
    QTest::newRow("not UTF-8") << readFixture(QStringLiteral("cat_file_not_utf8.out"))
                               << text(QStringLiteral(u"says \u201chello\u201d\n"));
    QTest::newRow("binary") << readFixture(QStringLiteral("cat_file_binary.out")) << none;
    QTest::newRow("submodule") << readFixture(QStringLiteral("cat_file_submodule.out")) << none;
    QTest::newRow("missing") << readFixture(QStringLiteral("cat_file_missing.out")) << none;
    // With 10 bytes fewer than the stated size, the content is short and the result is none.
    QTest::newRow("cut short") << textBlob.left(textBlob.size() - 10) << none;
    // Only the header line, without its line feed, gives none.
    QTest::newRow("no line feed") << textBlob.left(textBlob.indexOf('\n')) << none;
    // Size 0 gives none, not empty text.
    QTest::newRow("empty blob") << QByteArray("e69de29bb2d1d6434b8b29ae775ad8c2e48c5391 blob 0\n\n") << none;
    // The size has to be a non-negative decimal number; "x" and "-1" both give none.
    QTest::newRow("size not a number") << QByteArray("e69de29 blob x\nabc\n") << none;
    QTest::newRow("negative size") << QByteArray("e69de29 blob -1\nabc\n") << none;
}

void GitOutputParserTest::batchText()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, expected);
    QCOMPARE(shown(gitoutput::batchText(output)), expected);
}

void GitOutputParserTest::gitText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("utf8");

    // Valid UTF-8 decodes as is, and isUtf8 is true.
    QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")
                           << QStringLiteral(u"caf\u00e9 \u20ac \U0001F600") << true;
    // Bytes that do not form a valid UTF-8 sequence map one character each, and any such byte
    // makes isUtf8 false.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral(u"caf\u00e9") << false;
    // In this fallback, bytes 0x80–0x9F take their Windows-1252 characters, such as the euro sign
    // and curly quotes, not C1 controls.
    QTest::newRow("Windows-1252 range") << QByteArray("\x80\x93\x94\x9f") << QStringLiteral(u"\u20ac\u201c\u201d\u0178")
                                        << false;
    // The fallback is per sequence: the valid pair still decodes to é, and the stray byte after it
    // maps on its own, which gives two characters from three bytes.
    QTest::newRow("UTF-8 beside a stray byte")
        << QByteArray("\xc3\xa9\xe9") << QStringLiteral(u"\u00e9\u00e9") << false;
    // Overlong forms, surrogates, cut-off sequences and values above U+10FFFF are all invalid, so
    // each of their bytes maps singly, as in the rows below.
    QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << QStringLiteral(u"\u00c0\u00af") << false;
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral(u"\u00ed\u00a0\u20ac") << false;
    QTest::newRow("cut sequence at the end") << QByteArray("a\xe2\x82") << QStringLiteral(u"a\u00e2\u201a") << false;
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QStringLiteral(u"\u00f4\u0090\u20ac\u20ac")
                                    << false;
    // Empty input gives a null string and still counts as UTF-8.
    QTest::newRow("empty") << QByteArray() << QString() << true;
}

void GitOutputParserTest::gitText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(bool, utf8);
    QCOMPARE(gitoutput::gitText(bytes), expected);
    QCOMPARE(gitoutput::isUtf8(bytes), utf8);
}

void GitOutputParserTest::pathspec_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("expected");

    // A UTF-8 path gets git's literal magic, so characters such as '*', '?', '[' and a leading
    // ":(" are matched as themselves.
    QTest::newRow("plain") << QByteArray("src/main.c") << QStringLiteral(":(literal)src/main.c");
    QTest::newRow("magic characters, UTF-8")
        << QByteArray(":(icase)*?[x]\\.txt") << QStringLiteral(":(literal):(icase)*?[x]\\.txt");
    // A path that is not UTF-8 becomes a glob instead. Each non-UTF-8 byte becomes '?', and '[',
    // '*', '?' and backslash each get a backslash in front; ']' is left as is.
    QTest::newRow("not UTF-8: escaped glob")
        << QByteArray("caf\xe9 [*?\\].txt") << QStringLiteral(":(glob)caf? \\[\\*\\?\\\\].txt");
}

void GitOutputParserTest::pathspec()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, expected);
    QCOMPARE(gitoutput::pathspec(path), expected);
}

void GitOutputParserTest::configuredPrograms()
{
    const gitoutput::ConfiguredPrograms programs =
        gitoutput::parseConfiguredPrograms(readFixture(QStringLiteral("program_config.z")));
    // Names are kept as raw bytes, including the non-UTF-8 byte, and in the order the fixture
    // lists them.
    QCOMPARE(programs.filters, (QList<QByteArray>{"lfs", "caf\xe9"}));
    QCOMPARE(programs.protocols, QList<QByteArray>{"ext"});
    // Empty output gives empty lists.
    QVERIFY(gitoutput::parseConfiguredPrograms(QByteArray()).filters.isEmpty());
}

// A core application object is made but no GUI, unlike the app-less main of the other two tests.
QTEST_GUILESS_MAIN(GitOutputParserTest)
#include "git_output_parser_test.moc"
