/*
 * Turns the raw bytes of git's output into the program's data. Text is checked as UTF-8 and
 * decoded, with stray bytes read as Windows-1252. NUL-separated name-status and numstat records
 * are joined into file entries. Patch sections are picked by their exact "diff --git" header and
 * reduced to hunk text, and batch output is reduced to one blob. patchRequest builds the paths and
 * headers that sectionHunks later looks for, so its quoting must match the diff output byte for
 * byte.
 */
#include "core/utils/git_output_parser.h"

namespace gitoutput {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `data`, or 0 when there is
// none (a stray byte, an overlong form, a surrogate, a cut sequence).
qsizetype utf8SequenceLength(const uchar *data, qsizetype size)
{
    const uchar lead = data[0];
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    uchar low = 0x80;
    uchar high = 0xbf;
    // Leads 0xc0 and 0xc1 are excluded because they could only start overlong two-byte forms; 0x80
    // to 0xbf are continuation bytes, and 0xf5 up lie past U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // The narrowed second-byte range rules out overlong three-byte forms after 0xe0 and the
        // UTF-16 surrogates after 0xed.
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // After 0xf0 the range rules out overlong four-byte forms, and after 0xf4 code points past
        // U+10FFFF.
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    // Only the second byte has a narrowed range. A sequence cut off by the end of the data counts
    // as none, so each of its bytes becomes stray in turn.
    if (size < length || data[1] < low || data[1] > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (data[i] < 0x80 || data[i] > 0xbf)
            return 0;
    }
    return length;
}

// Calls `valid` for each run of well-formed UTF-8 and `stray` for each byte outside one.
template <typename Valid, typename Stray>
void splitUtf8(const QByteArray &bytes, Valid valid, Stray stray)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < size) {
        const qsizetype length = utf8SequenceLength(data + i, size - i);
        // A well-formed sequence only extends the current run; the run is handed on only when a
        // stray byte or the end closes it.
        if (length > 0) {
            i += length;
            continue;
        }
        if (i > runStart)
            valid(QByteArrayView(bytes).sliced(runStart, i - runStart));
        stray(data[i]);
        // The next run starts right after the stray byte; e.g. for "a\xE9b" the calls are
        // valid("a"), stray(0xE9), valid("b").
        runStart = ++i;
    }
    if (size > runStart)
        valid(QByteArrayView(bytes).sliced(runStart, size - runStart));
}

// A byte that is not part of UTF-8, as Windows-1252 reads it: Latin-1, with the typographic
// characters (quotes, dashes, the euro sign) in 0x80 to 0x9f, where those files have them.
QChar windows1252(uchar byte)
{
    static constexpr char16_t kHigh[32] = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
    };
    // The table covers only 0x80 to 0x9f, indexed from 0x80; every other byte maps to the code
    // point of the same value.
    return byte >= 0x80 && byte < 0xa0 ? QChar(kHigh[byte - 0x80]) : QChar(byte);
}

// Git writes "-" for the counts of a binary file: they count 0.
qint64 countField(const QByteArray &field)
{
    bool ok = false;
    // Any field that toLongLong rejects, not only "-", counts as 0.
    const qint64 value = field.toLongLong(&ok);
    return ok ? value : 0;
}

QByteArray hunksOfSections(const QByteArray &diff, const QList<QByteArray> &headers)
{
    QList<QByteArray> kept;
    bool inSection = false;
    bool inHunks = false;
    // Each "diff --git" line opens a section and is compared whole with the requested headers.
    // Within a kept section, the lines before its first "@@" are dropped, and every line from that
    // one on is kept.
    for (const QByteArray &line : diff.split('\n')) {
        if (line.startsWith("diff --git ")) {
            inSection = headers.contains(line);
            inHunks = false;
            continue;
        }
        if (!inSection)
            continue;
        if (!inHunks && line.startsWith("@@"))
            inHunks = true;
        if (inHunks)
            kept.append(line);
    }
    // Lines are joined by line feeds again, so the kept sections run on one after another.
    return kept.join('\n');
}

// Drops line feeds at the end only: a last context line of a blank line is " ", and
// trimming all white space would take its space and corrupt the hunk.
QByteArray withoutTrailingLineFeeds(QByteArray text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == '\n')
        --end;
    text.truncate(end);
    return text;
}

// Binary content, as git tells it (a NUL byte), has no text to show: a clone's attributes can
// make git print such a file's hunks all the same.
bool isBinary(const QByteArray &content)
{
    return content.contains('\0');
}

