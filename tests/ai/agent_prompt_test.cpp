/*
 * Pins down the exact prompt text AgentRequest builds for a whole request, for a chunk of flat
 * files and for staged diffs. It also covers how commits merge into one entry per file, the
 * character estimate of a flat file, and how agent_run groups files into chunks. Each expected
 * prompt is the shared header plus a literal tail, so any change in separators or blank lines
 * fails a comparison. The grouping rows build files of exact estimates through flatFileOfSize and
 * check only chunk sizes and order.
 */
#include "core/models/agent_request.h"
#include "core/services/agent_run_rules.h"

#include <QTest>

namespace {

// The answer-format header shared by the whole-request and chunk prompts (lines 1 to 27).
const QString kReviewHeader = QStringLiteral(
    R"(You are a code review assistant. Review the following code changes, provide feedback, and identify bugs in the new or changed code.
Only flag defects in lines that were added or modified. Do not flag issues in unchanged code.

Respond with valid JSON containing an "annotations" array, a "summary" string, and an integer rating.
The rating should be from 0 to 5. Start with a value of 5 and subtract 1 point for not meeting each criterion of function, security, style, simplicity, and maintainability.
Each annotation must have:
  - "filePath": the path of the file
  - "lineNumber": the line number (1-based) in the source file
  - "type": either "comment" for suggestions or "defect" for bugs/issues
  - "body": the annotation text

Example response format:
```json
{
  "annotations": [
    {
      "filePath": "lib/main.cpp",
      "lineNumber": 42,
      "type": "defect",
      "body": "Potential null pointer dereference here."
    }
  ],
  "summary": "Overall the code looks good with one potential issue.",
  "rating": 4
}
```

)");

// The staged prompt's header differs from it in two lines only: 1 and 8.
const QString kStagedHeader =
    QString(kReviewHeader)
        .replace(QStringLiteral("the following code changes"), QStringLiteral("the following staged code changes"))
        .replace(QStringLiteral("(1-based) in the source file\n"),
                 QStringLiteral("(1-based) in the new version of the source file, as shown after the + in diff @@ hunk "
                                "headers\n"));

// A flat file whose estimate is exactly `estimate`: content only, no diffs.
AgentFlatFileContext flatFileOfSize(const QString &path, qsizetype estimate)
{
    // The estimate test shows that a file without diffs counts path length plus content length
    // plus 50, so the content is padded to the rest: path "f0" with estimate 300000 gets 299948
    // characters.
    return AgentFlatFileContext{path,
                                QString(estimate - path.size() - 50, QLatin1Char('x')),
                                {},
                                QStringLiteral("modified"),
                                QStringLiteral("h")};
}

QStringList paths(const QList<AgentFlatFileContext> &files)
{
    QStringList out;
    for (const auto &f : files)
        out << f.filePath;
    return out;
}

} // namespace

class AgentPromptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Covers each file shape: content and patch, patch only (removed), content only (added),
    // neither, and an empty commit with an empty hash.
    void wholeRequestPrompt()
    {
        AgentRequest request;
        request.instructions = QStringLiteral("Look at the parser.");
        request.commits = {
            AgentCommitContext{
                QStringLiteral("abc123"),
                {AgentFileContext{QStringLiteral("src/a.cpp"), QStringLiteral("int a;\nint b;"),
                                  QStringLiteral("@@ -1 +1,2 @@\n int a;\n+int b;"), QStringLiteral("modified")},
                 AgentFileContext{QStringLiteral("src/gone.cpp"), std::nullopt, QStringLiteral("@@ -1 +0,0 @@\n-x"),
                                  QStringLiteral("removed")}}},
            AgentCommitContext{
                QStringLiteral("def456"),
                {AgentFileContext{QStringLiteral("README.md"), QStringLiteral("Hi"), std::nullopt,
                                  QStringLiteral("added")},
                 AgentFileContext{QStringLiteral("bin/data"), std::nullopt, std::nullopt, QStringLiteral("modified")}}},
            AgentCommitContext{QString(), {}},
        };

        // A file's content and each Diff section end with a blank line. A file with neither prints
        // only its header line, and the empty commit still prints "=== COMMIT:  ===" and a blank
        // line.
        const QString expected = kReviewHeader + QStringLiteral(R"(USER INSTRUCTIONS: Look at the parser.

=== COMMIT: abc123 ===

--- File: src/a.cpp (modified) ---
int a;
int b;

--- Diff ---
@@ -1 +1,2 @@
 int a;
+int b;

--- File: src/gone.cpp (removed) ---
--- Diff ---
@@ -1 +0,0 @@
-x

=== COMMIT: def456 ===

--- File: README.md (added) ---
Hi

--- File: bin/data (modified) ---
=== COMMIT:  ===

)");
        QCOMPARE(request.toPromptString(), expected);
    }

    void emptyRequestPromptIsTheHeaderAlone()
    {
        AgentRequest request;
        // Without instructions, the USER INSTRUCTIONS line still appears, empty, followed by a
        // blank line.
        QCOMPARE(request.toPromptString(), kReviewHeader + QStringLiteral("USER INSTRUCTIONS: \n\n"));
    }

    void chunkPrompt()
    {
        const QList<AgentFlatFileContext> chunk = {
            AgentFlatFileContext{
                QStringLiteral("src/a.cpp"),
                QStringLiteral("int a;"),
                {QStringLiteral("@@ -0,0 +1 @@\n+int a;"), QStringLiteral("@@ -1 +1 @@\n-int a;\n+int a;")},
                QStringLiteral("modified"),
                QStringLiteral("c2")},
            AgentFlatFileContext{
                QStringLiteral("old.txt"), std::nullopt, {}, QStringLiteral("removed"), QStringLiteral("c1")},
        };
        // Chunk prompts have a fixed instruction, no commit headers and no hashes, and they number
        // their diffs "Diff 1", "Diff 2"; a file with no content and no diffs ends the text at its
        // header.
        const QString expected =
            kReviewHeader + QStringLiteral(R"(USER INSTRUCTIONS: Review this code for bugs, issues, and improvements.

--- File: src/a.cpp (modified) ---
int a;

--- Diff 1 ---
@@ -0,0 +1 @@
+int a;

--- Diff 2 ---
@@ -1 +1 @@
-int a;
+int a;

--- File: old.txt (removed) ---
)");
        QCOMPARE(AgentRequest::buildChunkPromptString(chunk), expected);
    }

    void stagedPrompt()
    {
        const QList<StagedDiffEntry> files = {
            StagedDiffEntry{QStringLiteral("lib/new.py"), QStringLiteral("added"),
                            QStringLiteral("@@ -0,0 +1 @@\n+print(1)"), QStringLiteral("print(1)")},
            StagedDiffEntry{QStringLiteral("gone.c"), QStringLiteral("removed"),
                            QStringLiteral("@@ -1 +0,0 @@\n-int x;"), std::nullopt},
            StagedDiffEntry{QStringLiteral("image.png"), QStringLiteral("modified"), std::nullopt, std::nullopt},
        };
        // Staged prompts have no instructions line. A file without a diff still gets a Diff
        // section reading "(no diff available)", while a missing content is simply left out.
        const QString expected = kStagedHeader + QStringLiteral(R"(--- File: lib/new.py (added) ---
print(1)

--- Diff ---
@@ -0,0 +1 @@
+print(1)

--- File: gone.c (removed) ---
--- Diff ---
@@ -1 +0,0 @@
-int x;

--- File: image.png (modified) ---
--- Diff ---
(no diff available)

)");
        QCOMPARE(AgentRequest::buildStagedPromptString(files), expected);
        // An empty list gives the staged header alone.
        QCOMPARE(AgentRequest::buildStagedPromptString({}), kStagedHeader);
    }

    void flatteningMergesAFileOverItsCommits()
    {
        AgentRequest request;
        request.commits = {
            AgentCommitContext{QStringLiteral("c1"),
                               {AgentFileContext{QStringLiteral("a.txt"), QStringLiteral("v1"), QStringLiteral("p1"),
                                                 QStringLiteral("added")},
                                AgentFileContext{QStringLiteral("b.txt"), QStringLiteral("b"), QStringLiteral("pb"),
                                                 QStringLiteral("added")}}},
            // Second commit: no patch for a.txt and its content could not be fetched.
            AgentCommitContext{
                QStringLiteral("c2"),
                {AgentFileContext{QStringLiteral("c.txt"), std::nullopt, std::nullopt, QStringLiteral("added")},
                 AgentFileContext{QStringLiteral("a.txt"), std::nullopt, std::nullopt, QStringLiteral("renamed")}}},
            AgentCommitContext{QStringLiteral("c3"),
                               {AgentFileContext{QStringLiteral("a.txt"), std::nullopt, QStringLiteral("p3"),
                                                 QStringLiteral("modified")}}},
        };

        // Files keep the order in which they first appear: a.txt, b.txt, then c.txt from c2.
        const QList<AgentFlatFileContext> flat = request.flattenToFiles();
        QCOMPARE(paths(flat), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
        // a.txt keeps v1 because no later commit has content for it. It collects the patches that
        // exist (p1, p3) in commit order, and takes its status and hash from c3, the last commit
        // to touch it, so c2's "renamed" is lost.
        QCOMPARE(flat[0],
                 (AgentFlatFileContext{QStringLiteral("a.txt"),
                                       QStringLiteral("v1"),
                                       {QStringLiteral("p1"), QStringLiteral("p3")},
                                       QStringLiteral("modified"),
                                       QStringLiteral("c3")}));
        QCOMPARE(flat[1].lastCommitHash, QStringLiteral("c1"));
        // A file with neither content nor patches still appears, with an empty diff list.
        QCOMPARE(flat[2],
                 (AgentFlatFileContext{
                     QStringLiteral("c.txt"), std::nullopt, {}, QStringLiteral("added"), QStringLiteral("c2")}));

        // A later content replaces an earlier one.
        request.commits[2].files[0].content = QStringLiteral("v3");
        // Giving c3 the content v3 shows that the last non-null content wins.
        QCOMPARE(request.flattenToFiles()[0].content, std::optional<QString>(QStringLiteral("v3")));
    }

    void estimate()
    {
        const AgentFlatFileContext file{QStringLiteral("0123456789"),
                                        QString(1000, QLatin1Char('c')),
                                        {QString(300, QLatin1Char('d')), QString(400, QLatin1Char('e'))},
                                        QStringLiteral("modified"),
                                        QStringLiteral("h")};
        // 10 for the path, 1000 for the content, 50 fixed, and each diff at its length plus 20:
        // 320 + 420.
        QCOMPARE(file.estimatedCharCount(), qsizetype(1800));

        // Lengths count UTF-16 code units: a character outside the BMP counts twice.
        const AgentFlatFileContext wide{
            QStringLiteral("p"), QString::fromUtf8("\xF0\x9F\x98\x80"), {}, QStringLiteral("added"), QString()};
        // 1 for the path, 50 fixed, and 2 for the one character of content.
        QCOMPARE(wide.estimatedCharCount(), qsizetype(1 + 50 + 2));
    }

    void chunkingStartsAboveTheLimit()
    {
        QCOMPARE(agent_run::kPromptCharLimit, qsizetype(475000));
        // needsChunking is strictly greater than the limit, so 475000 characters still fit in one
        // call.
        QVERIFY(!agent_run::needsChunking(QString(475000, QLatin1Char('x'))));
        QVERIFY(agent_run::needsChunking(QString(475001, QLatin1Char('x'))));
    }

    void grouping_data()
    {
        QTest::addColumn<QList<qsizetype>>("estimates");
        QTest::addColumn<QList<int>>("chunkSizes");

        QTest::newRow("none") << QList<qsizetype>{} << QList<int>{};
        // By these rows, files share a chunk while their estimates sum to at most 473000, which is
        // below kPromptCharLimit. Here 300000 + 200000 overflows, so the first file goes alone,
        // and 200000 + 100000 = 300000 share a chunk.
        QTest::newRow("first alone, then the other two")
            << QList<qsizetype>{300000, 200000, 100000} << QList<int>{1, 2};
        QTest::newRow("filling the limit exactly") << QList<qsizetype>{273000, 200000} << QList<int>{2};
        // 273000 + 200001 = 473001 is one past that budget.
        QTest::newRow("one past the limit") << QList<qsizetype>{273000, 200001} << QList<int>{1, 1};
        // A file over the budget on its own closes the chunk before it and takes nothing after it.
        QTest::newRow("an oversized file in the middle goes alone")
            << QList<qsizetype>{100000, 600000, 100000} << QList<int>{1, 1, 1};
        QTest::newRow("an oversized file first") << QList<qsizetype>{600000, 100, 100} << QList<int>{1, 2};
        // Four files sum to 400000; a fifth would make 500000.
        QTest::newRow("many small files")
            << QList<qsizetype>{100000, 100000, 100000, 100000, 100000} << QList<int>{4, 1};
    }

    void grouping()
    {
        QFETCH(QList<qsizetype>, estimates);
        QFETCH(QList<int>, chunkSizes);

        QList<AgentFlatFileContext> files;
        for (qsizetype i = 0; i < estimates.size(); ++i)
            files.append(flatFileOfSize(QStringLiteral("f%1").arg(i), estimates[i]));
        // Checks that flatFileOfSize hit the intended estimate, on the first file only; the empty
        // row compares 0 with 0.
        QCOMPARE(files.isEmpty() ? 0 : files[0].estimatedCharCount(), estimates.value(0, 0));

        // Only the chunk sizes and the combined order of the files are compared.
        const auto chunks = agent_run::groupFilesIntoChunks(files);
        QList<int> sizes;
        QStringList order;
        for (const auto &chunk : chunks) {
            sizes << int(chunk.size());
            order << paths(chunk);
        }
        QCOMPARE(sizes, chunkSizes);
        QCOMPARE(order, paths(files)); // files are never split, dropped or reordered
    }
};

QTEST_GUILESS_MAIN(AgentPromptTest)
#include "agent_prompt_test.moc"
