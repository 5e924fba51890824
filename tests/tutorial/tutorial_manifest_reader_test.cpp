// The tutorial manifest as read from its YAML text: the fields kept, the defaults, and every
// way an untrusted text is refused.
#include "core/errors/exception.h"
#include "core/services/tutorial_manifest_reader.h"
#include "support/tutorial_manifests.h"

#include <QTest>

namespace {

// The fixture with one line replaced.
QByteArray replaced(const QByteArray &from, const QByteArray &to)
{
    // Starts from the shared fixture, so each refusal row differs from a valid manifest only by
    // its one change.
    QByteArray text = TutorialManifestYaml;
    // Catches a row whose search text no longer occurs in the fixture, which would otherwise test
    // the unchanged manifest; Q_ASSERT is compiled out in release builds.
    Q_ASSERT(text.contains(from));
    // QByteArray::replace changes every occurrence, so each search text in the rows is one that
    // occurs once.
    return text.replace(from, to);
}

} // namespace

// Tests TutorialManifestReader::read on the shared fixture, on texts changed one line at a time,
// and on small hand-written manifests.
class TutorialManifestReaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheManifest();
    void refuses_data();
    void refuses();
    void acceptsOptionalKeysLeftOut();
};

// Checks the fields read from the unchanged fixture, including the default delay of a reply that
// gives none.
void TutorialManifestReaderTest::readsTheManifest()
{
    const TutorialManifest manifest = TutorialManifestReader::read(TutorialManifestYaml);
    QCOMPARE(manifest.title, QStringLiteral("Welcome to Korvalen"));
    QCOMPARE(manifest.commits.initial, InitialCommit);
    QCOMPARE(manifest.commits.rework, ReworkCommit);
    // The fixture lists seven steps.
    QCOMPARE(manifest.steps.size(), 7);
    // File order, not the "order" values.
    QCOMPARE(manifest.steps[0].expectedAction.type, QStringLiteral("select_cell"));
    QCOMPARE(manifest.steps[1].expectedAction.type, QStringLiteral("select_commit"));
    // Texts are kept as written; showing them safely is the screens' part.
    QCOMPARE(manifest.steps[0].instruction,
             QStringLiteral("Select the cell of **app.js** in the matrix. <b>not bold</b>"));
    QCOMPARE(manifest.steps[0].expectedAction.filePath, std::optional<QString>(QStringLiteral("src/app.js")));
    // steps[1] is "pick-commit", whose expectedAction has no filePath, so the field is empty
    // rather than an empty string.
    QCOMPARE(manifest.steps[1].expectedAction.filePath, std::nullopt);

    // steps[3] is "defect", the fourth step in file order; its reply gives no delay, and it keeps
    // the unused "body" value as well.
    const TutorialStep &defect = manifest.steps[3];
    QVERIFY(defect.expectedAction.demandsDefect());
    QCOMPARE(defect.botResponse.type, QStringLiteral("reply"));
    QCOMPARE(defect.botResponse.body, std::optional<QString>(QStringLiteral("unused")));
    QCOMPARE(defect.botResponse.replyBody, std::optional<QString>(QStringLiteral("Good catch, I'll fix it.")));
    // 1000 comes from the reader, since the fixture's "defect" step has no delay key.
    QCOMPARE(defect.botResponse.delay, 1000);

    const TutorialStep &comment = manifest.steps[4];
    QVERIFY(!comment.expectedAction.demandsDefect());
    // The "comment" step gives delay: 2500 explicitly, and its annotation type is not a defect.
    QCOMPARE(comment.botResponse.delay, 2500);
}

