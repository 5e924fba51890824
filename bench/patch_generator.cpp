/*
 * Builds deterministic benchmark patches. A fixed-seed Random feeds codeLine, which makes one
 * code-like line. appendHunks and appendWholeFile append hunks of such lines to a caller's QString
 * and return how many lines they wrote. generatePatch puts one file's header in front of
 * appendHunks; generateGitPatch cycles through paths from generatePaths, writing a git header per
 * file and then whole-file or partial hunks, until its line count is reached. Each public function
 * seeds its own Random, so its output depends only on its argument.
 */
#include "patch_generator.h"

#include <algorithm>
#include <cstdint>

namespace benchdata {
namespace {

// A small fixed-seed generator: the same text on every machine and run.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint32_t next()
    {
        // One linear congruential step over the 64-bit state, wrapping on overflow; the high 31
        // bits (shift by 33) are returned, since the low bits of such a generator repeat with
        // short periods.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(m_state >> 33);
    }
    // Reduces next() modulo n, giving 0 to n-1: below(4) yields 0, 1, 2 or 3.
    int below(int n) { return int(next() % std::uint32_t(n)); }

private:
    std::uint64_t m_state;
};

const char *const kWords[] = {"value",   "count",       "result",  "return", "const", "auto",   "int",    "if",
                              "for",     "item",        "list",    "size",   "index", "name",   "data",   "text",
                              "QString", "std::vector", "nullptr", "true",   "false", "update", "render", "m_model"};

QString codeLine(Random &random)
{
    // One line in twelve is empty, so some context lines are a bare space.
    if (random.below(12) == 0)
        return QString();
    // An indent of 0, 4, 8 or 12 spaces.
    QString line(random.below(4) * 4, u' ');
    const int words = 1 + random.below(8);
    for (int i = 0; i < words; ++i) {
        // Words after the first are joined by a space, or by " = " one time in five.
        if (i)
            line += random.below(5) == 0 ? QStringLiteral(" = ") : QStringLiteral(" ");
        line += QLatin1String(kWords[random.below(int(std::size(kWords)))]);
        // One word in six gets a call-like argument of 0 to 999, such as (417).
        if (random.below(6) == 0)
            line += QStringLiteral("(%1)").arg(random.below(1000));
    }
    // below(3) is nonzero two times in three, ending the line with a semicolon; otherwise the line
    // opens a brace.
    line += random.below(3) ? QStringLiteral(";") : QStringLiteral(" {");
    return line;
}

} // namespace

namespace {

// Hunks of about `lines` lines appended to `patch`, each with correct counts: context, blocks
// of changes, context. `foreign` lines in a thousand carry non-ASCII text (UTF-8 in a file).
int appendHunks(QString &patch, Random &random, int lines, int foreign)
{
    // written counts body lines plus one per hunk header, so the loop can end past `lines` by up
    // to a whole hunk; with `lines` of zero or less nothing is written.
    int written = 0;
    int oldStart = 1;
    int newStart = 1;
    auto line = [&] {
        QString text = codeLine(random);
        // foreign is a rate per thousand (20 gives about 2% of lines the non-ASCII suffix); with 0
        // the short-circuit skips the draw, leaving the random sequence unchanged.
        if (foreign && random.below(1000) < foreign)
            text += QStringLiteral(" // Größe prüfen — 値を確認 ✓");
        return text;
    };
    while (written < lines) {
        QStringList body;
        int oldCount = 0, newCount = 0;
        // Context lines count toward both sides of the hunk header.
        auto context = [&](int n) {
            for (int i = 0; i < n; ++i) {
                body << u' ' + line();
                ++oldCount;
                ++newCount;
            }
        };
        context(3);
        const int blocks = 1 + random.below(3);
        for (int b = 0; b < blocks; ++b) {
            const int deletions = random.below(6);
            // A block without deletions gets one to eight additions, so every block changes at
            // least one line.
            const int additions = random.below(8) + (deletions == 0);
            for (int i = 0; i < deletions; ++i, ++oldCount)
                body << u'-' + line();
            for (int i = 0; i < additions; ++i, ++newCount)
                body << u'+' + line();
            context(1 + random.below(4));
        }
        context(2);
        // The counts are known only once the body is built, which is why the body is collected
        // first. Example: 3 leading, 2 block and 2 trailing context lines with 1 deletion and 2
        // additions give -1,8 +1,9.
        patch += QStringLiteral("@@ -%1,%2 +%3,%4 @@ void function%5()\n")
                     .arg(oldStart)
                     .arg(oldCount)
                     .arg(newStart)
                     .arg(newCount)
                     .arg(random.below(100));
        for (const QString &text : std::as_const(body)) {
            patch += text;
            patch += u'\n';
        }
        written += int(body.size()) + 1;
        // Between 5 and 44 unchanged lines are skipped before the next hunk. Both sides advance by
        // their own count plus the same gap: old start 1, count 8 and gap 5 put the next hunk at
        // 14.
        const int gap = 5 + random.below(40);
        oldStart += oldCount + gap;
        newStart += newCount + gap;
    }
    return written;
}

// Hunks that add a new file of `lines` lines, or delete one.
int appendWholeFile(QString &patch, Random &random, int lines, bool added)
{
    patch += added ? QStringLiteral("@@ -0,0 +1,%1 @@\n").arg(lines) : QStringLiteral("@@ -1,%1 +0,0 @@\n").arg(lines);
    for (int i = 0; i < lines; ++i) {
        patch += added ? u'+' : u'-';
        patch += codeLine(random);
        patch += u'\n';
    }
    return lines + 1;
}

} // namespace

