/*
 * Finds which comments sit on which line indexes of a diff or whole-file view. Each builder first
 * groups the file's comments by the number they are matched against. It returns an empty result
 * without walking the lines when no comment can match. Otherwise it probes each line's numbers
 * once, in line order. The constructor sorts the collected anchors by line, then by comment index,
 * so that per-line lookups can binary-search for a line's first anchor.
 */
#include "core/utils/diff_comment_anchors.h"

#include <QHash>

#include <algorithm>
#include <bitset>
#include <memory>

namespace {

// Comments by the number they are looked for under, behind a one-bit-per-bucket filter so that
// the pass over a million lines mostly skips the hash.
class CommentsByNumber {
public:
    // Several comments may share a number; they gather in one list in the order they were added,
    // and the number's bucket bit is set for find.
    void add(qint64 number, int comment)
    {
        m_byNumber[number].append(comment);
        m_filter->set(bucket(number));
    }

    bool isEmpty() const { return m_byNumber.isEmpty(); }

    const QList<int> *find(qint64 number) const
    {
        // A clear bit proves no comment has this number. A set bit may be a collision, for example
        // 5 and 65541 share bucket 5, so the hash still decides.
        if (!m_filter->test(bucket(number)))
            return nullptr;
        const auto it = m_byNumber.constFind(number);
        return it == m_byNumber.cend() ? nullptr : &*it;
    }

private:
    // 65536 bits, 8 KiB, held on the heap so the object itself stays small.
    static constexpr size_t kBuckets = size_t(1) << 16;
    // The low 16 bits of the number; negative numbers wrap through the unsigned cast, so -1 lands
    // in bucket 65535.
    static size_t bucket(qint64 number) { return size_t(quint64(number) & (kBuckets - 1)); }

    QHash<qint64, QList<int>> m_byNumber;
    std::unique_ptr<std::bitset<kBuckets>> m_filter = std::make_unique<std::bitset<kBuckets>>();
};

// A null list means nothing matched this number, so nothing is added.
void append(QList<DiffCommentAnchors::Anchor> &anchors, int line, const QList<int> *comments)
{
    if (!comments)
        return;
    for (int comment : *comments)
        anchors.append({line, comment});
}

} // namespace

DiffCommentAnchors::DiffCommentAnchors(QList<Anchor> anchors) : m_anchors(std::move(anchors))
{
    // Lines are visited in order; a line's comments come from up to two lists.
    std::stable_sort(m_anchors.begin(), m_anchors.end(), [](const Anchor &a, const Anchor &b) {
        // Ties on a line break by comment index, so a line that gathered comments from more than
        // one list still reads in comment order.
        return a.line != b.line ? a.line < b.line : a.comment < b.comment;
    });
}

bool DiffCommentAnchors::isOnFile(const Comment &comment, const QString &path)
{
    // A comment without a path belongs to no file.
    return comment.path && *comment.path == path;
}

int DiffCommentAnchors::countOnFile(const QList<Comment> &comments, const QString &path)
{
    return int(std::count_if(comments.cbegin(), comments.cend(),
                             [&path](const Comment &comment) { return isOnFile(comment, path); }));
}

DiffCommentAnchors DiffCommentAnchors::forDiff(const QList<Comment> &comments, const QString &path,
                                               const DiffLineList &lines)
{
    CommentsByNumber byPosition;
    CommentsByNumber byOldLine;
    CommentsByNumber byNewLine;
    for (int i = 0; i < comments.size(); ++i) {
        const Comment &comment = comments.at(i);
        if (!isOnFile(comment, path))
            continue;
        // Position wins: a comment with both a position and a line is matched only by position,
        // and position 4 is looked up as line position 5.
        if (comment.position)
            byPosition.add(*comment.position + 1, i);
        else if (comment.line)
            (comment.onOldSide ? byOldLine : byNewLine).add(*comment.line, i);
    }
    QList<Anchor> anchors;
    // No comment of this file can match, so the pass over the lines is skipped.
    if (byPosition.isEmpty() && byOldLine.isEmpty() && byNewLine.isEmpty())
        return DiffCommentAnchors(anchors);
    for (int i = 0; i < lines.size(); ++i) {
        const DiffLine &line = lines.at(i);
        // Every line is probed by its position; one line may also collect comments through its old
        // and its new number.
        append(anchors, i, byPosition.find(line.position()));
        // Only lines that have an old number are probed against old-side comments; the same holds
        // for new numbers below.
        if (auto old = line.oldLineNumber())
            append(anchors, i, byOldLine.find(*old));
        if (auto added = line.newLineNumber())
            append(anchors, i, byNewLine.find(*added));
    }
    return DiffCommentAnchors(std::move(anchors));
}

DiffCommentAnchors DiffCommentAnchors::forFullContext(const QList<Comment> &comments, const QString &path,
                                                      const QList<FullContextLine> &lines)
{
    CommentsByNumber byLine;
    for (int i = 0; i < comments.size(); ++i) {
        const Comment &comment = comments.at(i);
        // The whole-file view ignores position and side; only the comment's line number counts.
        if (isOnFile(comment, path) && comment.line)
            byLine.add(*comment.line, i);
    }
    QList<Anchor> anchors;
    if (byLine.isEmpty())
        return DiffCommentAnchors(anchors);
    for (int i = 0; i < lines.size(); ++i)
        append(anchors, i, byLine.find(lines.at(i).lineNumber));
    return DiffCommentAnchors(std::move(anchors));
}

QList<DiffCommentAnchors::Anchor>::const_iterator DiffCommentAnchors::firstOn(int line) const
{
    // Relies on m_anchors being sorted by line, as the constructor leaves it; yields the first
    // anchor at or after the line, or the end.
    return std::lower_bound(m_anchors.cbegin(), m_anchors.cend(), line,
                            [](const Anchor &anchor, int value) { return anchor.line < value; });
}

QList<int> DiffCommentAnchors::commentsOn(int line) const
{
    QList<int> found;
    // One line's anchors are contiguous after the sort, so the scan stops at the first anchor of
    // another line.
    for (auto it = firstOn(line); it != m_anchors.cend() && it->line == line; ++it)
        found.append(it->comment);
    return found;
}

bool DiffCommentAnchors::hasComments(int line) const
{
    const auto it = firstOn(line);
    // True only when the first anchor at or after the line lies on that very line.
    return it != m_anchors.cend() && it->line == line;
}
