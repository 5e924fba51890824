// The stall monitor over an event loop held on purpose: the holds it must see and tell its
// observer of, a second run that forgets the first, and the JSON line it appends for a
// suite's report.
#include "support/event_loop_stall_monitor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>

namespace {

// Holds the event loop as a slow handler would.
void hold(int ms)
{
    QThread::msleep(ms);
}

} // namespace

class EventLoopStallMonitorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holdsAreCaught_data();
    void holdsAreCaught();
    void startForgetsTheLastRun();
    void report_data();
    void report();
};

void EventLoopStallMonitorTest::holdsAreCaught_data()
{
    QTest::addColumn<bool>("untilStop");
    // Two holds with ticks between them, each counted; and a hold that lasts until stop(),
    // with no tick after it.
    QTest::newRow("between ticks") << false;
    QTest::newRow("until stop") << true;
}

void EventLoopStallMonitorTest::holdsAreCaught()
{
    QFETCH(bool, untilStop);
    EventLoopStallMonitor monitor;
    QList<double> observed;
    monitor.setObserver(100, [&](double ms) { observed.append(ms); });
    monitor.start();
    QVERIFY(monitor.isRunning());
    QTest::qWait(20);
    if (!untilStop) {
        hold(70);
        QTest::qWait(20);
    }
    hold(130);
    if (!untilStop)
        QTest::qWait(20);
    monitor.stop();
    QVERIFY(!monitor.isRunning());
    // A hold of 130 ms keeps the next tick at least that late, less the 1 ms interval.
    QVERIFY2(monitor.longestStallMs() >= 129, qPrintable(QString::number(monitor.longestStallMs())));
    QVERIFY(monitor.stallsOver(120) >= 1);
    QVERIFY(monitor.stallsOver(60) >= (untilStop ? 1 : 2));
    QVERIFY(monitor.stallsOver(50) >= monitor.stallsOver(60));
    // The observer hears of the stalls from its threshold up, as they end.
    QCOMPARE(observed.size(), monitor.stallsOver(100));
    QVERIFY(!observed.isEmpty() && *std::max_element(observed.cbegin(), observed.cend()) >= 129);
}

void EventLoopStallMonitorTest::startForgetsTheLastRun()
{
    EventLoopStallMonitor monitor;
    monitor.start();
    hold(300);
    monitor.stop();
    QVERIFY(monitor.stallsOver(290) == 1);
    monitor.start();
    QTest::qWait(10);
    monitor.stop();
    QVERIFY(monitor.longestStallMs() < 290);
    QCOMPARE(monitor.stallsOver(290), 0);
}

void EventLoopStallMonitorTest::report_data()
{
    QTest::addColumn<QString>("target"); // "" unset, else a name in a fresh folder
    QTest::addColumn<bool>("written");
    QTest::newRow("no report asked") << QString() << false;
    QTest::newRow("a file") << QStringLiteral("stalls.jsonl") << true;
    QTest::newRow("a folder") << QStringLiteral(".") << false;
}

void EventLoopStallMonitorTest::report()
{
    QFETCH(QString, target);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = target.isEmpty() ? QString() : dir.filePath(target);
    if (path.isEmpty())
        qunsetenv("KORVALEN_STALL_REPORT");
    else
        qputenv("KORVALEN_STALL_REPORT", QFile::encodeName(path));

    EventLoopStallMonitor monitor;
    monitor.start();
    hold(60);
    monitor.stop();
    QCOMPARE(monitor.appendReport(QStringLiteral("first \"journey\"")), written);
    QCOMPARE(monitor.appendReport(QStringLiteral("second")), written);
    qunsetenv("KORVALEN_STALL_REPORT");
    if (!written)
        return;

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().isEmpty());
    const QStringList names{QStringLiteral("first \"journey\""), QStringLiteral("second")};
    for (int i = 0; i < 2; ++i) {
        QJsonParseError error;
        const QJsonObject row = QJsonDocument::fromJson(lines.at(i), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(row.value(QStringLiteral("name")).toString(), names.at(i));
        QVERIFY(row.value(QStringLiteral("longest_stall_ms")).toDouble() >= 59);
        QCOMPARE(row.value(QStringLiteral("stalls_over_50ms")).toInt(), monitor.stallsOver(50));
        QVERIFY(row.value(QStringLiteral("stalls_over_50ms")).toInt() >= 1);
    }
}

QTEST_GUILESS_MAIN(EventLoopStallMonitorTest)
#include "event_loop_stall_monitor_test.moc"
