/*
 * Tests GitCliService against real git repositories built in temporary folders: each case shapes a
 * repository with TempGitRepo helpers, then checks what getStagedFiles, getStagedDiff,
 * getStagedFileContent and getTreeHash return, or which Exception message they throw. Data-driven
 * cases pass Setup functions through QTest columns, and describe and shown turn results into
 * comparable strings. Several cases arm a repository with configuration, hooks, attributes or
 * environment variables that would run a marking script, then assert that the marks file stays
 * empty and the results equal those of a clean repository. initTestCase calls
 * TempGitRepo::isolateProcessEnvironment once, before any case.
 */
#include "core/errors/exception.h"
#include "core/services/git_cli_service.h"
#include "support/task_wait.h"
#include "support/temp_git_repo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>

using testsupport::waitForTask;

namespace {

using Setup = std::function<bool(TempGitRepo &)>;
using Files = QList<std::pair<QString, QByteArray>>;

// The committed starting point of most cases.
bool base(TempGitRepo &repo)
{
    // Commits three files that most cases change: a.txt with three lines, blank-end.txt ending in
    // an empty line (for the blank-context diff), and script.sh (for the mode and rename cases).
    return repo.commitFiles({{QStringLiteral("a.txt"), "one\ntwo\nthree\n"},
                             {QStringLiteral("blank-end.txt"), "first\nsecond\n\n"},
                             {QStringLiteral("script.sh"), "echo hi\n"}});
}

// Writes every file, stopping at the first failed write, then stages all the written paths in one
// call.
bool stageFiles(TempGitRepo &repo, const Files &files)
{
    QStringList paths;
    for (const auto &[path, content] : files) {
        if (!repo.write(path, content))
            return false;
        paths.append(path);
    }
    return repo.stage(paths);
}

// Deletes the file from the working tree and stages its path, which records the removal in the
// index.
bool stageRemoval(TempGitRepo &repo, const QString &path)
{
    return repo.removeFile(path) && repo.stage({path});
}

bool stageRename(TempGitRepo &repo, const QString &from, const QString &to, const QByteArray &content)
{
    // git mv stages the rename; rewriting the target then lets its content differ. The same
    // content gives a pure rename with no diff, as in "renamed only".
    return repo.git({QStringLiteral("mv"), from, to}) && stageFiles(repo, {{to, content}});
}

bool stageModeChange(TempGitRepo &repo, const QString &path)
{
    // Changes only the mode recorded in the index. The working-tree file keeps its permissions.
    return repo.git({QStringLiteral("update-index"), QStringLiteral("--chmod=+x"), path});
}

// a.txt becomes a link to script.sh.
bool stagedFileTurnedIntoSymlink(TempGitRepo &r)
{
    // The link is relative, so its target text is "script.sh", which the symlink rows expect to
    // read as content.
    return base(r) && r.removeFile(QStringLiteral("a.txt"))
        && QFile::link(QStringLiteral("script.sh"), QDir(r.path()).filePath(QStringLiteral("a.txt")))
        && r.stage({QStringLiteral("a.txt")});
}

// a.txt becomes a folder that holds inner.txt.
bool stagedFolderReplacingFile(TempGitRepo &r)
{
    // Writing a.txt/inner.txt creates the folder. Staging the path a.txt then records both the
    // file's removal and the folder's file.
    return base(r) && r.removeFile(QStringLiteral("a.txt")) && r.write(QStringLiteral("a.txt/inner.txt"), "inner\n")
        && r.stage({QStringLiteral("a.txt")});
}

// A submodule entry that names a commit this repository has (its own last one), so that
// git could show that commit for it.
bool stagedSubmodule(TempGitRepo &r)
{
    // Adds a gitlink entry (mode 160000) named sub that points at HEAD, with nothing on disk for
    // it; the content row expects none for it.
    QByteArray head;
    return base(r) && r.git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, &head)
        && r.git({QStringLiteral("update-index"), QStringLiteral("--add"), QStringLiteral("--cacheinfo"),
                  QStringLiteral("160000,%1,sub").arg(QString::fromLatin1(head.trimmed()))});
}

// Setups that several tables share.
bool stagedEditWithUnstagedChange(TempGitRepo &r)
{
    // Stages TWO, then overwrites the working copy with other text, so the staged reads must show
    // the staged text and not the working tree's.
    return base(r) && stageFiles(r, {{QStringLiteral("a.txt"), "one\nTWO\nthree\n"}})
        && r.write(QStringLiteral("a.txt"), "unstaged\n");
}

bool stagedDeletion(TempGitRepo &r)
{
    return base(r) && stageRemoval(r, QStringLiteral("a.txt"));
}

bool stagedRenameWithEdit(TempGitRepo &r)
{
    return base(r) && stageRename(r, QStringLiteral("a.txt"), QStringLiteral("b.txt"), "one\nTWO\nthree\n");
}

bool stagedPatternName(TempGitRepo &r)
{
    return base(r) && stageFiles(r, {{QStringLiteral("a.c"), "plain\n"}, {QStringLiteral("*.c"), "star\n"}});
}

bool stagedStageLikeName(TempGitRepo &r)
{
    return base(r) && stageFiles(r, {{QStringLiteral("x"), "ex\n"}, {QStringLiteral("0:x"), "zero\n"}});
}

bool stagedBinary(TempGitRepo &r)
{
    // Contains NUL bytes, so git treats the file as binary: the counts are zero and there is no
    // text diff.
    return base(r) && stageFiles(r, {{QStringLiteral("image.bin"), QByteArray("\x89PNG\0\0\x01\x02\n", 9)}});
}

bool stagedModeChange(TempGitRepo &r)
{
    return base(r) && stageModeChange(r, QStringLiteral("script.sh"));
}

// Writes names as raw bytes, for names that are not valid UTF-8, then stages everything at once.
bool stageRaw(TempGitRepo &repo, const QList<std::pair<QByteArray, QByteArray>> &files)
{
    for (const auto &[name, content] : files) {
        if (!repo.writeRawName(name, content))
            return false;
    }
    return repo.stageAll();
}

// Dates a file in the future, so that git, when it writes the index, takes its entry for one
// staged in the same instant and reads the file again to check it.
bool dateInTheFuture(TempGitRepo &repo, const QString &path)
{
    // The file is opened for writing before setFileTime, and dated one hour ahead.
    QFile file(QDir(repo.path()).filePath(path));
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
}

QString describe(const CommitFile &file)
{
    // Produces "name status +additions -deletions =changes", plus " with patch" when a patch is
    // present; for example, "a.txt modified +2 -1 =3".
    return QStringLiteral("%1 %2 +%3 -%4 =%5%6")
        .arg(file.filename, file.status)
        .arg(file.additions)
        .arg(file.deletions)
        .arg(file.changes)
        .arg(file.patch ? QStringLiteral(" with patch") : QString());
}

