#include "core/models/agent_response.h"
#include "core/models/json_fields.h"
#include "core/services/agent_run_rules.h"

#include <QJsonDocument>
#include <QTest>

Q_DECLARE_METATYPE(AgentResponse)

namespace {

AgentResponse summaryOnly(const QString &summary)
{
    AgentResponse r;
    r.summary = summary;
    return r;
}

AgentResponse response(QList<AgentAnnotation> annotations, const QString &summary, std::optional<qint64> rating)
{
    AgentResponse r;
    r.annotations = std::move(annotations);
    r.summary = summary;
    r.rating = rating;
    return r;
}

const QString kObject = QStringLiteral(
    R"({"annotations": [{"filePath": "src/a.cpp", "lineNumber": 7, "type": "defect", "body": "Off by one."},)"
    R"( {"body": "Nice."}], "summary": "Fine overall.", "rating": 4})");

AgentResponse objectResponse()
{
    return response({AgentAnnotation{QStringLiteral("src/a.cpp"), 7, QStringLiteral("Off by one."), AnnotationType::defect},
                     AgentAnnotation{QString(), 0, QStringLiteral("Nice."), AnnotationType::comment}},
                    QStringLiteral("Fine overall."), 4);
}

QString withRating(const QString &rating)
{
    return QStringLiteral(R"({"annotations": [], "summary": "s", "rating": %1})").arg(rating);
}

} // namespace

class AgentResponseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseFromText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<AgentResponse>("expected");

        const QString fenced = QStringLiteral("Here is my review:\n```json\n") + kObject
                               + QStringLiteral("\n```\nLet me know if you need more.");
        QTest::newRow("fenced json block between text") << fenced << objectResponse();
        QTest::newRow("bare object") << (QStringLiteral("  \n") + kObject + QStringLiteral("\n")) << objectResponse();
        QTest::newRow("fence without label") << (QStringLiteral("```\n") + kObject + QStringLiteral("```")) << objectResponse();
        QTest::newRow("only the first block counts")
            << (QStringLiteral("```json\n") + kObject + QStringLiteral("\n```\n```json\n{\"summary\": \"second\"}\n```"))
            << objectResponse();

        const QString upper = QStringLiteral("```JSON\n") + kObject + QStringLiteral("\n```");
        QTest::newRow("JSON label stays in front") << upper << summaryOnly(upper);
        const QString other = QStringLiteral("```javascript\n") + kObject + QStringLiteral("\n```");
        QTest::newRow("other fence label") << other << summaryOnly(other);
        const QString openOnly = QStringLiteral("```json\n") + kObject;
        QTest::newRow("only an opening fence") << openOnly << summaryOnly(openOnly);
        QTest::newRow("no fence, prose") << QStringLiteral("  The code looks fine.  ")
                                         << summaryOnly(QStringLiteral("The code looks fine."));
        QTest::newRow("empty text") << QString() << AgentResponse{};
        QTest::newRow("white space only") << QStringLiteral(" \n\t ") << AgentResponse{};
        QTest::newRow("JSON that is no object") << QStringLiteral("[1, 2]") << summaryOnly(QStringLiteral("[1, 2]"));
        QTest::newRow("trailing text after the object")
            << QStringLiteral("{\"summary\": \"a\"} and more") << summaryOnly(QStringLiteral("{\"summary\": \"a\"} and more"));
        QTest::newRow("empty object") << QStringLiteral("{}") << AgentResponse{};
        QTest::newRow("nulls read as absent")
            << QStringLiteral(R"({"annotations": null, "summary": null, "rating": null})") << AgentResponse{};

        const auto wrong = [](const char *name, const QString &json) {
            QTest::newRow(name) << json << summaryOnly(json);
        };
        wrong("annotations not a list", QStringLiteral(R"({"annotations": {"body": "x"}})"));
        wrong("annotation not an object", QStringLiteral(R"({"annotations": ["x"]})"));
        wrong("summary not text", QStringLiteral(R"({"summary": 3})"));
        wrong("string lineNumber", QStringLiteral(R"({"annotations": [{"lineNumber": "12", "body": "x"}]})"));
        wrong("fractional lineNumber", QStringLiteral(R"({"annotations": [{"lineNumber": 12.0}]})"));
        wrong("filePath not text", QStringLiteral(R"({"annotations": [{"filePath": ["a"]}]})"));
        wrong("type not text", QStringLiteral(R"({"annotations": [{"type": true}]})"));
        wrong("rating as text", withRating(QStringLiteral("\"4\"")));
        wrong("rating 4.5", withRating(QStringLiteral("4.5")));
        wrong("rating 4.0", withRating(QStringLiteral("4.0")));
        wrong("rating with exponent", withRating(QStringLiteral("4e0")));
        wrong("raw line feed inside a string", QStringLiteral("{\"summary\": \"a\nb\"}"));
        wrong("malformed number", withRating(QStringLiteral("4.0.1")));

        QTest::newRow("fractions elsewhere are left alone")
            << QStringLiteral(R"({"summary": "v1.5 and 2e3", "confidence": 0.75, "rating": 3})")
            << response({}, QStringLiteral("v1.5 and 2e3"), 3);
        QTest::newRow("escaped quote inside a string")
            << QStringLiteral("{\"summary\": \"say \\\"4.0\\\"\", \"rating\": -1}")
            << response({}, QStringLiteral("say \"4.0\""), -1);
        // Reading does no range check; the run clamps before storing.
        QTest::newRow("out-of-range rating kept as written") << withRating(QStringLiteral("9")) << response({}, QStringLiteral("s"), 9);
        QTest::newRow("Defect with a capital D is a comment")
            << QStringLiteral(R"({"annotations": [{"type": "Defect", "body": "b", "lineNumber": 3}]})")
            << response({AgentAnnotation{QString(), 3, QStringLiteral("b"), AnnotationType::comment}}, QString(), std::nullopt);
        QTest::newRow("unknown type is a comment")
            << QStringLiteral(R"({"annotations": [{"type": "bug"}, {"type": "defect"}]})")
            << response({AgentAnnotation{}, AgentAnnotation{QString(), 0, QString(), AnnotationType::defect}}, QString(),
                        std::nullopt);
    }

    void parseFromText()
    {
        QFETCH(QString, answer);
        QFETCH(AgentResponse, expected);
        const AgentResponse actual = AgentResponse::parseFromText(answer);
        QCOMPARE(actual.summary, expected.summary);
        QCOMPARE(actual.rating, expected.rating);
        QCOMPARE(actual.annotations.size(), expected.annotations.size());
        QVERIFY(actual == expected);
    }

    void fromJsonFailsOnWrongTypes()
    {
        const auto object = [](const char *json) { return QJsonDocument::fromJson(json).object(); };
        QVERIFY_THROWS_EXCEPTION(ModelTypeError, AgentResponse::fromJson(object(R"({"rating": "5"})")));
        QVERIFY_THROWS_EXCEPTION(ModelTypeError, AgentAnnotation::fromJson(object(R"({"body": 1})")));
        QCOMPARE(AgentResponse::fromJson(object(R"({"rating": 2})")).rating, std::optional<qint64>(2));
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
