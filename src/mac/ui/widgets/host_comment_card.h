#pragma once

#include "core/models/comment.h"

#include <QWidget>

class MarkdownView;
class QLabel;

// One comment of the Git host as the browsing panes show it: avatar, author and date, then
// (on the commits pane) the file location, the body and the reaction chips. The commits pane
// draws it as an outlined card with the body as Markdown; the pull-requests pane as a grey box
// with a plain, unselectable body and no location.
class HostCommentCard : public QWidget {
    Q_OBJECT
public:
    enum class Look { commit, pullRequest };

    HostCommentCard(const Comment &comment, Look look, QWidget *parent = nullptr);

    // "path", "path:line" or "path:position"; "" for a comment on no file.
    static QString locationText(const Comment &comment);
    // The emoji and count of each chip, in order, for the counts above 0.
    static QList<std::pair<QString, qint64>> reactionCounts(const Reactions &reactions);

    // The body: Markdown on the commits pane, plain text on the pull-requests pane.
    MarkdownView *markdownBody() const { return m_markdown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    MarkdownView *m_markdown = nullptr;
    QLabel *m_plain = nullptr;
};
