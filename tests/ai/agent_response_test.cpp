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

        // Sloppy answers as models really write them: the object is still found.
        QTest::newRow("JSON label in upper case")
            << (QStringLiteral("```JSON\n") + kObject + QStringLiteral("\n```")) << objectResponse();
        QTest::newRow("other fence label")
            << (QStringLiteral("```javascript\n") + kObject + QStringLiteral("\n```")) << objectResponse();
        QTest::newRow("only an opening fence") << (QStringLiteral("```json\n") + kObject) << objectResponse();
        QTest::newRow("code block before the json block")
            << (QStringLiteral("The bug is here:\n```cpp\nint f() { return x[i + 1]; }\n```\n\nMy review:\n```json\n")
                + kObject + QStringLiteral("\n```\n"))
            << objectResponse();
        QTest::newRow("code block before a bare object")
            << (QStringLiteral("```cpp\nif (a) { b(); }\n```\nReview: ") + kObject + QStringLiteral("\nThanks!"))
            << objectResponse();
        QTest::newRow("code fence inside the json block")
            << QStringLiteral("```json\n{\"annotations\": [{\"filePath\": \"a.cpp\", \"lineNumber\": 3, \"type\": \"comment\",\n"
                              "  \"body\": \"Prefer:\\n```cpp\\nauto x = 1;\\n```\"}],\n"
                              " \"summary\": \"Use ``` blocks sparingly.\", \"rating\": 3}\n```")
            << response({AgentAnnotation{QStringLiteral("a.cpp"), 3, QStringLiteral("Prefer:\n```cpp\nauto x = 1;\n```"),
                                         AnnotationType::comment}},
                        QStringLiteral("Use ``` blocks sparingly."), 3);
        QTest::newRow("trailing text after the object")
            << QStringLiteral("{\"summary\": \"a\"} and more") << response({}, QStringLiteral("a"), std::nullopt);
        QTest::newRow("raw line feed inside a string")
            << QStringLiteral("{\"summary\": \"a\nb\"}") << response({}, QStringLiteral("a\nb"), std::nullopt);
        QTest::newRow("object without an answer key is not taken from prose")
            << QStringLiteral("Config: {\"name\": \"x\"} looks fine.")
            << summaryOnly(QStringLiteral("Config: {\"name\": \"x\"} looks fine."));
        QTest::newRow("unbalanced braces") << QStringLiteral("{{{ {\"summary\": ")
                                           << summaryOnly(QStringLiteral("{{{ {\"summary\":"));
        QTest::newRow("no fence, prose") << QStringLiteral("  The code looks fine.  ")
                                         << summaryOnly(QStringLiteral("The code looks fine."));
        QTest::newRow("empty text") << QString() << AgentResponse{};
        QTest::newRow("white space only") << QStringLiteral(" \n\t ") << AgentResponse{};
        QTest::newRow("JSON that is no object") << QStringLiteral("[1, 2]") << summaryOnly(QStringLiteral("[1, 2]"));
        QTest::newRow("malformed number") << withRating(QStringLiteral("4.0.1")) << summaryOnly(withRating(QStringLiteral("4.0.1")));
        QTest::newRow("empty object") << QStringLiteral("{}") << AgentResponse{};
        QTest::newRow("nulls read as absent")
            << QStringLiteral(R"({"annotations": null, "summary": null, "rating": null})") << AgentResponse{};

        // A value that cannot be read empties only its own field.
        const AgentAnnotation bodyX{QString(), 0, QStringLiteral("x"), AnnotationType::comment};
        QTest::newRow("annotations not a list")
            << withRating(QStringLiteral("2")).replace(QStringLiteral("[]"), QStringLiteral("{\"body\": \"x\"}"))
            << response({}, QStringLiteral("s"), 2);
        QTest::newRow("annotation not an object")
            << QStringLiteral(R"({"annotations": ["x", {"body": "x"}], "rating": 1})") << response({bodyX}, QString(), 1);
        QTest::newRow("summary not text") << QStringLiteral(R"({"summary": 3, "rating": 2})") << response({}, QString(), 2);
        QTest::newRow("lineNumber as a numeric text")
            << QStringLiteral(R"({"annotations": [{"lineNumber": "12", "body": "x"}]})")
            << response({AgentAnnotation{QString(), 12, QStringLiteral("x"), AnnotationType::comment}}, QString(), std::nullopt);
        QTest::newRow("lineNumber written 12.0")
            << QStringLiteral(R"({"annotations": [{"lineNumber": 12.0, "body": "x"}]})")
            << response({AgentAnnotation{QString(), 12, QStringLiteral("x"), AnnotationType::comment}}, QString(), std::nullopt);
        QTest::newRow("lineNumber that is no number")
            << QStringLiteral(R"({"annotations": [{"lineNumber": "near the top", "body": "x"}], "rating": 4})")
            << response({bodyX}, QString(), 4);
        QTest::newRow("filePath not text")
            << QStringLiteral(R"({"annotations": [{"filePath": ["a"], "body": "x"}]})") << response({bodyX}, QString(), std::nullopt);
        QTest::newRow("type not text")
            << QStringLiteral(R"({"annotations": [{"type": true, "body": "x"}]})") << response({bodyX}, QString(), std::nullopt);
        QTest::newRow("rating as text") << withRating(QStringLiteral("\"4\"")) << response({}, QStringLiteral("s"), 4);
        QTest::newRow("rating 4.0") << withRating(QStringLiteral("4.0")) << response({}, QStringLiteral("s"), 4);
        QTest::newRow("rating with exponent") << withRating(QStringLiteral("4e0")) << response({}, QStringLiteral("s"), 4);
        QTest::newRow("rating 4.5") << withRating(QStringLiteral("4.5")) << response({}, QStringLiteral("s"), std::nullopt);
        QTest::newRow("rating 2^63") << withRating(QStringLiteral("9223372036854775808"))
                                     << response({}, QStringLiteral("s"), std::nullopt);
        QTest::newRow("rating 1e300") << withRating(QStringLiteral("1e300")) << response({}, QStringLiteral("s"), std::nullopt);
        QTest::newRow("rating as text beyond 64 bits")
            << withRating(QStringLiteral("\"-1e19\"")) << response({}, QStringLiteral("s"), std::nullopt);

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

    // The host and stored models stay strict: a number they cannot hold exactly is refused,
    // and the range is checked before any conversion (which sanitizer builds would flag).
    void strictIntegers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("accepted");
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
            QCOMPARE(json::requiredInt(object, QLatin1StringView("n")), qint64(value));
        } else {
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