QStringList describe(const QList<CommitFile> &files)
{
    QStringList lines;
    for (const CommitFile &file : files)
        lines.append(describe(file));
    return lines;
}

QString shown(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("<none>");
}

// Runs the task and gives the Exception's message, or "" when it did not throw one.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    // Returns the Exception's message, or an empty string when none was thrown. Other exception
    // types pass through to the test.
    try {
        waitForTask(std::move(task));
    } catch (const Exception &exception) {
        return exception.message();
    }
    return QString();
}

// Named empty optional, used in data rows and comparisons where no text is expected.
const std::optional<QString> none;

// What a staged review reads of the clone: the list, then each file's diff and text, by the
// path git gave.
QStringList stagedReading(GitCliService &service, const QString &path)
{
    // Lists the staged files first, then for each file appends its diff and its content. Files are
    // looked up by gitPath, the path as git reported it, rather than by the displayed filename,
    // which two files can share.
    QStringList lines;
    const QList<CommitFile> files = waitForTask(service.getStagedFiles(path));
    lines += describe(files);
    for (const CommitFile &file : files) {
        lines.append(shown(waitForTask(service.getStagedDiff(path, file.gitPath))));
        lines.append(shown(waitForTask(service.getStagedFileContent(path, file.gitPath))));
    }
    return lines;
}

std::optional<QString> some(const QString &text)
{
    // Wraps text as an optional, so data rows give the exact type of the std::optional<QString>
    // column.
    return text;
}

} // namespace

// Sets up, in a clone whose files are staged, a program that git could run; `script` is a
// program that leaves a mark when it runs.
using Arm = std::function<bool(TempGitRepo &, const QString &script)>;

// These metatype declarations let QTest store the std::function and optional types as column
// values.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Arm)
Q_DECLARE_METATYPE(std::optional<QString>)

class GitCliServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TempGitRepo::isolateProcessEnvironment(); }

    void stagedFiles_data();
    void stagedFiles();
    void stagedDiff_data();
    void stagedDiff();
    void stagedFileContent_data();
    void stagedFileContent();
    void treeHashIsTheTreeThatACommitRecords();
    void mergeConflict();
    void notARepository();
    void folderBelowTheTopOfTheClone();
    void bareRepositoryIsRefused();
    void missingFolder();
    void userConfigurationDoesNotChangeResults();
    void variablesOfAnotherRepositoryAreIgnored();
    void hostileCloneRunsNothing_data();
    void hostileCloneRunsNothing();
    void filterThatCannotBeTurnedOffIsRefused();
    void partialCloneFetchesNothing();
    void oddNamesAndContents_data();
    void oddNamesAndContents();

private:
    using FileRead = QCoro::Task<std::optional<QString>> (GitCliService::*)(QString, QString);
    // Shared columns for both file-read tables: the setup, the path to read, and the expected
    // optional text.
    static void addFileReadColumns();
    void checkFileRead(FileRead read);

    // One service serves every case. Each call receives the repository path, so no repository
    // state is kept between cases.
    GitCliService m_service;
};

void GitCliServiceTest::stagedFiles_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("expected");

    // Only a working-tree change: nothing is staged, so the list is empty.
    QTest::newRow("nothing staged, a change in the working tree")
        << Setup([](TempGitRepo &r) { return base(r) && r.write(QStringLiteral("a.txt"), "changed\n"); })
        << QStringList();
    QTest::newRow("added") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("new.txt"), "1\n2\n"}});
    }) << QStringList{QStringLiteral("new.txt added +2 -0 =2")};
    QTest::newRow("modified") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("a.txt"), "one\nTWO\nthree\nfour\n"}});
    }) << QStringList{QStringLiteral("a.txt modified +2 -1 =3")};
    // Removing the three-line a.txt counts three deletions and no additions.
    QTest::newRow("deleted") << Setup(stagedDeletion) << QStringList{QStringLiteral("a.txt removed +0 -3 =3")};
    QTest::newRow("binary") << Setup(stagedBinary) << QStringList{QStringLiteral("image.bin added +0 -0 =0")};
    QTest::newRow("mode only") << Setup(stagedModeChange) << QStringList{QStringLiteral("script.sh modified +0 -0 =0")};
    // The rename is reported under its new path. The TWO edit counts as one line added and one
    // removed.
    QTest::newRow("renamed with an edit, under the new path")
        << Setup(stagedRenameWithEdit) << QStringList{QStringLiteral("b.txt renamed +1 -1 =2")};
    QTest::newRow("non-ASCII name") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("dossier/naïve été 日本.txt"), "x\n"}});
    }) << QStringList{QStringLiteral("dossier/naïve été 日本.txt added +1 -0 =1")};
    // Tab, quotes and backslash come back exactly as written, not in git's quoted form.
    QTest::newRow("name with a tab, quotes and a backslash") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("say \"hi\"\tnow\\.txt"), "x\ny\n"}});
    }) << QStringList{QStringLiteral("say \"hi\"\tnow\\.txt added +2 -0 =2")};
    // Names that resemble pathspec patterns and a stage prefix must be listed as plain names.
    QTest::newRow("names that look like patterns and stages")
        << Setup([](TempGitRepo &r) {
               return base(r)
                   && stageFiles(r,
                                 {{QStringLiteral("*.c"), "star\nc\n"},
                                  {QStringLiteral("0:x"), "zero\n"},
                                  {QStringLiteral("x.c"), "x\n"}});
           })
        << QStringList{QStringLiteral("*.c added +2 -0 =2"), QStringLiteral("0:x added +1 -0 =1"),
                       QStringLiteral("x.c added +1 -0 =1")};
    // Listed in path order rather than staging order. a.txt shrinking to "one" removes two lines.
    QTest::newRow("several, in git's order")
        << Setup([](TempGitRepo &r) {
               return base(r) && stageRemoval(r, QStringLiteral("script.sh"))
                   && stageFiles(r, {{QStringLiteral("b/z.txt"), "z\n"}, {QStringLiteral("a.txt"), "one\n"}});
           })
        << QStringList{QStringLiteral("a.txt modified +0 -2 =2"), QStringLiteral("b/z.txt added +1 -0 =1"),
                       QStringLiteral("script.sh removed +0 -1 =1")};
    // With no commit yet, the staged files are compared against an empty tree and all show as
    // added.
    QTest::newRow("no commit yet") << Setup([](TempGitRepo &r) {
        return stageFiles(r, {{QStringLiteral("first.txt"), "1\n"}});
    }) << QStringList{QStringLiteral("first.txt added +1 -0 =1")};
}

