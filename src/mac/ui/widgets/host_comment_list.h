#pragma once

#include "core/models/comment.h"
#include "mac/ui/widgets/host_comment_card.h"

#include <QList>
#include <QWidget>

#include <optional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// The comments tab of the browsing panes, in its first state that applies: a progress circle
// while loading, "Failed to load comments", "No comments", or a scrolling column of cards.
class HostCommentList : public QWidget {
    Q_OBJECT
public:
    explicit HostCommentList(HostCommentCard::Look look, QWidget *parent = nullptr);

    // The cards are made again only when the comments changed, so the scroll position stays.
    void setComments(const QList<Comment> &comments, bool loading, const std::optional<QString> &error);

    QWidget *currentState() const;
    QWidget *loadingState() const { return m_loading; }
    QWidget *emptyState() const { return m_empty; }
    QList<HostCommentCard *> cards() const;

private:
    HostCommentCard::Look m_look;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QWidget *m_error;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QList<Comment> m_shown;
};
