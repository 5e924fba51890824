// The staged-changes files of reviews, written below a temporary application-support folder.
#include "invalid_object_ids.h"

#include "core/services/staged_file_storage_service.h"
#include "core/services/storage_error.h"
#include "support/task_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using testsupport::thrownMessage;
using testsupport::waitForTask;

namespace {

// Environment variable that turns this binary into writer mode. Its value is the base folder the
// writer saves into.
const char writerVariable[] = "KORVALEN_STAGED_WRITER";

CommitFile file(const QString &name, const QString &status, qint64 added, qint64 deleted, std::optional<QString> patch)
{
    CommitFile f;
    f.filename = name;
    f.status = status;
    f.additions = added;
    f.deletions = deleted;
    // changes is derived as added + deleted; for example 2 and 1 give the 3 seen in the expected
    // JSON.
    f.changes = added + deleted;
    f.patch = std::move(patch);
    return f;
}

// A large list whose every patch carries the same marker, so a torn file shows.
QList<CommitFile> bigList(char marker)
{
    QList<CommitFile> files;
    // Each patch holds 4000 copies of the marker, and there are 500 files. The saved JSON is
    // therefore more than two million bytes, and any mix of the two versions would show as both
    // markers in one file.
    const QString patch = QStringLiteral("@@ -1 +1 @@\n+") + QString(4000, QLatin1Char(marker));
    for (int i = 0; i < 500; ++i)
        files.append(file(QStringLiteral("src/file%1.cpp").arg(i), QStringLiteral("modified"), 1, 0, patch));
    return files;
}

// Writer mode: saves two versions of one review's files in turn until it is killed, and
// reports each completed save on standard output.
int runWriter(const QString &baseDir)
{
    StagedFileStorageService service(baseDir);
    const QList<CommitFile> versions[] = {bigList('a'), bigList('b')};
    // The loop has no end condition. i % 2 alternates between the 'a' and 'b' versions, and the
    // process stops only when it is killed or a save throws.
    for (int i = 0;; ++i) {
        waitForTask(service.saveStagedFiles(QStringLiteral("crashReview1"), versions[i % 2]));
        std::printf("saved %d\n", i);
        std::fflush(stdout);
    }
}

// A disk that takes no more than `bytes` of any file while it lives: writes past that fail
// with EFBIG, as writes to a full disk fail with ENOSPC. Needs no root and no mount.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the
        // process. The old handler and limit are saved so the destructor can put them back.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        // Only the soft limit changes. If setrlimit refuses, for example because bytes exceeds the
        // hard limit, m_set stays false and the test checks isSet.
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_previous{};
    void (*m_signal)(int) = nullptr;
    bool m_set = false;
};

QFileDevice::Permissions mode(const QString &path)
{
    // Qt's User flags describe the current user's access rather than the file's mode bits, so they
    // are masked out. That leaves only the Owner, Group and Other bits to compare.
    return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// Owner-only permissions: 0700 for folders and 0600 for files.
constexpr QFileDevice::Permissions folderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

class StagedFileStorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void missingFileGivesNoneAndDeletesQuietly();
    void roundTripKeepsOrderAndMissingPatches();
    void saveReplacesEarlierContentAndDeleteRemovesIt();
    void foldersAndFilesAreOwnerOnly();
    void badContentFailsClearly_data();
    void badContentFailsClearly();
    void badReviewIdIsRefused_data();
    void badReviewIdIsRefused();
    void killedWriteLeavesAWholeFile();
    void fullDiskKeepsTheRecordAndSaysWhy_data();
    void fullDiskKeepsTheRecordAndSaysWhy();

private:
    // Replaced in init before each case. The folder of the previous case is deleted with its
    // QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The base lies two levels below the temporary folder and is never made by the test, so the
    // service itself must create it.
    QString base() const { return m_dir->filePath(QStringLiteral("support/Korvalen")); }
    QString stagedPath(const QString &id) const
    {
        return base() + QStringLiteral("/staged_reviews/staged_") + id + QStringLiteral(".json");
    }
};