void GitCliServiceTest::stagedFiles()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, expected);
    TempGitRepo repo;
    // Prints the repository's recorded error when the repository or its setup fails, instead of a
    // bare failed check.
    QVERIFY2(repo.isValid() && setup(repo), qPrintable(repo.error()));

    QCOMPARE(describe(waitForTask(m_service.getStagedFiles(repo.path()))), expected);
}

void GitCliServiceTest::stagedDiff_data()
{
    addFileReadColumns();

    const auto a = QStringLiteral("a.txt");
    // Nothing staged for a.txt gives no diff, even though the working tree changed.
    QTest::newRow("nothing staged") << Setup([](TempGitRepo &r) {
        return base(r) && r.write(QStringLiteral("a.txt"), "x\n");
    }) << a << none;
    QTest::newRow("modified, staged part only") << Setup(stagedEditWithUnstagedChange) << a
                                                << some(QStringLiteral("@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three"));
    // A blank context line appears as a single space, not as an empty line.
    QTest::newRow("last context line is blank") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("blank-end.txt"), "FIRST\nsecond\n\n"}});
    }) << QStringLiteral("blank-end.txt") << some(QStringLiteral("@@ -1,3 +1,3 @@\n-first\n+FIRST\n second\n "));
    // git's "no newline" marker is kept after the changed last line.
    QTest::newRow("no line feed at the end") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("a.txt"), "one\ntwo\nthree"}});
    }) << a << some(QStringLiteral("@@ -1,3 +1,3 @@\n one\n two\n-three\n+three\n\\ No newline at end of file"));
    QTest::newRow("added") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("new.txt"), "x\ny\n"}});
    }) << QStringLiteral("new.txt")
                           << some(QStringLiteral("@@ -0,0 +1,2 @@\n+x\n+y"));
    QTest::newRow("deleted") << Setup(stagedDeletion) << a
                             << some(QStringLiteral("@@ -1,3 +0,0 @@\n-one\n-two\n-three"));
    // A mode change only has no text hunk, so the diff is none; the same holds for binary content.
    QTest::newRow("mode only") << Setup(stagedModeChange) << QStringLiteral("script.sh") << none;
    QTest::newRow("binary") << Setup(stagedBinary) << QStringLiteral("image.bin") << none;
    QTest::newRow("renamed with an edit") << Setup(stagedRenameWithEdit) << QStringLiteral("b.txt")
                                          << some(QStringLiteral("@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three"));
    // A rename with identical content has no hunk, so the diff is none.
    QTest::newRow("renamed only") << Setup([](TempGitRepo &r) {
        return base(r) && stageRename(r, QStringLiteral("a.txt"), QStringLiteral("b.txt"), "one\ntwo\nthree\n");
    }) << QStringLiteral("b.txt") << none;
    // "*.c" must read only the file of that name, not a.c, which the pattern would also match.
    QTest::newRow("a name that is a pattern")
        << Setup(stagedPatternName) << QStringLiteral("*.c") << some(QStringLiteral("@@ -0,0 +1 @@\n+star"));
    // "0:x" must read the file of that name, not stage 0 of x.
    QTest::newRow("a name with a colon") << Setup(stagedStageLikeName) << QStringLiteral("0:x")
                                         << some(QStringLiteral("@@ -0,0 +1 @@\n+zero"));
    QTest::newRow("non-ASCII name") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("naïve été.txt"), "café\n"}});
    }) << QStringLiteral("naïve été.txt")
                                    << some(QStringLiteral("@@ -0,0 +1 @@\n+café"));
    // Two sections of one path: the file's removal and the link's addition, headers left out.
    QTest::newRow("file turned into a symlink")
        << Setup(stagedFileTurnedIntoSymlink) << a
        << some(QStringLiteral(
               "@@ -1,3 +0,0 @@\n-one\n-two\n-three\n@@ -0,0 +1 @@\n+script.sh\n\\ No newline at end of file"));
    // The folder's files have sections of their own paths.
    QTest::newRow("file replaced by a folder, the file")
        << Setup(stagedFolderReplacingFile) << a << some(QStringLiteral("@@ -1,3 +0,0 @@\n-one\n-two\n-three"));
    QTest::newRow("file replaced by a folder, the folder's file")
        << Setup(stagedFolderReplacingFile) << QStringLiteral("a.txt/inner.txt")
        << some(QStringLiteral("@@ -0,0 +1 @@\n+inner"));
    // The path is found even though git quotes it in the diff header, and t.txt beside it is not
    // picked up.
    QTest::newRow("name with a tab and quotes, quoted in its header") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("t\t\"q\".txt"), "x\n"}, {QStringLiteral("t.txt"), "y\n"}});
    }) << QStringLiteral("t\t\"q\".txt") << some(QStringLiteral("@@ -0,0 +1 @@\n+x"));
}

void GitCliServiceTest::stagedDiff()
{
    checkFileRead(&GitCliService::getStagedDiff);
}

void GitCliServiceTest::stagedFileContent_data()
{
    addFileReadColumns();

    QTest::newRow("staged text, not the working tree's")
        << Setup(stagedEditWithUnstagedChange) << QStringLiteral("a.txt") << some(QStringLiteral("one\nTWO\nthree\n"));
    QTest::newRow("line feeds at the end kept") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("n.txt"), "a\n\n\n"}});
    }) << QStringLiteral("n.txt") << some(QStringLiteral("a\n\n\n"));
    // A deleted file has no staged content, and neither does a path that was never in the index.
    QTest::newRow("deleted") << Setup(stagedDeletion) << QStringLiteral("a.txt") << none;
    QTest::newRow("not in the index") << Setup(base) << QStringLiteral("missing.txt") << none;
    // An empty staged file also reads as none, not as an empty string.
    QTest::newRow("empty file") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("empty.txt"), ""}});
    }) << QStringLiteral("empty.txt")
                                << none;
    QTest::newRow("a name that is a pattern")
        << Setup(stagedPatternName) << QStringLiteral("*.c") << some(QStringLiteral("star\n"));
    QTest::newRow("a name that looks like stage 0")
        << Setup(stagedStageLikeName) << QStringLiteral("0:x") << some(QStringLiteral("zero\n"));
    // With both foo and "2:foo" staged, the name is read literally, not as stage 2 of foo.
    QTest::newRow("a name that looks like stage 2") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("foo"), "foo\n"}, {QStringLiteral("2:foo"), "two\n"}});
    }) << QStringLiteral("2:foo") << some(QStringLiteral("two\n"));
    QTest::newRow("non-ASCII name and text") << Setup([](TempGitRepo &r) {
        return base(r) && stageFiles(r, {{QStringLiteral("dossier/été.txt"), "crème brûlée\n"}});
    }) << QStringLiteral("dossier/été.txt") << some(QStringLiteral("crème brûlée\n"));
    // A submodule entry has no blob of its own, so it reads as none.
    QTest::newRow("submodule") << Setup(stagedSubmodule) << QStringLiteral("sub") << none;
    QTest::newRow("symlink: its target") << Setup(stagedFileTurnedIntoSymlink) << QStringLiteral("a.txt")
                                         << some(QStringLiteral("script.sh"));
}

