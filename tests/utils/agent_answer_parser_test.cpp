/*
 * Checks parseAgentAnswer, which pulls a review out of a model's free text and returns an empty
 * optional when nothing in the text reads as one. readsTheAnswer compares the whole AgentResponse
 * for each row. Its rows cover where the object is found among prose and code fences, which loose
 * JSON is accepted, and how a bad value empties only its own field. keepsEveryWholeFinding feeds
 * long or cut-off answers, then checks how many findings survive and that they come back in order.
 * The helpers in the anonymous namespace build the expected responses and sample texts that both
 * tests share.
 */
#include "core/utils/agent_answer_parser.h"

#include <QTest>

// Without this declaration, QTest::addColumn<Answer> and QFETCH could not carry an optional
// response through a data row.
Q_DECLARE_METATYPE(std::optional<AgentResponse>)

namespace {

using Answer = std::optional<AgentResponse>;

// Expected value for every row that the parser must reject.
const Answer unreadable;

// Shorthand for an expected response; rows pass std::nullopt where the answer has no readable
// rating.
AgentResponse response(QList<AgentAnnotation> annotations, const QString &summary, std::optional<qint64> rating)
{
    AgentResponse r;
    r.annotations = std::move(annotations);
    r.summary = summary;
    r.rating = rating;
    return r;
}

// The reference answer has one full finding and one finding with only a body, then a summary and a
// rating; the two raw-string pieces join into one line.
const QString kObject = QStringLiteral(
    R"({"annotations": [{"filePath": "src/a.cpp", "lineNumber": 7, "type": "defect", "body": "Off by one."},)"
    R"( {"body": "Nice."}], "summary": "Fine overall.", "rating": 4})");

AgentResponse objectResponse()
{
    return response(
        {AgentAnnotation{QStringLiteral("src/a.cpp"), 7, QStringLiteral("Off by one."), AnnotationType::defect},
         AgentAnnotation{QString(), 0, QStringLiteral("Nice."), AnnotationType::comment}},
        QStringLiteral("Fine overall."), 4);
}

// The rating text goes in unquoted, so the argument is read as a raw JSON token: "4.0" is a
// number, "\"4\"" is a string and "4.0.1" breaks the whole object.
QString withRating(const QString &rating)
{
    return QStringLiteral(R"({"annotations": [], "summary": "s", "rating": %1})").arg(rating);
}

// A finding as models write it, numbered so that a test can tell which ones were read.
QString finding(int n)
{
    return QStringLiteral(R"({"filePath": "src/f%1.cpp", "lineNumber": %1, "type": "comment", "body": "Note %1."})")
        .arg(n);
}

// A brace-heavy code sample: forty balanced blocks, each with blocks inside.
QString codeSample()
{
    QString code = QStringLiteral("```cpp\n");
    // Each line opens three braces and closes them again, so the sample holds 120 balanced pairs
    // and not one answer key; a brace scan has to walk past all of them.
    for (int i = 0; i < 40; ++i)
        code += QStringLiteral("void f%1() { if (a) { b(); } else { c(); } }\n").arg(i);
    return code + QStringLiteral("```\n");
}

} // namespace

class AgentAnswerParserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows pair a raw answer with its expected reading. They run from well-formed answers, through
    // sloppy ones that must still be read and text that must be rejected, to fallbacks for single
    // fields.
    void readsTheAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<Answer>("expected");

        // A labelled fence with prose on both sides.
        const QString fenced = QStringLiteral("Here is my review:\n```json\n") + kObject
            + QStringLiteral("\n```\nLet me know if you need more.");
        QTest::newRow("fenced json block between text") << fenced << Answer(objectResponse());
        QTest::newRow("bare object") << (QStringLiteral("  \n") + kObject + QStringLiteral("\n"))
                                     << Answer(objectResponse());
        QTest::newRow("fence without label")
            << (QStringLiteral("```\n") + kObject + QStringLiteral("```")) << Answer(objectResponse());
        // The second fenced object would set the summary to "second", yet the expected value is
        // the first answer, so reading stops at the first answer found.
        QTest::newRow("only the first answer counts")
            << (QStringLiteral("```json\n") + kObject
                + QStringLiteral("\n```\n```json\n{\"summary\": \"second\"}\n```"))
            << Answer(objectResponse());

        // Sloppy answers as models really write them: the object is still found.
        QTest::newRow("JSON label in upper case")
            << (QStringLiteral("```JSON\n") + kObject + QStringLiteral("\n```")) << Answer(objectResponse());
        QTest::newRow("other fence label")
            << (QStringLiteral("```javascript\n") + kObject + QStringLiteral("\n```")) << Answer(objectResponse());
        // The fence never closes, so the object has to be taken up to the end of the text.
        QTest::newRow("only an opening fence") << (QStringLiteral("```json\n") + kObject) << Answer(objectResponse());
        // The cpp block comes first and holds braces; it must be skipped in favour of the json
        // block.
        QTest::newRow("code block before the json block")
            << (QStringLiteral("The bug is here:\n```cpp\nint f() { return x[i + 1]; }\n```\n\nMy review:\n```json\n")
                + kObject + QStringLiteral("\n```\n"))
            << Answer(objectResponse());
        QTest::newRow("code block before a bare object")
            << (QStringLiteral("```cpp\nif (a) { b(); }\n```\nReview: ") + kObject + QStringLiteral("\nThanks!"))
            << Answer(objectResponse());
        // The example object has only finding keys and none of annotations, summary or rating, so
        // the answer comes from the second block.
        QTest::newRow("example object in a json block before the answer")
            << (QStringLiteral("Each finding looks like:\n```json\n{\"filePath\": \"x\", \"type\": \"defect\"}\n```\n"
                               "My review:\n```json\n")
                + kObject + QStringLiteral("\n```\n"))
            << Answer(objectResponse());
        // Forty lines of nested braces come before the bare object, and the object must still be
        // found after them.
        QTest::newRow("bare answer after a brace-heavy code block")
            << (codeSample() + QStringLiteral("\nReview: ") + kObject) << Answer(objectResponse());
        // One finding body quotes a cpp fence and the summary holds three backticks. Both sit
        // inside JSON strings, so the outer block must not end there. The \\n escapes in the
        // source become real line feeds in the expected body.
        QTest::newRow("code fence inside the json block")
            << QStringLiteral(
                   "```json\n{\"annotations\": [{\"filePath\": \"a.cpp\", \"lineNumber\": 3, \"type\": \"comment\",\n"
                   "  \"body\": \"Prefer:\\n```cpp\\nauto x = 1;\\n```\"}],\n"
                   " \"summary\": \"Use ``` blocks sparingly.\", \"rating\": 3}\n```")
            << Answer(response(
                   {AgentAnnotation{QStringLiteral("a.cpp"), 3, QStringLiteral("Prefer:\n```cpp\nauto x = 1;\n```"),
                                    AnnotationType::comment}},
                   QStringLiteral("Use ``` blocks sparingly."), 3));
        // Text after the closing brace is dropped; absent keys give an empty list and no rating.
        QTest::newRow("trailing text after the object") << QStringLiteral("{\"summary\": \"a\"} and more")
                                                        << Answer(response({}, QStringLiteral("a"), std::nullopt));
        // Strict JSON does not allow a bare line feed inside a string, yet here it is kept as part
        // of the summary.
        QTest::newRow("raw line feed inside a string")
            << QStringLiteral("{\"summary\": \"a\nb\"}") << Answer(response({}, QStringLiteral("a\nb"), std::nullopt));
        QTest::newRow("comments, trailing commas and typographic quotes")
            << QStringLiteral("{\n  // my findings\n  \u201Cannotations\u201D: [\n"
                              "    {\"body\": \"See https://example.com/a, \u201Cquoted\u201D\", /* why */ \"type\": "
                              "\"defect\",},\n"
                              "  ],\n  \u201Csummary\u201D: \u201CSay \"hi\" here\u201D,\n  \"rating\": 2,\n}")
            << Answer(response(
                   {AgentAnnotation{QString(), 0, QStringLiteral("See https://example.com/a, \u201Cquoted\u201D"),
                                    AnnotationType::defect}},
                   QStringLiteral("Say \"hi\" here"), 2));
        // The answer breaks off inside the second finding. The summary written before the list and
        // the first whole finding are kept, the broken finding is dropped and the rating stays
        // unread.
        QTest::newRow("cut after a whole finding keeps what came before")
            << (QStringLiteral("```json\n{\"summary\": \"Early.\", \"annotations\": [") + finding(1)
                + QStringLiteral(", {\"filePath\": \"src/f2.cpp\", \"bo"))
            << Answer(response({AgentAnnotation{QStringLiteral("src/f1.cpp"), 1, QStringLiteral("Note 1."),
                                                AnnotationType::comment}},
                               QStringLiteral("Early."), std::nullopt));

        // Nothing that reads as a review: the run fails instead of keeping the text.
        QTest::newRow("object without an answer key is not taken from prose")
            << QStringLiteral("Config: {\"name\": \"x\"} looks fine.") << unreadable;
        // These braces never close, so there is no object to read, even though a summary key
        // starts after them.
        QTest::newRow("unbalanced braces") << QStringLiteral("{{{ {\"summary\": ") << unreadable;
        QTest::newRow("no fence, prose") << QStringLiteral("  The code looks fine.  ") << unreadable;
        QTest::newRow("empty text") << QString() << unreadable;
        QTest::newRow("white space only") << QStringLiteral(" \n\t ") << unreadable;
        // A JSON array parses, but it is no object, so nothing can be read from it.
        QTest::newRow("JSON that is no object") << QStringLiteral("[1, 2]") << unreadable;
        // Unlike the field fallbacks further down, a number that is not valid JSON spoils the
        // whole object, so nothing is read.
        QTest::newRow("malformed number") << withRating(QStringLiteral("4.0.1")) << unreadable;
        // The empty object is rejected, while the next row, with every key present but null, reads
        // as a default response. What counts is that an answer key is there, not what its value
        // is.
        QTest::newRow("empty object") << QStringLiteral("{}") << unreadable;
        QTest::newRow("nulls read as absent")
            << QStringLiteral(R"({"annotations": null, "summary": null, "rating": null})") << Answer(AgentResponse{});

        // A value that cannot be read empties only its own field.
        const AgentAnnotation bodyX{QString(), 0, QStringLiteral("x"), AnnotationType::comment};
        // The empty list is swapped for an object, so annotations falls back to empty while the
        // summary and the rating are kept. bodyX above is the finding left over when every field
        // except body is unreadable.
        QTest::newRow("annotations not a list")
            << withRating(QStringLiteral("2")).replace(QStringLiteral("[]"), QStringLiteral("{\"body\": \"x\"}"))
            << Answer(response({}, QStringLiteral("s"), 2));
        // The string entry is skipped and the object next to it is kept; with no summary key the
        // summary is empty.
        QTest::newRow("annotation not an object")
            << QStringLiteral(R"({"annotations": ["x", {"body": "x"}], "rating": 1})")
            << Answer(response({bodyX}, QString(), 1));
        QTest::newRow("summary not text")
            << QStringLiteral(R"({"summary": 3, "rating": 2})") << Answer(response({}, QString(), 2));
        QTest::newRow("lineNumber as a numeric text")
            << QStringLiteral(R"({"annotations": [{"lineNumber": "12", "body": "x"}]})")
            << Answer(response({AgentAnnotation{QString(), 12, QStringLiteral("x"), AnnotationType::comment}},
                               QString(), std::nullopt));
        // A whole number written with a fraction is taken as that integer.
        QTest::newRow("lineNumber written 12.0")
            << QStringLiteral(R"({"annotations": [{"lineNumber": 12.0, "body": "x"}]})")
            << Answer(response({AgentAnnotation{QString(), 12, QStringLiteral("x"), AnnotationType::comment}},
                               QString(), std::nullopt));
        // Text that is no number leaves the line at 0 and keeps the rest of the finding.
        QTest::newRow("lineNumber that is no number")
            << QStringLiteral(R"({"annotations": [{"lineNumber": "near the top", "body": "x"}], "rating": 4})")
            << Answer(response({bodyX}, QString(), 4));
        QTest::newRow("filePath not text") << QStringLiteral(R"({"annotations": [{"filePath": ["a"], "body": "x"}]})")
                                           << Answer(response({bodyX}, QString(), std::nullopt));
        QTest::newRow("type not text") << QStringLiteral(R"({"annotations": [{"type": true, "body": "x"}]})")
                                       << Answer(response({bodyX}, QString(), std::nullopt));
        // The rows below fix the rating rule. An integral value is kept however it is written, as
        // text, as 4.0 or as 4e0. A fraction, or any value outside qint64, gives no rating.
        QTest::newRow("rating as text") << withRating(QStringLiteral("\"4\""))
                                        << Answer(response({}, QStringLiteral("s"), 4));
        QTest::newRow("rating 4.0") << withRating(QStringLiteral("4.0"))
                                    << Answer(response({}, QStringLiteral("s"), 4));
        QTest::newRow("rating with exponent")
            << withRating(QStringLiteral("4e0")) << Answer(response({}, QStringLiteral("s"), 4));
        QTest::newRow("rating 4.5") << withRating(QStringLiteral("4.5"))
                                    << Answer(response({}, QStringLiteral("s"), std::nullopt));
        // 9223372036854775808 is one past the largest qint64, so it cannot be stored.
        QTest::newRow("rating 2^63") << withRating(QStringLiteral("9223372036854775808"))
                                     << Answer(response({}, QStringLiteral("s"), std::nullopt));
        QTest::newRow("rating 1e300") << withRating(QStringLiteral("1e300"))
                                      << Answer(response({}, QStringLiteral("s"), std::nullopt));
        // -1e19 is below the smallest qint64, about -9.22e18, and coming as text does not change
        // that.
        QTest::newRow("rating as text beyond 64 bits")
            << withRating(QStringLiteral("\"-1e19\"")) << Answer(response({}, QStringLiteral("s"), std::nullopt));

        // The unknown key confidence is ignored, and the numbers inside the summary stay text
        // exactly as written.
        QTest::newRow("fractions elsewhere are left alone")
            << QStringLiteral(R"({"summary": "v1.5 and 2e3", "confidence": 0.75, "rating": 3})")
            << Answer(response({}, QStringLiteral("v1.5 and 2e3"), 3));
        // The escaped quotes keep 4.0 inside the string; a rating of -1 shows that negative
        // integers are read.
        QTest::newRow("escaped quote inside a string")
            << QStringLiteral("{\"summary\": \"say \\\"4.0\\\"\", \"rating\": -1}")
            << Answer(response({}, QStringLiteral("say \"4.0\""), -1));
        // Reading does no range check; the run clamps before storing.
        QTest::newRow("out-of-range rating kept as written")
            << withRating(QStringLiteral("9")) << Answer(response({}, QStringLiteral("s"), 9));
        // Type matching is case-sensitive: only the exact text defect gives the defect type, and
        // anything else falls back to comment.
        QTest::newRow("Defect with a capital D is a comment")
            << QStringLiteral(R"({"annotations": [{"type": "Defect", "body": "b", "lineNumber": 3}]})")
            << Answer(response({AgentAnnotation{QString(), 3, QStringLiteral("b"), AnnotationType::comment}}, QString(),
                               std::nullopt));
        QTest::newRow("unknown type is a comment")
            << QStringLiteral(R"({"annotations": [{"type": "bug"}, {"type": "defect"}]})")
            << Answer(response({AgentAnnotation{}, AgentAnnotation{QString(), 0, QString(), AnnotationType::defect}},
                               QString(), std::nullopt));
    }

    void readsTheAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(Answer, expected);
        const Answer actual = parseAgentAnswer(answer);
        // Presence is compared first, so a rejected answer fails here before any field is
        // dereferenced. The separate field checks name the differing field before the full
        // equality check runs.
        QCOMPARE(actual.has_value(), expected.has_value());
        if (!expected)
            return;
        QCOMPARE(actual->summary, expected->summary);
        QCOMPARE(actual->rating, expected->rating);
        QCOMPARE(actual->annotations.size(), expected->annotations.size());
        QVERIFY(*actual == *expected);
    }

    // Answers as models send them back, sloppy or cut off: how many findings are read, or
    // -1 when nothing reads as a review.
    void keepsEveryWholeFinding_data()
    {
        // findings is the number of whole findings expected, or -1 when the answer must be
        // rejected.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("findings");

        // Three whole findings numbered 1 to 3, separated by commas as in a JSON list.
        const QString three = finding(1) + u',' + finding(2) + u',' + finding(3);
        const QString full =
            QStringLiteral("{\"annotations\": [") + three + QStringLiteral("], \"summary\": \"Done.\", \"rating\": 3}");
        QTest::newRow("clean") << full << 3;
        QTest::newRow("trailing commas") << (QStringLiteral("```json\n{\"annotations\": [") + three
                                             + QStringLiteral(",\n],\n\"rating\": 3,\n}\n```"))
                                         << 3;
        QTest::newRow("line and block comments") << (QStringLiteral("{\n\"annotations\": [ // three of them\n") + three
                                                     + QStringLiteral("/* end */], \"rating\": 3 // out of 5\n}"))
                                                 << 3;
        // Only the annotations key and the second finding's body key and value get typographic
        // quotes, so both kinds of quote appear in one answer.
        QTest::newRow("typographic quotes as JSON quotes")
            << QString(full)
                   .replace(QStringLiteral("\"annotations\""), QStringLiteral("\u201Cannotations\u201D"))
                   .replace(QStringLiteral("\"body\": \"Note 2.\""),
                            QStringLiteral("\u201Cbody\u201D: \u201CNote 2.\u201D"))
            << 3;
        // The third finding stops inside its body string, so only findings 1 and 2 are whole.
        QTest::newRow("cut in the third finding")
            << (QStringLiteral("```json\n{\"annotations\": [") + finding(1) + u',' + finding(2)
                + QStringLiteral(",\n {\"filePath\": \"src/f3.cpp\", \"lineNumber\": 3, \"body\": \"No"))
            << 2;
        // The open string holds {, } and [; these are string text and must not change the nesting,
        // so exactly one finding remains.
        QTest::newRow("cut in a string holding braces")
            << (QStringLiteral("{\"annotations\": [") + finding(1) + QStringLiteral(", {\"body\": \"use { and } and ["))
            << 1;
        // The list closed before the cut, so all three findings survive the broken summary.
        QTest::newRow("cut in the summary after the list")
            << (QStringLiteral("{\"annotations\": [") + three + QStringLiteral("], \"summary\": \"All th")) << 3;
        QTest::newRow("cut with trailing comma and comment")
            << (QStringLiteral("{\"annotations\": [") + finding(1) + QStringLiteral(", // next\n") + finding(2)
                + QStringLiteral(",\n {\"bo"))
            << 2;
        // No finding is whole, and no summary or rating came before the cut, so nothing reads as a
        // review.
        QTest::newRow("cut before any whole finding")
            << QStringLiteral("```json\n{\"annotations\": [{\"filePath\": \"src/a.cpp\", \"lin") << -1;
        QTest::newRow("prose only") << QStringLiteral("I could not review this code, sorry.") << -1;
        QTest::newRow("code only") << codeSample() << -1;
        // Two code samples, 240 brace pairs in all, come before the answer, and all three findings
        // must still be read.
        QTest::newRow("answer after many code blocks")
            << (codeSample() + codeSample() + QStringLiteral("Findings:\n") + full) << 3;
    }

    void keepsEveryWholeFinding()
    {
        QFETCH(QString, answer);
        QFETCH(int, findings);
        const Answer actual = parseAgentAnswer(answer);
        // An empty optional maps to -1, so a row expecting -1 passes only when the answer is
        // rejected.
        QCOMPARE(actual ? int(actual->annotations.size()) : -1, findings);
        if (!actual)
            return;
        // Bodies must read Note 1., Note 2. and so on in order, so the whole findings are kept
        // from the start, with none skipped or reordered.
        for (qsizetype i = 0; i < actual->annotations.size(); ++i)
            QCOMPARE(actual->annotations[i].body, QStringLiteral("Note %1.").arg(i + 1));
    }
};

QTEST_GUILESS_MAIN(AgentAnswerParserTest)
#include "agent_answer_parser_test.moc"
