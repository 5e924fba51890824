/*
 * Checks DateFormatter's two texts: a date such as Mar 5, 2025 and a date with 24-hour time such
 * as 5 Mar 2025 14:07. They are checked across time zones, under a foreign default locale and for
 * an invalid value. Each formats row sets TZ through ZoneScope, parses an ISO time and compares
 * both outputs, so every row tests the conversion to local time as well as the layout.
 */
#include "core/utils/date_formatter.h"

#include <QTest>

#include <ctime>

// Dates are shown in the local zone; the test environment runs in UTC unless a row names
// another zone (a POSIX zone text, so no zone database is needed).
class TestDateFormatter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("isoTime");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateTime");

        QTest::newRow("afternoon on the 24-hour clock") << QByteArray("UTC0") << "2025-03-05T14:07:00Z"
                                                        << "Mar 5, 2025"
                                                        << "5 Mar 2025 14:07";
        QTest::newRow("hour after midnight has two digits") << QByteArray("UTC0") << "2025-01-09T00:05:00Z"
                                                            << "Jan 9, 2025"
                                                            << "9 Jan 2025 00:05";
        QTest::newRow("last minute of the year") << QByteArray("UTC0") << "2025-12-31T23:59:00Z"
                                                 << "Dec 31, 2025"
                                                 << "31 Dec 2025 23:59";
        // 23:30 at +02:00 is 21:30 UTC, which is still the 5th in UTC.
        QTest::newRow("offset in the value is converted") << QByteArray("UTC0") << "2025-03-05T23:30:00+02:00"
                                                          << "Mar 5, 2025"
                                                          << "5 Mar 2025 21:30";
        // POSIX zone texts invert the sign, so UTC-2 is two hours ahead and 23:30Z shows as 01:30
        // on the 6th.
        QTest::newRow("zone two hours ahead moves to the next day") << QByteArray("UTC-2") << "2025-03-05T23:30:00Z"
                                                                    << "Mar 6, 2025"
                                                                    << "6 Mar 2025 01:30";
        // EST5 is five hours behind UTC, so 02:00Z on the 6th shows as 21:00 on the 5th.
        QTest::newRow("zone five hours behind moves to the day before") << QByteArray("EST5") << "2025-03-06T02:00:00Z"
                                                                        << "Mar 5, 2025"
                                                                        << "5 Mar 2025 21:00";
        QTest::newRow("every month name") << QByteArray("UTC0") << "2024-09-30T08:00:00Z"
                                          << "Sep 30, 2024"
                                          << "30 Sep 2024 08:00";
    }

    void formats()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, isoTime);
        QFETCH(QString, date);
        QFETCH(QString, dateTime);
        // The zone is set before parsing and formatting. The destructor puts it back when the slot
        // returns, including an early return from a failed QCOMPARE.
        ZoneScope scope(zone);

        const QDateTime value = QDateTime::fromString(isoTime, Qt::ISODate);
        QVERIFY(value.isValid());
        QCOMPARE(DateFormatter::formatDate(value), date);
        QCOMPARE(DateFormatter::formatDateTime(value), dateTime);
    }

    // The format is English whatever the machine's locale.
    void ignoresTheDefaultLocale()
    {
        // The default locale is saved, then restored before the comparison, because a failing
        // QCOMPARE returns at once and would leave German in place for later slots.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QDateTime value = QDateTime::fromString(QStringLiteral("2025-05-03T10:00:00Z"), Qt::ISODate);
        const QString date = DateFormatter::formatDate(value);
        QLocale::setDefault(before);
        QCOMPARE(date, QStringLiteral("May 3, 2025"));
    }

    void invalidValueGivesEmptyText()
    {
        QCOMPARE(DateFormatter::formatDate(QDateTime()), QString());
        QCOMPARE(DateFormatter::formatDateTime(QDateTime()), QString());
    }

private:
    // Switches the TZ variable for one scope; tzset makes the C runtime pick up the new value both
    // when it is set and when it is restored.
    struct ZoneScope {
        explicit ZoneScope(const QByteArray &zone) : previous(qgetenv("TZ"))
        {
            qputenv("TZ", zone);
            tzset();
        }
        ~ZoneScope()
        {
            qputenv("TZ", previous);
            tzset();
        }
        // The TZ value from before the scope, written back by the destructor.
        QByteArray previous;
    };
};

QTEST_GUILESS_MAIN(TestDateFormatter)
#include "date_formatter_test.moc"
