#pragma once

#include "core/models/comment.h"
#include "core/models/diff_line_list.h"
#include "core/models/full_context_line.h"

#include <QList>
#include <QString>

// Which comments sit on which line of the diff panel, found once per change of the lines or
// the comments. Only comments whose path is the file's name take part.
//
// Diff view: a comment with a position p sits on the line whose position is p + 1, whatever
// its line says; else one with a line n sits on the lines whose old (comment on the old side)
// or new number is n. Whole-file view: on the line whose number is the comment's line.
class DiffCommentAnchors {
public:
    struct Anchor {
        int line = 0;    // index into the lines
        int comment = 0; // index into the comments
        bool operator==(const Anchor &) const = default;
    };

    DiffCommentAnchors() = default;

    static DiffCommentAnchors forDiff(const QList<Comment> &comments, const QString &path, const DiffLineList &lines);
    static DiffCommentAnchors forFullContext(const QList<Comment> &comments, const QString &path,
                                             const QList<FullContextLine> &lines);

    static bool isOnFile(const Comment &comment, const QString &path);
    // Comments of the file, whether or not they sit on a line.
    static int countOnFile(const QList<Comment> &comments, const QString &path);

    // By line, and on one line in the order of the comments.
    const QList<Anchor> &anchors() const { return m_anchors; }
    // The comments on a line, in the order of the comments.
    QList<int> commentsOn(int line) const;
    bool hasComments(int line) const;

private:
    explicit DiffCommentAnchors(QList<Anchor> anchors);
    QList<Anchor>::const_iterator firstOn(int line) const;

    QList<Anchor> m_anchors;
};
