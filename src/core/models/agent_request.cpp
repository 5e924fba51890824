/*
 * Builds the prompts sent to an AI review agent in three shapes: a whole request with its commits,
 * a chunk of files merged across commits, and a list of staged diffs. Each builder first sums a
 * generous estimate of the output length and reserves it, so appending rarely reallocates. It then
 * writes the shared header (intro, answer rules, line-number rule, example answer), an instruction
 * line where the shape has one, and one block per file. flattenToFiles merges a request's
 * per-commit files by path, and buildChunkPromptString takes any list of those merged entries.
 */
#include "core/models/agent_request.h"

#include <QHash>

namespace {

// The wording below is the contract with the model: the answer format it asks for is what
// AgentResponse::parseFromText reads. Change it only together with that reader.

constexpr QLatin1StringView
    kReviewIntro("You are a code review assistant. Review the following code changes, provide feedback, "
                 "and identify bugs in the new or changed code.\n");
constexpr QLatin1StringView
    kStagedIntro("You are a code review assistant. Review the following staged code changes, provide feedback, "
                 "and identify bugs in the new or changed code.\n");

constexpr QLatin1StringView kFormatHead(
    "Only flag defects in lines that were added or modified. Do not flag issues in unchanged code.\n"
    "\n"
    "Respond with valid JSON containing an \"annotations\" array, a \"summary\" string, and an integer rating.\n"
    "The rating should be from 0 to 5. Start with a value of 5 and subtract 1 point for not meeting each "
    "criterion of function, security, style, simplicity, and maintainability.\n"
    "Each annotation must have:\n"
    "  - \"filePath\": the path of the file\n");

// Full and chunk prompts carry whole file contents, so line numbers count lines of the file
// itself.
constexpr QLatin1StringView kReviewLineNumber("  - \"lineNumber\": the line number (1-based) in the source file\n");
// A staged review is read against its diffs, so lines are counted as the diffs' new side counts them.
constexpr QLatin1StringView
    kStagedLineNumber("  - \"lineNumber\": the line number (1-based) in the new version of the source file, "
                      "as shown after the + in diff @@ hunk headers\n");

constexpr QLatin1StringView
    kFormatTail("  - \"type\": either \"comment\" for suggestions or \"defect\" for bugs/issues\n"
                "  - \"body\": the annotation text\n"
                "\n"
                "Example response format:\n"
                "```json\n"
                "{\n"
                "  \"annotations\": [\n"
                "    {\n"
                "      \"filePath\": \"lib/main.cpp\",\n"
                "      \"lineNumber\": 42,\n"
                "      \"type\": \"defect\",\n"
                "      \"body\": \"Potential null pointer dereference here.\"\n"
                "    }\n"
                "  ],\n"
                "  \"summary\": \"Overall the code looks good with one potential issue.\",\n"
                "  \"rating\": 4\n"
                "}\n"
                "```\n"
                "\n");

// The instruction line goes right after the example answer and before the first commit or file.
constexpr QLatin1StringView kInstructionsPrefix("USER INSTRUCTIONS: ");
constexpr QLatin1StringView kChunkInstructions("Review this code for bugs, issues, and improvements.");
// Keeps a "--- Diff ---" block present for every staged file, even one without a patch.
constexpr QLatin1StringView kNoDiff("(no diff available)");

// Room for a file's header and block lines besides its path, status, content and diffs.
constexpr qsizetype kFileOverhead = 64;

// Counts the staged intro and the staged line-number rule, the longer text of each pair, so the
// sum is enough for either header. The 2 is the two line feeds after the instructions. A staged
// prompt passes 0 and writes no instruction line, so its estimate only runs over.
qsizetype headerSize(qsizetype instructions)
{
    return kStagedIntro.size() + kFormatHead.size() + kStagedLineNumber.size() + kFormatTail.size()
        + kInstructionsPrefix.size() + instructions + 2;
}

// The line-number bullet sits between the filePath bullet and the type bullet, so each prompt
// lists the annotation fields in the same order.
void appendHeader(QString &out, QLatin1StringView intro, QLatin1StringView lineNumber)
{
    out += intro;
    out += kFormatHead;
    out += lineNumber;
    out += kFormatTail;
}

// A template so it takes both a request's QString and the fixed chunk line.
template <typename Text>
void appendInstructions(QString &out, const Text &instructions)
{
    out += kInstructionsPrefix;
    out += instructions;
    out += QLatin1StringView("\n\n");
}

// For example "--- File: src/a.cpp (modified) ---" and a line feed.
void appendFileLine(QString &out, const QString &path, const QString &status)
{
    out += QLatin1StringView("--- File: ");
    out += path;
    out += QLatin1StringView(" (");
    out += status;
    out += QLatin1StringView(") ---\n");
}

// A text block ends with its own line feed and one empty line.
template <typename Text>
void appendBlock(QString &out, const Text &text)
{
    out += text;
    out += QLatin1StringView("\n\n");
}

qsizetype optionalSize(const std::optional<QString> &text)
{
    return text ? text->size() : 0;
}

} // namespace