void GitCliServiceTest::stagedFileContent()
{
    checkFileRead(&GitCliService::getStagedFileContent);
}

void GitCliServiceTest::addFileReadColumns()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<QString>>("expected");
}

void GitCliServiceTest::checkFileRead(FileRead read)
{
    QFETCH(Setup, setup);
    QFETCH(QString, path);
    QFETCH(std::optional<QString>, expected);
    TempGitRepo repo;
    QVERIFY2(repo.isValid() && setup(repo), qPrintable(repo.error()));

    // Calls the chosen member function through the pointer, with this case's repository and path,
    // and compares both results through shown.
    QCOMPARE(shown(waitForTask((m_service.*read)(repo.path(), path))), shown(expected));
}

void GitCliServiceTest::treeHashIsTheTreeThatACommitRecords()
{
    TempGitRepo repo;
    QVERIFY2(repo.isValid() && base(repo), qPrintable(repo.error()));
    QByteArray headTree;

    // Nothing staged: the tree of the last commit.
    const QString unchanged = waitForTask(m_service.getTreeHash(repo.path()));
    QVERIFY2(repo.git({QStringLiteral("rev-parse"), QStringLiteral("HEAD^{tree}")}, &headTree),
             qPrintable(repo.error()));
    QCOMPARE(unchanged, QString::fromLatin1(headTree.trimmed()));

    QVERIFY2(stageFiles(repo, {{QStringLiteral("a.txt"), "changed\n"}}), qPrintable(repo.error()));
    const QString staged = waitForTask(m_service.getTreeHash(repo.path()));
    // Repeated calls give the same hash, and after a commit HEAD's tree equals it, so the hash is
    // the tree a commit of the index would record.
    QCOMPARE(waitForTask(m_service.getTreeHash(repo.path())), staged);
    QVERIFY(staged != unchanged);
    QVERIFY2(repo.commit(), qPrintable(repo.error()));
    QVERIFY2(repo.git({QStringLiteral("rev-parse"), QStringLiteral("HEAD^{tree}")}, &headTree),
             qPrintable(repo.error()));
    QCOMPARE(staged, QString::fromLatin1(headTree.trimmed()));
}

void GitCliServiceTest::mergeConflict()
{
    TempGitRepo repo;
    QVERIFY2(repo.isValid() && base(repo), qPrintable(repo.error()));
    // a.txt is changed differently on two branches, so the merge below fails and leaves it
    // unmerged.
    QVERIFY2(repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other")})
                 && repo.commitFiles({{QStringLiteral("a.txt"), "theirs\n"}})
                 && repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")})
                 && repo.commitFiles({{QStringLiteral("a.txt"), "ours\n"}}),
             qPrintable(repo.error()));
    QVERIFY(!repo.git({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("other")}));

    const QString failure = failureOf(m_service.getTreeHash(repo.path()));
    // The message starts with the command's prefix and then gives git's standard error exactly,
    // trailing newline included.
    QVERIFY2(failure.startsWith(QLatin1String("git write-tree failed: ")), qPrintable(failure));
    QVERIFY2(failure.contains(QLatin1String("a.txt")) && failure.contains(QLatin1String("unmerged")),
             qPrintable(failure));
    QVERIFY2(failure.endsWith(QLatin1Char('\n')), "git's standard error is kept as written");

    // The conflicted file has no staged text of its own.
    QCOMPARE(shown(waitForTask(m_service.getStagedFileContent(repo.path(), QStringLiteral("a.txt")))), shown(none));
    // The unmerged path still shows in the list as modified.
    QVERIFY(describe(waitForTask(m_service.getStagedFiles(repo.path())))
                .join(QLatin1Char('\n'))
                .contains(QLatin1String("a.txt modified")));
}

void GitCliServiceTest::notARepository()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.path();

    // Each operation prefixes git's error with the command it ran.
    const QString files = failureOf(m_service.getStagedFiles(path));
    QVERIFY2(files.startsWith(QLatin1String("git diff --cached --name-status failed: fatal: not a git repository")),
             qPrintable(files));
    const QString diff = failureOf(m_service.getStagedDiff(path, QStringLiteral("a.txt")));
    QVERIFY2(diff.startsWith(QLatin1String("git diff --cached failed: fatal: not a git repository")), qPrintable(diff));
    const QString tree = failureOf(m_service.getTreeHash(path));
    QVERIFY2(tree.startsWith(QLatin1String("git write-tree failed: fatal: not a git repository")), qPrintable(tree));
    // Content reading answers none here instead of throwing; missingFolder shows it does throw
    // when git cannot start.
    QCOMPARE(shown(waitForTask(m_service.getStagedFileContent(path, QStringLiteral("a.txt")))), shown(none));
}

// Every operation given a folder inside the clone answers as given the clone's top.
void GitCliServiceTest::folderBelowTheTopOfTheClone()
{
    TempGitRepo repo;
    QVERIFY2(
        repo.isValid() && base(repo)
            && stageFiles(repo, {{QStringLiteral("a.txt"), "one\nTWO\nthree\n"}, {QStringLiteral("dir/b.txt"), "b\n"}}),
        qPrintable(repo.error()));
    const QString top = repo.path();
    const QString below = QDir(top).filePath(QStringLiteral("dir"));

    // Paths stay relative to the top of the clone, dir/b.txt included, although the service was
    // given dir.
    QCOMPARE(describe(waitForTask(m_service.getStagedFiles(below))),
             (QStringList{QStringLiteral("a.txt modified +1 -1 =2"), QStringLiteral("dir/b.txt added +1 -0 =1")}));
    for (const QString &path : {QStringLiteral("a.txt"), QStringLiteral("dir/b.txt")}) {
        const auto diff = waitForTask(m_service.getStagedDiff(below, path));
        QVERIFY2(diff, qPrintable(path));
        QCOMPARE(shown(diff), shown(waitForTask(m_service.getStagedDiff(top, path))));
        QCOMPARE(shown(waitForTask(m_service.getStagedFileContent(below, path))),
                 shown(waitForTask(m_service.getStagedFileContent(top, path))));
    }
    // The tree hash is also the same from the subfolder.
    QCOMPARE(waitForTask(m_service.getTreeHash(below)), waitForTask(m_service.getTreeHash(top)));
}

