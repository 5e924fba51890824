/*
 * Tests Logger. A named Logger sends its info, warning and error lines through a Qt logging
 * category of that name, so category filter rules decide what gets through, and debug lines appear
 * only after a rule turns them on. init installs capture as Qt's message handler and cleanup
 * restores the previous one, so g_captured holds only the current test's lines. The logger from
 * getLogger() reaches no handler at all, and a Logger built with a printer and outputs hands each
 * printed line to those outputs.
 */
#include "core/utils/logger.h"
#include "mac/app/simple_log_printer.h"

#include <QList>
#include <QLoggingCategory>
#include <QTest>

namespace {

struct Captured {
    QtMsgType type;
    QString category;
    QString message;
};

// Kept global because a Qt message handler is a plain function pointer and cannot carry its own
// state.
QList<Captured> g_captured;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_captured.append({type, QString::fromUtf8(context.category), message});
}

} // namespace

class TestLogger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        g_captured.clear();
        m_previous = qInstallMessageHandler(capture);
    }
    void cleanup() { qInstallMessageHandler(m_previous); }

    void serviceLoggerWritesThroughItsCategory()
    {
        const Logger logger("korvalen.test");
        logger.info(QStringLiteral("loaded 3 files"));
        logger.warning(QStringLiteral("slow answer"));
        logger.error(QStringLiteral("Failed to fetch file content: timeout"));

        QCOMPARE(g_captured.size(), 3);
        QCOMPARE(g_captured[0].type, QtInfoMsg);
        QCOMPARE(g_captured[1].type, QtWarningMsg);
        // Logger's error level arrives as QtCriticalMsg, not QtWarningMsg.
        QCOMPARE(g_captured[2].type, QtCriticalMsg);
        for (const Captured &line : g_captured)
            QCOMPARE(line.category, QStringLiteral("korvalen.test"));
        QCOMPARE(g_captured[2].message, QStringLiteral("Failed to fetch file content: timeout"));
    }

    void categoriesFollowTheLoggingRules()
    {
        // The rule turns off info lines for this category only, so the error line still passes.
        // The rules are cleared before the comparisons, so a failing check cannot leave the rule
        // in place.
        QLoggingCategory::setFilterRules(QStringLiteral("korvalen.quiet.info=false"));
        const Logger logger("korvalen.quiet");
        logger.info(QStringLiteral("hidden"));
        logger.error(QStringLiteral("shown"));
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(g_captured.size(), 1);
        QCOMPARE(g_captured[0].message, QStringLiteral("shown"));
    }

    void debugLinesNeedARule()
    {
        const Logger logger("korvalen.debugging");
        // Debug lines are off by default for this category, so this first line is dropped and only
        // the line logged after the rule is captured.
        logger.debug(QStringLiteral("hidden"));
        QLoggingCategory::setFilterRules(QStringLiteral("korvalen.debugging.debug=true"));
        logger.debug(QStringLiteral("shown"));
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(g_captured.size(), 1);
        QCOMPARE(g_captured[0].type, QtDebugMsg);
        QCOMPARE(g_captured[0].message, QStringLiteral("shown"));
    }

    void shellLoggerWritesNowhere()
    {
        const Logger logger = getLogger();
        logger.info(QStringLiteral("a"));
        logger.warning(QStringLiteral("b"));
        logger.error(QStringLiteral("c"));
        QVERIFY(g_captured.isEmpty());
    }

    void outputsGetThePrintedLine()
    {
        QStringList lines;
        // SimpleLogPrinter turns the warning into "WARNING disk almost full", the level name
        // followed by the message, and the output lambda receives that line.
        const Logger logger(SimpleLogPrinter(), {[&lines](Logger::Level, const QString &line) { lines << line; }});
        logger.warning(QStringLiteral("disk almost full"));
        QCOMPARE(lines, QStringList{QStringLiteral("WARNING disk almost full")});
    }

private:
    QtMessageHandler m_previous = nullptr;
};

QTEST_GUILESS_MAIN(TestLogger)
#include "logger_test.moc"
