/*
 * Checks the strict reading of whole numbers in json_fields and the rating rules in agent_run:
 * clamping into 0 to 5, and averaging chunk ratings with halves rounded up.
 */
#include "core/models/agent_response.h"
#include "core/models/json_fields.h"
#include "core/services/agent_run_rules.h"

#include <QJsonDocument>
#include <QTest>

class AgentResponseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The host and stored models stay strict: a number they cannot hold exactly is refused,
    // and the range is checked before any conversion (which sanitizer builds would flag).
    void strictIntegers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accepted");
        // 2^53 and -2^53 bound the range in which every integer has an exact double. 2^53 + 2 is
        // the next double above and is refused, as is 2^63, one past the largest qint64.
        QTest::newRow("2^53") << 9007199254740992.0 << true;
        QTest::newRow("-2^53") << -9007199254740992.0 << true;
        QTest::newRow("beyond 2^53") << 9007199254740994.0 << false;
        QTest::newRow("2^63") << 9223372036854775808.0 << false;
        QTest::newRow("1e19") << 1e19 << false;
        QTest::newRow("-1e300") << -1e300 << false;
        QTest::newRow("fraction") << 4.5 << false;
    }

    void strictIntegers()
    {
        QFETCH(double, value);
        QFETCH(bool, accepted);
        const QJsonObject object{{QStringLiteral("n"), value}};
        if (accepted) {
            // Accepted values come back unchanged as qint64.
            QCOMPARE(json::requiredInt(object, QLatin1StringView("n")), qint64(value));
        } else {
            // Both the throwing requiredInt and readWholeNumber, which returns nullopt, refuse the
            // same values.
            QVERIFY_THROWS_EXCEPTION(ModelTypeError, json::requiredInt(object, QLatin1StringView("n")));
            QCOMPARE(json::readWholeNumber(object.value(QStringLiteral("n"))), std::nullopt);
        }
    }

    void clampRating_data()
    {
        QTest::addColumn<qint64>("rating");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("below") << qint64(-3) << qint64(0);
        QTest::newRow("zero") << qint64(0) << qint64(0);
        QTest::newRow("inside") << qint64(3) << qint64(3);
        QTest::newRow("five") << qint64(5) << qint64(5);
        QTest::newRow("above") << qint64(9) << qint64(5);
        // The largest qint64 clamps to 5 like any other value above the range.
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << qint64(5);
    }

    void clampRating()
    {
        QFETCH(qint64, rating);
        QFETCH(qint64, stored);
        QCOMPARE(agent_run::clampRating(rating), stored);
    }

    void meanRating_data()
    {
        QTest::addColumn<QList<qint64>>("ratings");
        QTest::addColumn<std::optional<qint64>>("mean");
        QTest::newRow("none") << QList<qint64>{} << std::optional<qint64>{};
        // 3.5 rounds to 4, 10/3 rounds down to 3, and 2.5 rounds up to 3; an empty list gives
        // nullopt rather than 0.
        QTest::newRow("3 and 4 round up") << QList<qint64>{3, 4} << std::optional<qint64>(4);
        QTest::newRow("3, 3 and 4") << QList<qint64>{3, 3, 4} << std::optional<qint64>(3);
        QTest::newRow("2 and 3 give 3") << QList<qint64>{2, 3} << std::optional<qint64>(3);
        QTest::newRow("single") << QList<qint64>{0} << std::optional<qint64>(0);
    }

    void meanRating()
    {
        QFETCH(QList<qint64>, ratings);
        QFETCH(std::optional<qint64>, mean);
        QCOMPARE(agent_run::meanRating(ratings), mean);
    }
};

QTEST_GUILESS_MAIN(AgentResponseTest)
#include "agent_response_test.moc"