// A bare clone has no index of its own: it would list every file as removed.
void GitCliServiceTest::bareRepositoryIsRefused()
{
    TempGitRepo repo;
    QVERIFY2(repo.isValid() && base(repo), qPrintable(repo.error()));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString bare = QDir(folder.path()).filePath(QStringLiteral("bare.git"));
    QVERIFY2(repo.git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), repo.path(), bare}),
             qPrintable(repo.error()));

    // Each command's refusal carries the same reason after its own prefix; content reading again
    // answers none.
    const QString refusal =
        bare + QStringLiteral(" is a bare repository: it has no working tree and no staged changes");
    QCOMPARE(failureOf(m_service.getStagedFiles(bare)),
             QStringLiteral("git diff --cached --name-status failed: ") + refusal);
    QCOMPARE(failureOf(m_service.getStagedDiff(bare, QStringLiteral("a.txt"))),
             QStringLiteral("git diff --cached failed: ") + refusal);
    QCOMPARE(failureOf(m_service.getTreeHash(bare)), QStringLiteral("git write-tree failed: ") + refusal);
    QCOMPARE(shown(waitForTask(m_service.getStagedFileContent(bare, QStringLiteral("a.txt")))), shown(none));
}

void GitCliServiceTest::missingFolder()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = QDir(folder.path()).filePath(QStringLiteral("gone"));

    // git cannot be started there: every operation fails, the content one included.
    QVERIFY(!failureOf(m_service.getStagedFiles(path)).isEmpty());
    QVERIFY(!failureOf(m_service.getStagedDiff(path, QStringLiteral("a.txt"))).isEmpty());
    QVERIFY(!failureOf(m_service.getStagedFileContent(path, QStringLiteral("a.txt"))).isEmpty());
    QVERIFY(!failureOf(m_service.getTreeHash(path)).isEmpty());
}

void GitCliServiceTest::userConfigurationDoesNotChangeResults()
{
    TempGitRepo repo;
    QVERIFY2(repo.isValid() && base(repo), qPrintable(repo.error()));
    QVERIFY2(stageFiles(repo,
                        {{QStringLiteral("a.txt"), "one\nTWO\nthree\n"},
                         {QStringLiteral("copy.txt"), "one\ntwo\nthree\n"},
                         {QStringLiteral("blank-end.txt"), "FIRST\nsecond\n\n"},
                         {QStringLiteral("naïve.txt"), "ü\n"}})
                 && stageRename(repo, QStringLiteral("script.sh"), QStringLiteral("run.sh"), "echo hi\necho there\n"),
             qPrintable(repo.error()));

    // One snapshot combines the list, every diff and content, and the tree hash, so a single
    // comparison covers all four operations.
    const auto snapshot = [&]() {
        return stagedReading(m_service, repo.path()) << waitForTask(m_service.getTreeHash(repo.path()));
    };
    const QStringList plain = snapshot();
    // Baseline checks: the blank context line is a single space, and copy.txt is an addition, not
    // a copy.
    QVERIFY(plain.contains(QStringLiteral("@@ -1,3 +1,3 @@\n-first\n+FIRST\n second\n ")));
    QVERIFY(plain.contains(QStringLiteral("copy.txt added +3 -0 =3")));

    QFile order(QDir(repo.path()).filePath(QStringLiteral(".git/order")));
    QFile attributes(QDir(repo.path()).filePath(QStringLiteral(".git/info/attributes")));
    // An order file and an attribute that maps every file to the shout diff driver, both inside
    // .git.
    QVERIFY(order.open(QIODevice::WriteOnly) && order.write("run.sh\n*\n") > 0);
    order.close();
    QVERIFY(attributes.open(QIODevice::WriteOnly) && attributes.write("* diff=shout\n") > 0);
    attributes.close();
    // Settings that would change colour, diff program, text conversion, prefixes, context size,
    // rename and copy detection, file order, path quoting and pager output.
    const QList<std::pair<QString, QString>> hostile{
        {QStringLiteral("color.ui"), QStringLiteral("always")},
        {QStringLiteral("color.diff"), QStringLiteral("always")},
        {QStringLiteral("diff.external"), QStringLiteral("echo EXTERNAL")},
        {QStringLiteral("diff.shout.textconv"), QStringLiteral("tr a-z A-Z <")},
        {QStringLiteral("diff.mnemonicPrefix"), QStringLiteral("true")},
        {QStringLiteral("diff.noprefix"), QStringLiteral("true")},
        {QStringLiteral("diff.context"), QStringLiteral("0")},
        {QStringLiteral("diff.suppressBlankEmpty"), QStringLiteral("true")},
        {QStringLiteral("diff.renames"), QStringLiteral("copies")},
        {QStringLiteral("diff.orderFile"), QStringLiteral(".git/order")},
        {QStringLiteral("core.quotePath"), QStringLiteral("true")},
        {QStringLiteral("core.pager"), QStringLiteral("sed s/^/PAGED/")},
    };
    for (const auto &[key, value] : hostile)
        QVERIFY2(repo.setConfig(key, value), qPrintable(repo.error()));

    // Every setting above must leave the snapshot identical.
    QCOMPARE(snapshot(), plain);
}

void GitCliServiceTest::variablesOfAnotherRepositoryAreIgnored()
{
    TempGitRepo repo;
    TempGitRepo other;
    QVERIFY2(repo.isValid() && base(repo) && stageFiles(repo, {{QStringLiteral("mine.txt"), "1\n"}}),
             qPrintable(repo.error()));
    QVERIFY2(other.isValid() && base(other) && stageFiles(other, {{QStringLiteral("theirs.txt"), "1\n"}}),
             qPrintable(other.error()));

    // As inside a hook of the other clone.
    const QString otherGit = QDir(other.path()).filePath(QStringLiteral(".git"));
    // The variables point at the other clone's git folder, index and work tree; results must still
    // come from repo.
    qputenv("GIT_DIR", otherGit.toLocal8Bit());
    qputenv("GIT_INDEX_FILE", QDir(otherGit).filePath(QStringLiteral("index")).toLocal8Bit());
    qputenv("GIT_WORK_TREE", other.path().toLocal8Bit());
    // And a terminal's own way of reading pathspecs.
    qputenv("GIT_LITERAL_PATHSPECS", "1");
    const auto files = describe(waitForTask(m_service.getStagedFiles(repo.path())));
    const auto diff = waitForTask(m_service.getStagedDiff(repo.path(), QStringLiteral("mine.txt")));
    const auto content = waitForTask(m_service.getStagedFileContent(repo.path(), QStringLiteral("mine.txt")));
    // Unset before any comparison, because a failing QCOMPARE returns at once and would leave them
    // set for later cases.
    qunsetenv("GIT_DIR");
    qunsetenv("GIT_INDEX_FILE");
    qunsetenv("GIT_WORK_TREE");
    qunsetenv("GIT_LITERAL_PATHSPECS");

    // Only mine.txt appears, never the other clone's theirs.txt.
    QCOMPARE(files, QStringList{QStringLiteral("mine.txt added +1 -0 =1")});
    QCOMPARE(shown(diff), QStringLiteral("@@ -0,0 +1 @@\n+1"));
    QCOMPARE(shown(content), QStringLiteral("1\n"));
}

