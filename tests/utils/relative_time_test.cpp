/*
 * Checks RelativeTime::format against a table of elapsed times, each turned into a past instant by
 * subtracting seconds from one fixed UTC instant that is also passed as the reference, so the
 * result never depends on the machine's clock. Neighbouring rows such as 44 and 45 seconds, or 44
 * and 45 minutes, pin the points where the wording changes.
 */
#include "core/utils/relative_time.h"

#include <QTest>

class TestRelativeTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        // Rows are written in whole units from these constants; the last row, for example, is 3 ×
        // 365 + 10 = 1105 days, well past the 400-day row.
        constexpr qint64 minute = 60;
        constexpr qint64 hour = 60 * minute;
        constexpr qint64 day = 24 * hour;
        QTest::newRow("now") << qint64(0) << "a moment ago";
        QTest::newRow("clock ahead of the server") << qint64(-30) << "a moment ago";
        QTest::newRow("44 seconds") << qint64(44) << "a moment ago";
        QTest::newRow("45 seconds") << qint64(45) << "a minute ago";
        QTest::newRow("2 minutes") << 2 * minute << "2 minutes ago";
        QTest::newRow("44 minutes") << 44 * minute << "44 minutes ago";
        QTest::newRow("45 minutes") << 45 * minute << "about an hour ago";
        QTest::newRow("89 minutes") << 89 * minute << "about an hour ago";
        QTest::newRow("3 hours") << 3 * hour << "3 hours ago";
        QTest::newRow("25 hours") << 25 * hour << "a day ago";
        QTest::newRow("5 days") << 5 * day << "5 days ago";
        QTest::newRow("40 days") << 40 * day << "about a month ago";
        QTest::newRow("4 months") << 120 * day << "4 months ago";
        QTest::newRow("400 days") << 400 * day << "about a year ago";
        QTest::newRow("3 years") << 3 * 365 * day + 10 * day << "3 years ago";
    }

    void formats()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-05T14:07:00Z"), Qt::ISODate);
        // The offset is negated, so the -30 row gives an instant 30 seconds after the reference,
        // which must still read as a moment ago.
        QCOMPARE(RelativeTime::format(now.addSecs(-secondsAgo), now), expected);
    }
};

QTEST_APPLESS_MAIN(TestRelativeTime)
#include "relative_time_test.moc"