QString generatePatch(int lines)
{
    Random random(42);
    QString patch = QStringLiteral("diff --git a/src/generated.cpp b/src/generated.cpp\n"
                                   "index 3b18e51..a9c2f04 100644\n"
                                   "--- a/src/generated.cpp\n"
                                   "+++ b/src/generated.cpp\n");
    // Reserves 40 UTF-16 units a line so that appending rarely regrows the string.
    patch.reserve(qsizetype(lines) * 40);
    // The four header lines count toward `lines`. With `lines` of 4 or less no hunk is written,
    // and the chop below removes the header's last line break instead.
    appendHunks(patch, random, lines - 4, 0);
    patch.chop(1); // a host's per-file patch ends without a line break
    return patch;
}

QString generateGitPatch(int lines)
{
    Random random(1729);
    // One path per 50 lines, at least one, reused in turn through file % paths.size(): 10,000
    // lines give 200 paths.
    const QStringList paths = generatePaths(std::max(1, lines / 50));
    QString patch;
    patch.reserve(qsizetype(lines) * 42);
    int written = 0;
    for (int file = 0; written < lines; ++file) {
        const QString &path = paths.at(file % paths.size());
        // Most files change a little, a few a lot: 5 to 40 lines, one in ten up to 2,000.
        const int size = std::min(lines - written, random.below(10) ? 5 + random.below(36) : 40 + random.below(1961));
        // Kinds 0, 1 and 2 each come up one time in twenty; the other 17 values make modified
        // files.
        const int kind = random.below(20); // 0: added, 1: deleted, 2: renamed, else modified
        // Two zero-padded 8-digit hex ids joined by two dots, 18 characters: mid(10) is the second
        // id and left(8) the first.
        const QString index = QStringLiteral("%1..%2")
                                  .arg(random.next(), 8, 16, QLatin1Char('0'))
                                  .arg(random.next(), 8, 16, QLatin1Char('0'));
        if (kind == 2) {
            const QString from = path + QStringLiteral(".old");
            patch += QStringLiteral("diff --git a/%1 b/%2\nsimilarity index 87%\nrename from %1\nrename to %2\n"
                                    "index %3 100644\n--- a/%1\n+++ b/%2\n")
                         .arg(from, path, index);
            // Header lines counted: seven for a rename, five for an added or deleted file, four
            // for a modified one.
            written += 7;
        } else if (kind == 0) {
            patch += QStringLiteral(
                         "diff --git a/%1 b/%1\nnew file mode 100644\nindex 0000000..%2\n--- /dev/null\n+++ b/%1\n")
                         .arg(path, index.mid(10));
            written += 5;
        } else if (kind == 1) {
            patch += QStringLiteral(
                         "diff --git a/%1 b/%1\ndeleted file mode 100644\nindex %2..0000000\n--- a/%1\n+++ /dev/null\n")
                         .arg(path, index.left(8));
            written += 5;
        } else {
            patch += QStringLiteral("diff --git a/%1 b/%1\nindex %2 100644\n--- a/%1\n+++ b/%1\n").arg(path, index);
            written += 4;
        }
        // Added and deleted files get one whole-file hunk with no non-ASCII lines; the others get
        // hunks in which 20 lines in a thousand carry it.
        written += kind <= 1 ? appendWholeFile(patch, random, std::max(1, size), kind == 0)
                             : appendHunks(patch, random, std::max(1, size), 20);
    }
    return patch;
}

QStringList generatePaths(int count)
{
    Random random(7);
    const char *const top[] = {"src", "tests", "docs", "tools", "Sources", "lib", "app", "Resources"};
    const char *const parts[] = {"core",  "ui", "net",     "models",   "views",
                                 "utils", "io", "Widgets", "internal", "platform"};
    const char *const extensions[] = {".cpp", ".h", ".md", ".json", ".txt", ".swift", ".py"};
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString path = QLatin1String(top[random.below(int(std::size(top)))]);
        // 0 to 4 directory levels, each a part name with a digit 0 to 7, so files share short
        // prefixes.
        const int depth = random.below(5);
        for (int d = 0; d < depth; ++d)
            path += u'/' + QLatin1String(parts[random.below(int(std::size(parts)))]) + QString::number(random.below(8));
        // The running index makes every path distinct whatever the random parts, giving for
        // example src/ui3/file_12.h.
        path += QStringLiteral("/file_%1%2")
                    .arg(i)
                    .arg(QLatin1String(extensions[random.below(int(std::size(extensions)))]));
        paths << path;
    }
    return paths;
}

} // namespace benchdata