namespace {

// Staged as a user would before a review: an edit, and new files that a filter driver is set
// for, dated so that writing the index checks them again.
bool stageForHostileClone(TempGitRepo &r)
{
    return base(r) && r.write(QStringLiteral(".gitattributes"), "*.txt filter=evil diff=shout\n*.md filter=we=ird.x\n")
        && r.write(QStringLiteral("a.txt"), "one\nTWO\nthree\n") && r.write(QStringLiteral("secret.txt"), "secret\n")
        && r.write(QStringLiteral("notes.md"), "notes\n") && dateInTheFuture(r, QStringLiteral("secret.txt"))
        && dateInTheFuture(r, QStringLiteral("notes.md")) && r.stageAll();
}

// Builds an Arm that sets each key, putting the script path in place of "%1" wherever a value
// contains it. It stops at the first setting that fails.
Arm configured(const QList<std::pair<QString, QString>> &settings)
{
    return [settings](TempGitRepo &r, const QString &script) {
        for (const auto &[key, value] : settings) {
            if (!r.setConfig(key, value.contains(QLatin1String("%1")) ? value.arg(script) : value))
                return false;
        }
        return true;
    };
}

bool installHook(const QString &folder, const QString &script)
{
    // Copies the script as post-index-change with the script's permissions, so the hook stays
    // executable.
    const QString hook = QDir(folder).filePath(QStringLiteral("post-index-change"));
    return QDir().mkpath(folder) && QFile::copy(script, hook)
        && QFile::setPermissions(hook, QFile::permissions(script));
}

// A program outside every clone that notes each run, and its arguments.
struct MarkingScript {
    // Writes a shell script that appends its own path and arguments to the marks file, then makes
    // it executable. valid is set only if the folder, the write and the permission change all
    // succeed.
    MarkingScript()
    {
        QFile file(path);
        valid = outside.isValid() && file.open(QIODevice::WriteOnly)
            && file.write("#!/bin/sh\necho \"$0 $*\" >> '" + QFile::encodeName(marks) + "'\n") > 0;
        file.close();
        valid = valid && file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    // What ran, or "" when nothing did.
    QByteArray runs() const
    {
        // A marks file that is missing or unreadable counts as nothing having run.
        QFile file(marks);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // outside is declared before marks and path, so it already exists when their initialisers read
    // its path.
    QTemporaryDir outside;
    QString marks = QDir(outside.path()).filePath(QStringLiteral("marks"));
    QString path = QDir(outside.path()).filePath(QStringLiteral("mark.sh"));
    bool valid = false;
};

} // namespace

void GitCliServiceTest::hostileCloneRunsNothing_data()
{
    QTest::addColumn<Arm>("arm");
    // Placeholder that configured replaces with the script path.
    const QString s = QStringLiteral("%1");

    // Each row arms one way for git to start the script.
    QTest::newRow("file system monitor") << configured({{QStringLiteral("core.fsmonitor"), s}});
    QTest::newRow("clean filter, required") << configured(
        {{QStringLiteral("filter.evil.clean"), s}, {QStringLiteral("filter.evil.required"), QStringLiteral("true")}});
    QTest::newRow("filter process") << configured(
        {{QStringLiteral("filter.evil.process"), s}, {QStringLiteral("filter.evil.required"), QStringLiteral("true")}});
    // The filter's odd name, with "=" and ".", matches the *.md attribute, and it is defined in a
    // file pulled in through include.path.
    QTest::newRow("filter of an odd name from an included file") << Arm([](TempGitRepo &r, const QString &script) {
        QFile included(QDir(r.path()).filePath(QStringLiteral(".git/more.config")));
        if (!included.open(QIODevice::WriteOnly))
            return false;
        included.write("[filter \"we=ird.x\"]\n\tclean = " + QFile::encodeName(script) + "\n");
        included.close();
        return r.setConfig(QStringLiteral("include.path"), QStringLiteral("more.config"));
    });
    // Both hook rows use post-index-change, once under core.hooksPath and once in the default
    // hooks folder.
    QTest::newRow("hook under core.hooksPath") << Arm([](TempGitRepo &r, const QString &script) {
        const QString hooks = QDir(r.path()).filePath(QStringLiteral(".git/shared-hooks"));
        return installHook(hooks, script) && r.setConfig(QStringLiteral("core.hooksPath"), hooks);
    });
    QTest::newRow("hook in .git/hooks") << Arm([](TempGitRepo &r, const QString &script) {
        return installHook(QDir(r.path()).filePath(QStringLiteral(".git/hooks")), script);
    });
    // Already turned off by the options of each command, or never asked for.
    QTest::newRow("smudge filter") << configured({{QStringLiteral("filter.evil.smudge"), s}});
    QTest::newRow("external diff") << configured({{QStringLiteral("diff.external"), s}});
    QTest::newRow("text conversion driver") << configured({{QStringLiteral("diff.shout.textconv"), s}});
    QTest::newRow("diff driver command") << configured({{QStringLiteral("diff.shout.command"), s}});
    QTest::newRow("pager") << configured({{QStringLiteral("core.pager"), s}, {QStringLiteral("pager.diff"), s}});
    QTest::newRow("ssh command, and every protocol allowed")
        << configured({{QStringLiteral("core.sshCommand"), s},
                       {QStringLiteral("protocol.allow"), QStringLiteral("always")},
                       {QStringLiteral("protocol.ext.allow"), QStringLiteral("always")}});
}

// A clone handed over carries its own configuration and hooks: reading its staged changes
// runs none of them, and reads what a clean clone of the same changes gives.
void GitCliServiceTest::hostileCloneRunsNothing()
{
    // Reads a clean clone to get the expected results, then an armed clone with the same staging,
    // and requires both equal results and no script runs.
    QFETCH(Arm, arm);
    const MarkingScript marking;
    QVERIFY(marking.valid);
    const QString script = marking.path;

    TempGitRepo clean;
    QVERIFY2(clean.isValid() && stageForHostileClone(clean), qPrintable(clean.error()));
    const QStringList expected = stagedReading(m_service, clean.path())
        << waitForTask(m_service.getTreeHash(clean.path()));
    // Checks the baseline contains the secret file and the a.txt diff, so that an equal empty
    // reading cannot pass.
    QVERIFY2(expected.contains(QStringLiteral("secret.txt added +1 -0 =1"))
                 && expected.contains(QStringLiteral("@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three")),
             qPrintable(expected.join(u'\n')));

    TempGitRepo hostile;
    QVERIFY2(hostile.isValid() && stageForHostileClone(hostile) && arm(hostile, script), qPrintable(hostile.error()));
    QStringList read;
    // A thrown message becomes the reading, so a refusal shows up as a mismatch in QCOMPARE
    // instead of ending the case.
    try {
        read = stagedReading(m_service, hostile.path()) << waitForTask(m_service.getTreeHash(hostile.path()));
    } catch (const Exception &failure) {
        read = QStringList{failure.message()};
    }

    // No marks: nothing armed ran.
    QVERIFY2(marking.runs().isEmpty(), marking.runs().constData());
    QCOMPARE(read, expected);
}

// A filter driver whose name no option can carry makes git run nothing at all in the clone.
void GitCliServiceTest::filterThatCannotBeTurnedOffIsRefused()
{
    const MarkingScript marking;
    QVERIFY(marking.valid);
    const QString script = marking.path;
    TempGitRepo repo;
    // The filter name is written as raw bytes that are not UTF-8, and the filtered file is dated
    // ahead so that writing the index would check it.
    QVERIFY2(repo.isValid() && base(repo) && repo.writeRawName(".gitattributes", "*.txt filter=caf\xe9\n")
                 && repo.write(QStringLiteral("secret.txt"), "secret\n")
                 && dateInTheFuture(repo, QStringLiteral("secret.txt")) && repo.stageAll(),
             qPrintable(repo.error()));
    QFile config(QDir(repo.path()).filePath(QStringLiteral(".git/config")));
    QVERIFY(config.open(QIODevice::Append));
    // Appends the filter section to the config as raw bytes, since setConfig takes text.
    config.write("[filter \"caf\xe9\"]\n\tclean = " + QFile::encodeName(script) + "\n");
    config.close();

    const QString refusal = QStringLiteral(
        "the clone's configuration sets up the filter \"café\" whose name is not UTF-8, so it cannot be turned off");
    // All three commands refuse with the same reason after their own prefix, and content reading
    // answers none.
    QCOMPARE(failureOf(m_service.getTreeHash(repo.path())), QStringLiteral("git write-tree failed: ") + refusal);
    QCOMPARE(failureOf(m_service.getStagedFiles(repo.path())),
             QStringLiteral("git diff --cached --name-status failed: ") + refusal);
    QCOMPARE(failureOf(m_service.getStagedDiff(repo.path(), QStringLiteral("secret.txt"))),
             QStringLiteral("git diff --cached failed: ") + refusal);
    QCOMPARE(shown(waitForTask(m_service.getStagedFileContent(repo.path(), QStringLiteral("secret.txt")))),
             shown(none));
    QVERIFY2(marking.runs().isEmpty(), marking.runs().constData());
}

// A partial clone lacks the blobs it has not needed yet, and git fetches one when a diff
// needs it: a clone that allows itself every protocol would start its own ssh command.
void GitCliServiceTest::partialCloneFetchesNothing()
{
    const MarkingScript marking;
    QVERIFY(marking.valid);
    const QString script = marking.path;
    TempGitRepo origin;
    // The origin allows filtered fetches, so the clone can leave out blobs.
    QVERIFY2(origin.isValid() && base(origin)
                 && origin.setConfig(QStringLiteral("uploadpack.allowFilter"), QStringLiteral("true")),
             qPrintable(origin.error()));
    const QString clone = QDir(marking.outside.path()).filePath(QStringLiteral("clone"));
    // Runs git in the clone through origin's helper, by adding -C and the clone path.
    const auto inClone = [&](QStringList arguments, QByteArray *output = nullptr) {
        return origin.git(QStringList{QStringLiteral("-C"), clone} + arguments, output);
    };
    QByteArray blob;
    // Clones without blobs and without checkout, then fills the index from HEAD, so the old a.txt
    // blob is missing locally.
    QVERIFY2(origin.git({QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--filter=blob:none"),
                         QStringLiteral("--no-checkout"), QUrl::fromLocalFile(origin.path()).toString(), clone})
                 && inClone({QStringLiteral("read-tree"), QStringLiteral("HEAD")}),
             qPrintable(origin.error()));
    QFile edited(QDir(clone).filePath(QStringLiteral("a.txt")));
    QVERIFY(edited.open(QIODevice::WriteOnly) && edited.write("one\nTWO\nthree\n") > 0);
    edited.close();
    // Writes the edited blob locally and stages it by hash. The remote then points at an ssh URL,
    // with core.sshCommand set to the script and ssh allowed, so any fetch would leave a mark.
    QVERIFY2(inClone({QStringLiteral("hash-object"), QStringLiteral("-w"), QStringLiteral("a.txt")}, &blob)
                 && inClone({QStringLiteral("update-index"), QStringLiteral("--cacheinfo"),
                             QStringLiteral("100644,%1,a.txt").arg(QString::fromLatin1(blob.trimmed()))})
                 && inClone({QStringLiteral("remote"), QStringLiteral("set-url"), QStringLiteral("origin"),
                             QStringLiteral("ssh://example.invalid/x")})
                 && inClone({QStringLiteral("config"), QStringLiteral("core.sshCommand"), script})
                 && inClone({QStringLiteral("config"), QStringLiteral("protocol.ssh.allow"), QStringLiteral("always")}),
             qPrintable(origin.error()));

    // The counts and the diff need the blob it lacks: they fail, and say why.
    const QString files = failureOf(m_service.getStagedFiles(clone));
    // The counts need the missing old blob, so the list fails, and the message names the numstat
    // command.
    QVERIFY2(files.startsWith(QLatin1String("git diff --cached --numstat failed: ")), qPrintable(files));
    const QString diff = failureOf(m_service.getStagedDiff(clone, QStringLiteral("a.txt")));
    QVERIFY2(diff.startsWith(QLatin1String("git diff --cached failed: ")), qPrintable(diff));
    // The staged blob is local, so content reading still works.
    QCOMPARE(shown(waitForTask(m_service.getStagedFileContent(clone, QStringLiteral("a.txt")))),
             QStringLiteral("one\nTWO\nthree\n"));
    QVERIFY2(marking.runs().isEmpty(), marking.runs().constData());
}

void GitCliServiceTest::oddNamesAndContents_data()
{
    QTest::addColumn<Setup>("setup");
    // Lines in stagedReading's order: every file's line first, then each file's diff and content.
    QTest::addColumn<QStringList>("expected"); // the files' lines, then each one's diff and text

    const QString x = QStringLiteral("@@ -0,0 +1 @@\n+x");
    const QString unread = QStringLiteral("<none>");
    // A name that is not UTF-8 is shown as café.txt, yet it is still read by its own bytes.
    QTest::newRow("name not UTF-8") << Setup([](TempGitRepo &r) {
        return base(r) && stageRaw(r, {{"caf\xe9.txt", "x\n"}});
    }) << QStringList{QStringLiteral("café.txt added +1 -0 =1"), x, QStringLiteral("x\n")};
    // Each is read by its own bytes, not by the name they both show.
    QTest::newRow("name not UTF-8 beside the UTF-8 name it reads as") << Setup([](TempGitRepo &r) {
        // Both names show as café.txt. The UTF-8 bytes sort first, so "utf" is read before
        // "latin", and each file gives its own content.
        return base(r) && stageRaw(r, {{"caf\xe9.txt", "latin\n"}, {"caf\xc3\xa9.txt", "utf\n"}});
    }) << QStringList{QStringLiteral("café.txt added +1 -0 =1"), QStringLiteral("café.txt added +1 -0 =1"),
                      QStringLiteral("@@ -0,0 +1 @@\n+utf"),     QStringLiteral("utf\n"),
                      QStringLiteral("@@ -0,0 +1 @@\n+latin"),   QStringLiteral("latin\n")};
    QTest::newRow("name not UTF-8 with pattern characters, beside a name the pattern finds")
        << Setup([](TempGitRepo &r) {
               // The pattern-like name must not match the other file. "[x]*z.txt" sorts before the
               // non-UTF-8 name.
               return base(r) && stageRaw(r, {{"[x]*\xe9.txt", "one\n"}, {"[x]*z.txt", "two\n"}});
           })
        << QStringList{QStringLiteral("[x]*z.txt added +1 -0 =1"), QStringLiteral("[x]*é.txt added +1 -0 =1"),
                       QStringLiteral("@@ -0,0 +1 @@\n+two"),      QStringLiteral("two\n"),
                       QStringLiteral("@@ -0,0 +1 @@\n+one"),      QStringLiteral("one\n")};
    QTest::newRow("renamed between names not UTF-8")
        << Setup([](TempGitRepo &r) {
               // The rename between names that are not UTF-8 is detected, and the content is read
               // under the new name.
               return base(r) && stageRaw(r, {{"old\xe9.txt", "one\ntwo\nthree\n"}}) && r.commit()
                   && r.removeRawName("old\xe9.txt") && stageRaw(r, {{"new\xe9.txt", "one\nTWO\nthree\n"}});
           })
        << QStringList{QStringLiteral("newé.txt renamed +1 -1 =2"),
                       QStringLiteral("@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three"),
                       QStringLiteral("one\nTWO\nthree\n")};
    QTest::newRow("binary") << Setup(stagedBinary)
                            << QStringList{QStringLiteral("image.bin added +0 -0 =0"), unread, unread};
    QTest::newRow("binary that the clone's attributes diff as text") << Setup([](TempGitRepo &r) {
        // Attributes in .git/info make the binary file count as one added text line, but the diff
        // and content still read as none.
        return r.write(QStringLiteral(".git/info/attributes"), "*.bin diff\n") && stagedBinary(r);
    }) << QStringList{QStringLiteral("image.bin added +1 -0 =1"), unread, unread};
    QTest::newRow("a NUL byte after the part git looks at") << Setup([](TempGitRepo &r) {
        // 4500 "a" lines and then a NUL. git counts 4501 lines as text, yet the service still
        // reads no diff and no content.
        return base(r)
            && stageFiles(r, {{QStringLiteral("late.bin"), QByteArray("a\n").repeated(4500) + QByteArray("\0\n", 2)}});
    }) << QStringList{QStringLiteral("late.bin added +4501 -0 =4501"), unread, unread};
    QTest::newRow("Latin-1 text") << Setup([](TempGitRepo &r) {
        // Bytes that are not UTF-8 are decoded in both the diff and the content, as the expected
        // strings show.
        return base(r) && stageFiles(r, {{QStringLiteral("latin.txt"), "caf\xe9 cr\xe8me\n"}});
    })
                                  << QStringList{QStringLiteral("latin.txt added +1 -0 =1"),
                                                 QStringLiteral("@@ -0,0 +1 @@\n+café crème"),
                                                 QStringLiteral("café crème\n")};
    QTest::newRow("Windows-1252 quotes and euro sign")
        << Setup([](TempGitRepo &r) {
               return base(r)
                   && stageFiles(r,
                                 {{QStringLiteral("w.txt"),
                                   "\x93quoted\x94 \x80"
                                   "5\n"}});
           })
        << QStringList{QStringLiteral("w.txt added +1 -0 =1"), QStringLiteral("@@ -0,0 +1 @@\n+“quoted” €5"),
                       QStringLiteral("“quoted” €5\n")};
    QTest::newRow("UTF-8 and Latin-1 lines in one file, edited")
        << Setup([](TempGitRepo &r) {
               // The UTF-8 line and the Latin-1 line each decode on their own within a single
               // file.
               return base(r) && r.commitFiles({{QStringLiteral("mixed.txt"), "na\xc3\xafve\nold caf\xe9\n"}})
                   && stageFiles(r, {{QStringLiteral("mixed.txt"), "na\xc3\xafve\nnew caf\xe9\n"}});
           })
        << QStringList{QStringLiteral("mixed.txt modified +1 -1 =2"),
                       QStringLiteral("@@ -1,2 +1,2 @@\n naïve\n-old café\n+new café"),
                       QStringLiteral("naïve\nnew café\n")};
}

// Names and contents that are not UTF-8 text: each file is found by its bytes, Latin-1 and
// Windows-1252 read as such, and binary content has no text.
void GitCliServiceTest::oddNamesAndContents()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, expected);
    TempGitRepo repo;
    QVERIFY2(repo.isValid() && setup(repo), qPrintable(repo.error()));

    // Compares the whole reading with the row's list, in order.
    QCOMPARE(stagedReading(m_service, repo.path()), expected);
}

// Runs without a GUI application, since this suite starts git processes and creates no widgets.
QTEST_GUILESS_MAIN(GitCliServiceTest)

#include "git_cli_service_test.moc"
