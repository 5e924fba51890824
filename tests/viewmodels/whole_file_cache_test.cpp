/*
 * Exercises WholeFileCache's per-key states: needing a fetch, loading, and stored, where a stored
 * value is either text or an answer that the file does not exist. begin() marks a read in
 * progress, abandon() returns the key to needing a fetch, and store() settles it. A limit given to
 * the constructor evicts the oldest key.
 */
#include "core/viewmodels/whole_file_cache.h"

#include <QTest>

class WholeFileCacheTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsTextsAndAnswersOfNoFile();
    void dropsTheOldestPastItsLimit();
};

// A read under way is not started again; a stored "no file" is kept, an abandoned read is not.
void WholeFileCacheTest::keepsTextsAndAnswersOfNoFile()
{
    WholeFileCache cache;
    const QString key = WholeFileCache::key(QStringLiteral("abc"), QStringLiteral("a.c"));
    // Keys join the two parts with a colon.
    QCOMPARE(key, QStringLiteral("abc:a.c"));
    QVERIFY(cache.needsFetch(key));
    cache.begin(key);
    QVERIFY(cache.isLoading(key));
    QVERIFY(!cache.needsFetch(key));
    cache.abandon(key);
    QVERIFY(cache.needsFetch(key));

    cache.begin(key);
    cache.store(key, std::nullopt);
    QVERIFY(!cache.isLoading(key));
    QVERIFY(cache.contains(key));
    QVERIFY(!cache.needsFetch(key));
    QVERIFY(!cache.text(key));
    cache.store(key, QStringLiteral("one\n"));
    QCOMPARE(cache.text(key), QStringLiteral("one\n"));
    QCOMPARE(cache.size(), 1);
}

// Storing a key again neither counts it twice nor makes it newer.
void WholeFileCacheTest::dropsTheOldestPastItsLimit()
{
    WholeFileCache cache(2);
    cache.store(QStringLiteral("a"), QStringLiteral("1"));
    cache.store(QStringLiteral("b"), std::nullopt);
    // Storing "a" again keeps it the oldest, so adding "c" evicts "a", not "b".
    cache.store(QStringLiteral("a"), QStringLiteral("2"));
    QCOMPARE(cache.size(), 2);
    cache.store(QStringLiteral("c"), QStringLiteral("3"));
    QCOMPARE(cache.size(), 2);
    QVERIFY(!cache.contains(QStringLiteral("a")));
    QVERIFY(cache.contains(QStringLiteral("b")));
    QCOMPARE(cache.text(QStringLiteral("c")), QStringLiteral("3"));

    // Without a limit, nothing is evicted.
    WholeFileCache unbounded;
    for (int i = 0; i < 100; ++i)
        unbounded.store(QString::number(i), QString());
    QCOMPARE(unbounded.size(), 100);
}

QTEST_GUILESS_MAIN(WholeFileCacheTest)
#include "whole_file_cache_test.moc"