void StagedFileStorageTest::init()
{
    // QtTest calls init before every case, so each case works in a new, empty temporary folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void StagedFileStorageTest::missingFileGivesNoneAndDeletesQuietly()
{
    StagedFileStorageService service(base());
    // Loading a review with no file yields none. Deleting it does not throw, and it still reads as
    // none afterwards.
    QCOMPARE(waitForTask(service.loadStagedFiles(QStringLiteral("abc123"))), std::optional<QList<CommitFile>>());
    waitForTask(service.deleteStagedFiles(QStringLiteral("abc123")));
    QCOMPARE(waitForTask(service.loadStagedFiles(QStringLiteral("abc123"))), std::optional<QList<CommitFile>>());
}

void StagedFileStorageTest::roundTripKeepsOrderAndMissingPatches()
{
    StagedFileStorageService service(base());
    // The rows cover a non-ASCII file name with a blank, a patch with quotes and a backslash, a
    // missing patch and an empty patch. The last two must stay distinct after a round trip.
    const QList<CommitFile> files{
        file(QStringLiteral("src/ünï code.cpp"), QStringLiteral("modified"), 2, 1,
             QStringLiteral("@@ -1,2 +1,3 @@\n-a\n+b\n+\"c\"\\\n")),
        file(QStringLiteral("assets/logo.png"), QStringLiteral("added"), 0, 0, std::nullopt),
        file(QStringLiteral("empty.txt"), QStringLiteral("added"), 0, 0, QString()),
    };
    waitForTask(service.saveStagedFiles(QStringLiteral("Rev1"), files));

    const auto loaded = waitForTask(service.loadStagedFiles(QStringLiteral("Rev1")));
    QVERIFY(loaded);
    QCOMPARE(*loaded, files);
    QCOMPARE((*loaded)[1].patch, std::optional<QString>());

    QFile stored(stagedPath(QStringLiteral("Rev1")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // The exact stored text is compact JSON with fixed key order. A missing patch has no "patch"
    // key at all, while an empty patch is written as "patch":"".
    QCOMPARE(QString::fromUtf8(stored.readAll()),
             QStringLiteral(
                 R"([{"filename":"src/ünï code.cpp","status":"modified","additions":2,"deletions":1,)"
                 R"("changes":3,"patch":"@@ -1,2 +1,3 @@\n-a\n+b\n+\"c\"\\\n"},)"
                 R"({"filename":"assets/logo.png","status":"added","additions":0,"deletions":0,"changes":0},)"
                 R"({"filename":"empty.txt","status":"added","additions":0,"deletions":0,"changes":0,"patch":""}])"));
}

void StagedFileStorageTest::saveReplacesEarlierContentAndDeleteRemovesIt()
{
    StagedFileStorageService service(base());
    waitForTask(service.saveStagedFiles(QStringLiteral("r1"), bigList('a')));
    const QList<CommitFile> shorter{file(QStringLiteral("a"), QStringLiteral("removed"), 0, 3, std::nullopt)};
    // The shorter save replaces the two-megabyte one entirely, with no tail left over. An empty
    // list reads back as an empty list, not as none.
    waitForTask(service.saveStagedFiles(QStringLiteral("r1"), shorter));
    waitForTask(service.saveStagedFiles(QStringLiteral("r2"), {}));
    QCOMPARE(waitForTask(service.loadStagedFiles(QStringLiteral("r1"))), std::optional<QList<CommitFile>>(shorter));
    QCOMPARE(waitForTask(service.loadStagedFiles(QStringLiteral("r2"))),
             std::optional<QList<CommitFile>>(QList<CommitFile>()));

    waitForTask(service.deleteStagedFiles(QStringLiteral("r1")));
    QCOMPARE(waitForTask(service.loadStagedFiles(QStringLiteral("r1"))), std::optional<QList<CommitFile>>());
    // Deleting r1 removes only its file; r2's file stays.
    QCOMPARE(QDir(base() + QStringLiteral("/staged_reviews")).entryList(QDir::Files),
             QStringList{QStringLiteral("staged_r2.json")});
}

void StagedFileStorageTest::foldersAndFilesAreOwnerOnly()
{
    // A permissive umask shows that the modes are set, not inherited.
    const mode_t previous = ::umask(0);
    StagedFileStorageService service(base());
    // Returns the storage folder path and also makes it exist, which badContentFailsClearly relies
    // on before writing into it.
    const QString folder = service._getStorageDir();
    QCOMPARE(folder, base() + QStringLiteral("/staged_reviews"));
    QCOMPARE(mode(folder), folderMode);
    waitForTask(service.saveStagedFiles(QStringLiteral("r1"), {}));
    QCOMPARE(mode(stagedPath(QStringLiteral("r1"))), fileMode);

    // Earlier, wider modes are narrowed on the next save.
    QVERIFY(QFile::setPermissions(folder, folderMode | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QVERIFY(QFile::setPermissions(stagedPath(QStringLiteral("r1")), fileMode | QFileDevice::ReadOther));
    waitForTask(service.saveStagedFiles(QStringLiteral("r1"), {}));
    ::umask(previous);
    QCOMPARE(mode(folder), folderMode);
    QCOMPARE(mode(stagedPath(QStringLiteral("r1"))), fileMode);
}

void StagedFileStorageTest::badContentFailsClearly_data()
{
    QTest::addColumn<QByteArray>("content");
    // Each row fails decoding in a different way. The last row's bytes are not valid UTF-8 inside
    // a JSON string.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("cut short") << QByteArray(R"([{"filename":"a","status":"added")");
    QTest::newRow("an object") << QByteArray(R"({"filename":"a","status":"added"})");
    QTest::newRow("a number in the list") << QByteArray("[1]");
    QTest::newRow("no file name") << QByteArray(R"([{"status":"added"}])");
    QTest::newRow("count not a number") << QByteArray(R"([{"filename":"a","status":"added","additions":"2"}])");
    QTest::newRow("not UTF-8") << QByteArray("[\"\xff\xfe\"]");
}

void StagedFileStorageTest::badContentFailsClearly()
{
    QFETCH(QByteArray, content);
    StagedFileStorageService service(base());
    // Called only so the folder exists before the bad file is written into it.
    service._getStorageDir();
    QFile stored(stagedPath(QStringLiteral("bad1")));
    QVERIFY(stored.open(QIODevice::WriteOnly));
    stored.write(content);
    stored.close();

    const QString message = thrownMessage<StorageError>(service.loadStagedFiles(QStringLiteral("bad1")));
    QVERIFY2(message.startsWith(QStringLiteral("The staged files of review bad1 are unreadable: ")),
             qPrintable(message));
    // The unreadable file is left in place rather than deleted.
    QVERIFY(stored.exists());
}

void StagedFileStorageTest::badReviewIdIsRefused_data()
{
    addInvalidObjectIdRows("reviewId");
}

void StagedFileStorageTest::badReviewIdIsRefused()
{
    QFETCH(QString, reviewId);
    StagedFileStorageService service(base());
    // Every invalid id is refused by the filename function, and by save and load with a message
    // beginning "Invalid review id".
    QVERIFY_THROWS_EXCEPTION(StorageError, StagedFileStorageService::_filename(reviewId));
    const QString refused = thrownMessage<StorageError>(service.saveStagedFiles(reviewId, {}));
    QVERIFY2(refused.startsWith(QStringLiteral("Invalid review id")), qPrintable(refused));
    QVERIFY(
        thrownMessage<StorageError>(service.loadStagedFiles(reviewId)).startsWith(QStringLiteral("Invalid review id")));
    // Deleting with an invalid id returns quietly, and nothing is created anywhere below the
    // temporary folder.
    waitForTask(service.deleteStagedFiles(reviewId));
    QVERIFY(!QFileInfo::exists(base()));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // A 64-character id is accepted, which pins the length limit just below the 65-character row.
    QCOMPARE(StagedFileStorageService::_filename(QString(64, QLatin1Char('x'))),
             QStringLiteral("staged_") + QString(64, QLatin1Char('x')) + QStringLiteral(".json"));
}

void StagedFileStorageTest::killedWriteLeavesAWholeFile()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(writerVariable), base());
    StagedFileStorageService service(base());
    // A few rounds, each killing the writer while it is saving again after some saves.
    for (int round = 0; round < 3; ++round) {
        QProcess writer;
        writer.setProcessEnvironment(environment);
        // Starts this same binary. With the writer variable set, its main calls runWriter with the
        // base folder.
        writer.start(QCoreApplication::applicationFilePath());
        QVERIFY(writer.waitForStarted(30000));
        QByteArray reported;
        // Output is gathered across reads because one report line can arrive in pieces. "saved 2"
        // means three saves have completed, so a whole file exists before the writer is killed
        // while it saves again.
        while (!reported.contains("saved 2\n")) {
            QVERIFY2(writer.waitForReadyRead(60000), "the writer stopped saving");
            reported += writer.readAllStandardOutput();
        }
        // QProcess::kill sends SIGKILL on Unix, so the writer gets no chance to finish or clean up
        // its current save.
        writer.kill();
        QVERIFY(writer.waitForFinished(30000));

        std::optional<QList<CommitFile>> loaded;
        try {
            loaded = waitForTask(service.loadStagedFiles(QStringLiteral("crashReview1")));
        } catch (const StorageError &error) {
            // An unreadable file means a torn save. QFAIL reports the message and ends the case.
            QFAIL(qPrintable(error.message()));
        }
        QVERIFY(loaded);
        // The file must equal one complete version, never a mix of both.
        QVERIFY(*loaded == bigList('a') || *loaded == bigList('b'));
    }
}

void StagedFileStorageTest::fullDiskKeepsTheRecordAndSaysWhy_data()
{
    QTest::addColumn<QList<CommitFile>>("files");
    // A small list is held in the file's own buffer until the save ends; a large one is
    // written at once and stops part way.
    QTest::newRow("small list") << QList<CommitFile>{
        file(QStringLiteral("b.cpp"), QStringLiteral("added"), 3, 0, QStringLiteral("@@ -0,0 +1,3 @@\n+x\n+y\n+z\n"))};
    QTest::newRow("large list") << bigList('b');
}

void StagedFileStorageTest::fullDiskKeepsTheRecordAndSaysWhy()
{
    QFETCH(QList<CommitFile>, files);
    StagedFileStorageService service(base());
    // The good content is saved first, with no limit in force.
    const QList<CommitFile> good{file(QStringLiteral("a.cpp"), QStringLiteral("modified"), 1, 1, QStringLiteral("@@"))};
    waitForTask(service.saveStagedFiles(QStringLiteral("full1"), good));

    QString message;
    {
        // A 16-byte file-size limit holds only inside this block, so the loads below run without
        // it.
        const FileSizeLimit full(16);
        QVERIFY(full.isSet());
        message = thrownMessage<StorageError>(service.saveStagedFiles(QStringLiteral("full1"), files));
    }
    // The message names the review, followed by the system error text.
    QVERIFY2(message.startsWith(QStringLiteral("Could not save the staged files of review full1: ")),
             qPrintable(message));
    // strerror(EFBIG) is converted from the local encoding so it compares with the message's text.
    QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
    // The earlier file still loads with its full good content after the failed save.
    QCOMPARE(waitForTask(service.loadStagedFiles(QStringLiteral("full1"))), std::optional<QList<CommitFile>>(good));
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(base() + QStringLiteral("/staged_reviews")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("staged_full1.json")});
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Writer mode bypasses the tests and runs until the parent kills it.
    if (qEnvironmentVariableIsSet(writerVariable))
        return runWriter(qEnvironmentVariable(writerVariable));
    StagedFileStorageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "staged_file_storage_test.moc"