std::optional<QByteArray> batchBlob(const QByteArray &output)
{
    // The first line must read "<name> blob <size>"; a line of any other shape gives nothing.
    const qsizetype lineEnd = output.indexOf('\n');
    if (lineEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = output.left(lineEnd).split(' ');
    if (fields.size() != 3 || fields.at(1) != "blob")
        return std::nullopt;
    bool ok = false;
    const qsizetype size = fields.at(2).toLongLong(&ok);
    // The size counts the bytes after the first line feed. Output shorter than that is refused
    // rather than cut, and bytes past it are ignored.
    if (!ok || size < 0 || output.size() - lineEnd - 1 < size)
        return std::nullopt;
    return output.mid(lineEnd + 1, size);
}

// A name as git writes it in a patch header: in C quotes, with the prefix inside them, when
// it holds a control character, a double quote or a backslash.
QByteArray headerName(const QByteArray &prefix, const QByteArray &path)
{
    QByteArray bytes = prefix + path;
    bool needsQuotes = false;
    // The first pass only decides whether to quote, so a name that needs no quoting is returned as
    // it is.
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are no reason to quote, so non-ASCII names stay unquoted and
        // unescaped.
        if (u < 0x20 || u == 0x7f || c == '"' || c == '\\')
            needsQuotes = true;
    }
    if (!needsQuotes)
        return bytes;
    QByteArray quoted = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\a':
            quoted += "\\a";
            break;
        case '\b':
            quoted += "\\b";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\v':
            quoted += "\\v";
            break;
        case '\f':
            quoted += "\\f";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        default:
            // Other control bytes become three octal digits; e.g. 0x1b gives "\033".
            if (u < 0x20 || u == 0x7f) {
                quoted += '\\';
                quoted += char('0' + ((u >> 6) & 7));
                quoted += char('0' + ((u >> 3) & 7));
                quoted += char('0' + (u & 7));
            } else {
                quoted += c;
            }
        }
    }
    quoted += '"';
    return quoted;
}

} // namespace

bool isUtf8(const QByteArray &bytes)
{
    bool stray = false;
    splitUtf8(
        bytes, [](QByteArrayView) {}, [&stray](uchar) { stray = true; });
    return !stray;
}

QString gitText(const QByteArray &bytes)
{
    QString text;
    bool stray = false;
    // Runs are decoded one at a time and stray bytes are mapped through Windows-1252, so every
    // byte yields a character.
    splitUtf8(
        bytes, [&text](QByteArrayView run) { text += QString::fromUtf8(run); },
        [&text, &stray](uchar byte) {
            text += windows1252(byte);
            stray = true;
        });
    // With no stray byte, the whole array is decoded in one call and the piecewise text is
    // dropped.
    return stray ? text : QString::fromUtf8(bytes);
}

QString pathspec(const QByteArray &path)
{
    // A UTF-8 path is matched literally. Otherwise a glob is built in which each stray byte
    // matches any one character.
    if (isUtf8(path))
        return QStringLiteral(":(literal)") + QString::fromUtf8(path);
    QString pattern = QStringLiteral(":(glob)");
    splitUtf8(
        path,
        [&pattern](QByteArrayView run) {
            for (const QChar c : QString::fromUtf8(run)) {
                // Escaping keeps "*", "?", "[" and "\" in the name from acting as wildcards; e.g.
                // "a*b" becomes "a\*b".
                if (c == u'*' || c == u'?' || c == u'[' || c == u'\\')
                    pattern += u'\\';
                pattern += c;
            }
        },
        [&pattern](uchar) { pattern += u'?'; });
    return pattern;
}

QList<NameStatusEntry> parseNameStatus(const QByteArray &output)
{
    // Records are NUL-separated: a status field, then one path, or two paths (source, then
    // destination) for R and C.
    const QList<QByteArray> fields = output.split('\0');
    QList<NameStatusEntry> entries;
    qsizetype i = 0;
    const auto next = [&]() { return i < fields.size() ? fields.at(i++) : QByteArray(); };
    while (i < fields.size()) {
        const QByteArray status = next();
        // Blank fields, such as the one after a final NUL, are skipped rather than read as a
        // status.
        if (status.trimmed().isEmpty())
            continue;
        NameStatusEntry entry;
        entry.letter = QLatin1Char(status.at(0));
        if (entry.letter == QLatin1Char('R') || entry.letter == QLatin1Char('C'))
            entry.sourcePath = next();
        entry.path = next();
        entries.append(entry);
    }
    return entries;
}

QHash<QByteArray, CommitFile::LineCounts> parseNumstat(const QByteArray &output)
{
    const QList<QByteArray> fields = output.split('\0');
    QHash<QByteArray, CommitFile::LineCounts> counts;
    qsizetype i = 0;
    while (i < fields.size()) {
        const QByteArray &record = fields.at(i++);
        // A record reads "<added>\t<deleted>\t<path>"; a field with fewer than two tabs is
        // skipped.
        const qsizetype firstTab = record.indexOf('\t');
        const qsizetype secondTab = firstTab < 0 ? -1 : record.indexOf('\t', firstTab + 1);
        if (secondTab < 0)
            continue;
        const CommitFile::LineCounts lineCounts{countField(record.left(firstTab)),
                                                countField(record.mid(firstTab + 1, secondTab - firstTab - 1))};
        QByteArray path = record.mid(secondTab + 1);
        // An empty path marks a record whose paths follow as separate fields. The second of them,
        // the new path, becomes the key, the same path parseNameStatus gives a rename.
        if (path.isEmpty()) {
            i++; // the old path
            path = i < fields.size() ? fields.at(i++) : QByteArray();
        }
        if (path.isEmpty())
            continue; // cut short before its path
        // A later record for the same path replaces the earlier one.
        counts.insert(path, lineCounts);
    }
    return counts;
}

