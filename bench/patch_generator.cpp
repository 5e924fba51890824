#include "patch_generator.h"

#include <cstdint>

namespace benchdata {
namespace {

// A small fixed-seed generator: the same text on every machine and run.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint32_t next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(m_state >> 33);
    }
    int below(int n) { return int(next() % std::uint32_t(n)); }

private:
    std::uint64_t m_state;
};

const char *const kWords[] = {"value", "count", "result", "return", "const", "auto", "int", "if",
                              "for", "item", "list", "size", "index", "name", "data", "text",
                              "QString", "std::vector", "nullptr", "true", "false", "update", "render", "m_model"};

QString codeLine(Random &random)
{
    if (random.below(12) == 0)
        return QString();
    QString line(random.below(4) * 4, u' ');
    const int words = 1 + random.below(8);
    for (int i = 0; i < words; ++i) {
        if (i)
            line += random.below(5) == 0 ? QStringLiteral(" = ") : QStringLiteral(" ");
        line += QLatin1String(kWords[random.below(int(std::size(kWords)))]);
        if (random.below(6) == 0)
            line += QStringLiteral("(%1)").arg(random.below(1000));
    }
    line += random.below(3) ? QStringLiteral(";") : QStringLiteral(" {");
    return line;
}

} // namespace

QString generatePatch(int lines)
{
    Random random(42);
    QString patch = QStringLiteral("diff --git a/src/generated.cpp b/src/generated.cpp\n"
                                   "index 3b18e51..a9c2f04 100644\n"
                                   "--- a/src/generated.cpp\n"
                                   "+++ b/src/generated.cpp\n");
    patch.reserve(qsizetype(lines) * 40);
    int written = 4;
    int oldStart = 1;
    int newStart = 1;
    while (written < lines) {
        // One hunk: context, a block of changes, context.
        QStringList body;
        int oldCount = 0, newCount = 0;
        auto context = [&](int n) {
            for (int i = 0; i < n; ++i) {
                body << u' ' + codeLine(random);
                ++oldCount;
                ++newCount;
            }
        };
        context(3);
        const int blocks = 1 + random.below(3);
        for (int b = 0; b < blocks; ++b) {
            const int deletions = random.below(6);
            const int additions = random.below(8) + (deletions == 0);
            for (int i = 0; i < deletions; ++i, ++oldCount)
                body << u'-' + codeLine(random);
            for (int i = 0; i < additions; ++i, ++newCount)
                body << u'+' + codeLine(random);
            context(1 + random.below(4));
        }
        context(2);
        patch += QStringLiteral("@@ -%1,%2 +%3,%4 @@ void function%5()\n")
                     .arg(oldStart).arg(oldCount).arg(newStart).arg(newCount).arg(random.below(100));
        for (const QString &line : std::as_const(body)) {
            patch += line;
            patch += u'\n';
        }
        written += int(body.size()) + 1;
        const int gap = 5 + random.below(40);
        oldStart += oldCount + gap;
        newStart += newCount + gap;
    }
    patch.chop(1); // a host's per-file patch ends without a line break
    return patch;
}

QStringList generatePaths(int count)
{
    Random random(7);
    const char *const top[] = {"src", "tests", "docs", "tools", "Sources", "lib", "app", "Resources"};
    const char *const parts[] = {"core", "ui", "net", "models", "views", "utils", "io", "Widgets", "internal", "platform"};
    const char *const extensions[] = {".cpp", ".h", ".md", ".json", ".txt", ".swift", ".py"};
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString path = QLatin1String(top[random.below(int(std::size(top)))]);
        const int depth = random.below(5);
        for (int d = 0; d < depth; ++d)
            path += u'/' + QLatin1String(parts[random.below(int(std::size(parts)))]) + QString::number(random.below(8));
        path += QStringLiteral("/file_%1%2").arg(i).arg(QLatin1String(extensions[random.below(int(std::size(extensions)))]));
        paths << path;
    }
    return paths;
}

} // namespace benchdata