// Each row is a text and a fragment that the exception's message must contain. Step indexes follow
// file order: "order: 3" is on the "start" step, the third listed, so its error names steps[2].
void TutorialManifestReaderTest::refuses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");

    // An empty text and a top-level sequence are both refused as not a mapping.
    QTest::newRow("empty") << QByteArray() << "not a YAML mapping";
    QTest::newRow("a sequence") << QByteArray("- 1\n- 2\n") << "not a YAML mapping";
    // An unclosed flow sequence is a syntax error, not a wrong shape.
    QTest::newRow("not YAML") << QByteArray("title: [unclosed\n") << "not valid";
    QTest::newRow("missing title") << replaced("title: \"Welcome to Korvalen\"\n", "") << "\"title\"";
    QTest::newRow("missing version") << replaced("version: 1\n", "") << "\"version\"";
    // A quoted 1 is a YAML string, so the version must be an unquoted integer.
    QTest::newRow("quoted version") << replaced("version: 1\n", "version: \"1\"\n") << "\"version\" must be an integer";
    QTest::newRow("numeric title") << replaced("title: \"Welcome to Korvalen\"", "title: 42")
                                   << "\"title\" must be a string";
    // ~ is YAML null, which counts like a missing repository.
    QTest::newRow("null repository") << replaced("repository: korvalen-tutorial", "repository: ~") << "\"repository\"";
    QTest::newRow("missing rework") << replaced("  rework: c1f4e2a7b3d5968e0f1a2b3c4d5e6f708192a3b4\n", "")
                                    << "\"commits.rework\"";
    QTest::newRow("steps a mapping") << QByteArray("version: 1\ntitle: t\nrepository: r\n"
                                                   "commits: {initial: a, rework: b}\nsteps: {a: 1}\n")
                                     << "\"steps\" must be a sequence";
    QTest::newRow("step a scalar") << QByteArray("version: 1\ntitle: t\nrepository: r\n"
                                                 "commits: {initial: a, rework: b}\nsteps: [x]\n")
                                   << "\"steps[0]\" must be a mapping";
    // This hint belongs to "pick-commit", the second step listed, hence steps[1].
    QTest::newRow("missing hint") << replaced("    hint: Any cell selects its commit.\n", "") << "\"steps[1].hint\"";
    QTest::newRow("order as text") << replaced("order: 3", "order: third") << "\"steps[2].order\" must be an integer";
    // "filePath: app.js" occurs only in the "defect" step, steps[3]; "src/app.js" in the first
    // step does not contain it.
    QTest::newRow("numeric file path") << replaced("filePath: app.js", "filePath: 7")
                                       << "\"steps[3].expectedAction.filePath\" must be a string";
    QTest::newRow("list annotation type") << replaced("annotationType: defect", "annotationType: [defect]")
                                          << "\"steps[3].expectedAction.annotationType\" must be a string";
    QTest::newRow("delay as text") << replaced("delay: 2500", "delay: soon")
                                   << "\"steps[4].botResponse.delay\" must be an integer";
    // Both values are integers but out of range: one negative, one above the largest 32-bit int,
    // 2147483647.
    QTest::newRow("negative delay") << replaced("delay: 2500", "delay: -5") << "\"steps[4].botResponse.delay\"";
    QTest::newRow("endless delay") << replaced("delay: 2500", "delay: 99999999999") << "\"steps[4].botResponse.delay\"";
    QTest::newRow("numeric reply") << replaced("replyBody: Thanks!", "replyBody: 3") << "replyBody\" must be a string";
    QTest::newRow("list add commit") << replaced("addCommit: c1f4e2a7b3d5968e0f1a2b3c4d5e6f708192a3b4", "addCommit: []")
                                     << "addCommit\" must be a string";
    // The six-space "type: commit" line occurs only in the "changes" step's botResponse, steps[5].
    QTest::newRow("missing bot response type")
        << replaced("      type: commit\n", "") << "\"steps[5].botResponse.type\"";
    QTest::newRow("duplicate key") << replaced("version: 1\n", "version: 1\nversion: 2\n") << "appears twice";
    // An anchor on the comment step's hint and an alias to it in the approve step: aliases are
    // refused even when they would not grow the text.
    QTest::newRow("alias to a hint") << replaced("hint: Press \"Approve\".", "hint: *h")
                                            .replace("hint: Any line will do.", "hint: &h Any line will do.")
                                     << "aliases";
    // Each level repeats the one before three times, so a few lines would stand for many nodes
    // once expanded.
    QTest::newRow("expanding aliases") << QByteArray("a: &a [x, x, x]\nb: &b [*a, *a, *a]\nc: [*b, *b, *b]\n")
                                       << "aliases";
    // A second document after "---" is refused even though the first one is valid.
    QTest::newRow("two documents") << (TutorialManifestYaml + "---\nversion: 2\n") << "more than one document";
    // One hundred nested flow sequences.
    QTest::newRow("deep nesting") << (QByteArray(100, '[') + QByteArray(100, ']')) << "nested too deeply";
    // The comment alone holds kMaxBytes bytes, and the fixture comes on top, so the text is over
    // the limit whatever kMaxBytes is.
    QByteArray large = TutorialManifestYaml + "# " + QByteArray(TutorialManifestReader::kMaxBytes, 'x') + "\n";
    QTest::newRow("larger than 64 KiB") << large << "larger than 64 KiB";
}

// QFAIL ends the function when read() returns normally; only an Exception is caught, and any other
// exception type leaves the test function.
void TutorialManifestReaderTest::refuses()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    try {
        TutorialManifestReader::read(text);
        QFAIL("the manifest was accepted");
    } catch (const Exception &error) {
        // On a mismatch, the actual message is printed next to the failure.
        QVERIFY2(error.message().contains(problem), qPrintable(error.message()));
    }
}

// A one-step manifest in flow style that leaves out every optional key and sets delay to null.
void TutorialManifestReaderTest::acceptsOptionalKeysLeftOut()
{
    const QByteArray text = "version: 1\ntitle: t\nrepository: r\ncommits: {initial: a, rework: b}\nsteps:\n"
                            "  - {id: s, order: 1, instruction: i, hint: h, expectedAction: {type: annotation},\n"
                            "     botResponse: {type: reply, delay: null}}\n";
    const TutorialManifest manifest = TutorialManifestReader::read(text);
    QCOMPARE(manifest.steps.size(), 1);
    const TutorialStep &step = manifest.steps[0];
    QCOMPARE(step.expectedAction.annotationType, std::nullopt);
    QCOMPARE(step.botResponse.replyBody, std::nullopt);
    // A null delay gets the same default of 1000 as a missing one.
    QCOMPARE(step.botResponse.delay, 1000);
}

QTEST_GUILESS_MAIN(TutorialManifestReaderTest)
#include "tutorial_manifest_reader_test.moc"