// The 50 covers the file's header lines; each diff adds 20 for its numbered "--- Diff N ---" line
// and blank line. Status is not counted here; the chunk builder adds it. Example: a 10-character
// path, 100 characters of content and two 30-character diffs give 10 + 50 + 100 + 50 + 50 = 260.
qsizetype AgentFlatFileContext::estimatedCharCount() const
{
    qsizetype count = filePath.size() + 50 + optionalSize(content);
    for (const QString &diff : diffs)
        count += diff.size() + 20;
    return count;
}

QString AgentRequest::toPromptString() const
{
    qsizetype size = headerSize(instructions.size());
    for (const AgentCommitContext &commit : commits) {
        // The commit line "=== COMMIT: <hash> ===" with its blank line is 18 characters besides
        // the hash, within the 20 allowed.
        size += commit.commitHash.size() + 20;
        for (const AgentFileContext &file : commit.files)
            size += file.filePath.size() + file.status.size() + optionalSize(file.content) + optionalSize(file.patch)
                + kFileOverhead;
    }

    QString out;
    out.reserve(size);
    appendHeader(out, kReviewIntro, kReviewLineNumber);
    // Written even when the instructions are empty, which leaves a bare "USER INSTRUCTIONS: "
    // line.
    appendInstructions(out, instructions);
    for (const AgentCommitContext &commit : commits) {
        out += QLatin1StringView("=== COMMIT: ");
        out += commit.commitHash;
        out += QLatin1StringView(" ===\n\n");
        for (const AgentFileContext &file : commit.files) {
            appendFileLine(out, file.filePath, file.status);
            // Content and patch are each optional; a file with neither gets only its file line.
            if (file.content)
                appendBlock(out, *file.content);
            if (file.patch) {
                out += QLatin1StringView("--- Diff ---\n");
                appendBlock(out, *file.patch);
            }
        }
    }
    return out;
}

QList<AgentFlatFileContext> AgentRequest::flattenToFiles() const
{
    QList<AgentFlatFileContext> flat;
    // Maps a path to its entry's index in flat, so a later commit updates the entry in place and
    // flat keeps the order in which paths first appear.
    QHash<QString, qsizetype> indexByPath;
    for (const AgentCommitContext &commit : commits) {
        for (const AgentFileContext &file : commit.files) {
            const auto found = indexByPath.constFind(file.filePath);
            if (found == indexByPath.cend()) {
                indexByPath.insert(file.filePath, flat.size());
                // The first sighting copies content, status and hash; diffs starts empty and takes
                // this commit's patch if there is one.
                AgentFlatFileContext entry{file.filePath, file.content, {}, file.status, commit.commitHash};
                if (file.patch)
                    entry.diffs.append(*file.patch);
                flat.append(std::move(entry));
                continue;
            }
            // Nothing is appended to flat in this branch, so the reference stays valid.
            AgentFlatFileContext &entry = flat[*found];
            // Content is replaced only by a later commit that has some. Example: a.cpp modified in
            // commit A with patch pA, then removed in commit B with patch pB and no content, keeps
            // A's content, has diffs [pA, pB], status "removed" and lastCommitHash B.
            if (file.content)
                entry.content = file.content;
            if (file.patch)
                entry.diffs.append(*file.patch);
            entry.status = file.status;
            entry.lastCommitHash = commit.commitHash;
        }
    }
    return flat;
}

// Writes no commit lines; the commits survive only as the numbered diffs of each file.
QString AgentRequest::buildChunkPromptString(const QList<AgentFlatFileContext> &files)
{
    qsizetype size = headerSize(kChunkInstructions.size());
    for (const AgentFlatFileContext &file : files)
        size += file.estimatedCharCount() + file.status.size() + kFileOverhead;

    QString out;
    out.reserve(size);
    appendHeader(out, kReviewIntro, kReviewLineNumber);
    appendInstructions(out, kChunkInstructions);
    for (const AgentFlatFileContext &file : files) {
        appendFileLine(out, file.filePath, file.status);
        if (file.content)
            appendBlock(out, *file.content);
        // Diffs are numbered from 1 in commit order, so "--- Diff 2 ---" is the second commit that
        // changed the file with a patch.
        for (qsizetype i = 0; i < file.diffs.size(); ++i) {
            out += QLatin1StringView("--- Diff ");
            out += QString::number(i + 1);
            out += QLatin1StringView(" ---\n");
            appendBlock(out, file.diffs.at(i));
        }
    }
    return out;
}

QString AgentRequest::buildStagedPromptString(const QList<StagedDiffEntry> &files)
{
    // Counts kNoDiff for a file without a patch, since that text is written in its place.
    qsizetype size = headerSize(0);
    for (const StagedDiffEntry &file : files)
        size += file.filename.size() + file.status.size() + optionalSize(file.sourceContent)
            + (file.patch ? file.patch->size() : kNoDiff.size()) + kFileOverhead;

    QString out;
    out.reserve(size);
    // No instruction line is written. The staged line-number rule makes the model count lines as
    // the diffs' new side counts them.
    appendHeader(out, kStagedIntro, kStagedLineNumber);
    for (const StagedDiffEntry &file : files) {
        appendFileLine(out, file.filename, file.status);
        if (file.sourceContent)
            appendBlock(out, *file.sourceContent);
        out += QLatin1StringView("--- Diff ---\n");
        if (file.patch)
            appendBlock(out, *file.patch);
        else
            appendBlock(out, kNoDiff);
    }
    return out;
}