QString statusName(QChar letter)
{
    switch (letter.unicode()) {
    case 'A':
        return QStringLiteral("added");
    case 'D':
        return QStringLiteral("removed");
    case 'R':
        return QStringLiteral("renamed");
    default: // M, and C, T, U and whatever else git reports
        return QStringLiteral("modified");
    }
}

QList<CommitFile> stagedFiles(const QByteArray &nameStatus, const QByteArray &numstat)
{
    const QHash<QByteArray, CommitFile::LineCounts> counts = parseNumstat(numstat);
    QList<CommitFile> files;
    for (const NameStatusEntry &entry : parseNameStatus(nameStatus)) {
        // A path missing from the numstat output gets default-constructed counts.
        const CommitFile::LineCounts lineCounts = counts.value(entry.path);
        CommitFile file;
        // filename holds the decoded text; gitPath keeps the raw bytes git reported.
        file.filename = gitText(entry.path);
        file.gitPath = entry.path;
        file.status = statusName(entry.letter);
        file.additions = lineCounts.additions;
        file.deletions = lineCounts.deletions;
        file.changes = lineCounts.additions + lineCounts.deletions;
        files.append(file);
    }
    return files;
}

QByteArray sectionHeader(const QByteArray &from, const QByteArray &to)
{
    // hunksOfSections compares whole lines with this header, so quoting that differs from the diff
    // output leaves the section unfound.
    return QByteArrayLiteral("diff --git ") + headerName("a/", from) + ' ' + headerName("b/", to);
}

PatchRequest patchRequest(const QByteArray &filePath, const QList<NameStatusEntry> &staged)
{
    // The file's own path and header always come first. Each staged rename into the file puts its
    // source path at the front of the paths and its header at the end of the headers, so both
    // sections are found.
    PatchRequest request{{filePath}, {sectionHeader(filePath, filePath)}};
    for (const NameStatusEntry &entry : staged) {
        if (entry.letter == QLatin1Char('R') && entry.path == filePath) {
            request.paths.prepend(entry.sourcePath);
            request.headers.append(sectionHeader(entry.sourcePath, filePath));
        }
    }
    return request;
}

std::optional<QString> sectionHunks(const QByteArray &diff, const QList<QByteArray> &headers)
{
    const QByteArray hunks = withoutTrailingLineFeeds(hunksOfSections(diff, headers));
    // The trim only tests for white space; the returned hunks keep every character but the
    // trailing line feeds.
    if (hunks.trimmed().isEmpty() || isBinary(hunks))
        return std::nullopt;
    return gitText(hunks);
}

std::optional<QString> batchText(const QByteArray &output)
{
    const std::optional<QByteArray> blob = batchBlob(output);
    // An empty blob, like a binary one, gives no text.
    if (!blob || blob->isEmpty() || isBinary(*blob))
        return std::nullopt;
    return gitText(*blob);
}

WorkTreeAnswer parseWorkTree(const QByteArray &output)
{
    const QList<QByteArray> lines = output.split('\n');
    WorkTreeAnswer answer;
    // The first line tells whether the repository is bare, and the second, when present, is taken
    // untrimmed as the top directory; e.g. "false\n/repo\n" gives bare false and top "/repo".
    answer.bare = lines.value(0).trimmed() == "true";
    if (lines.size() >= 2)
        answer.top = QString::fromUtf8(lines.at(1));
    return answer;
}

// The key of a "-z" record ends at its line feed; a key without value has none.
ConfiguredPrograms parseConfiguredPrograms(const QByteArray &configuration)
{
    ConfiguredPrograms programs;
    for (const QByteArray &record : configuration.split('\0')) {
        const qsizetype keyEnd = record.indexOf('\n');
        const QByteArray key = keyEnd < 0 ? record : record.left(keyEnd);
        const qsizetype firstDot = key.indexOf('.');
        const qsizetype lastDot = key.lastIndexOf('.');
        // A key needs a section, a name and a final part, as in "filter.x.clean", which yields the
        // name "x"; a key with fewer than two dots is skipped.
        if (firstDot < 0 || lastDot <= firstDot)
            continue;
        const QByteArray section = key.left(firstDot);
        const QByteArray name = key.mid(firstDot + 1, lastDot - firstDot - 1);
        // Every section other than "filter" counts as a protocol, and each name is kept once, in
        // the order first seen.
        QList<QByteArray> &names = section == "filter" ? programs.filters : programs.protocols;
        if (!names.contains(name))
            names.append(name);
    }
    return programs;
}

} // namespace gitoutput
