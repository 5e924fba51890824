/*
 * Shows comments on one of four pages of a QStackedLayout: loading, error, empty, or a scroll area
 * of HostCommentCard widgets in the look given at construction. setComments picks the page. For
 * the list page, it rebuilds the cards only when the comments differ from m_shown or no cards
 * exist.
 */
#include "mac/ui/widgets/host_comment_list.h"

#include "mac/ui/widgets/state_message.h"

#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

HostCommentList::HostCommentList(HostCommentCard::Look look, QWidget *parent) : QWidget(parent), m_look(look)
{
    m_stack = new QStackedLayout(this);
    m_loading = StateMessage::progress();
    m_error = new StateMessage(DiffIconShape::exclamationCircle, &MacosThemeData::systemRed,
                               QStringLiteral("Failed to load comments"));
    m_empty = new StateMessage(DiffIconShape::chatBubbles, &MacosThemeData::secondaryLabelColor,
                               QStringLiteral("No comments"));
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    m_column = new QVBoxLayout(page);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(8);
    // The stretch stays last; cards are inserted before it so they stack from the top.
    m_column->addStretch(1);
    m_scroll->setWidget(page);
    m_scroll->viewport()->setAutoFillBackground(false);
    for (QWidget *state : {m_loading, m_error, m_empty, static_cast<QWidget *>(m_scroll)})
        m_stack->addWidget(state);
}

QWidget *HostCommentList::currentState() const
{
    return m_stack->currentWidget();
}

QList<HostCommentCard *> HostCommentList::cards() const
{
    // Only direct children of the scroll page are returned, and those are the cards placed in its
    // column.
    return m_scroll->widget()->findChildren<HostCommentCard *>(QString(), Qt::FindDirectChildrenOnly);
}

void HostCommentList::setComments(const QList<Comment> &comments, bool loading, const std::optional<QString> &error)
{
    // The checks run in priority order: loading first, then an error, then an empty list.
    if (loading) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (error) {
        m_stack->setCurrentWidget(m_error);
        return;
    }
    if (comments.isEmpty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // An empty cards() forces a build even when m_shown already equals the comments.
    if (comments != m_shown || cards().isEmpty()) {
        m_shown = comments;
        for (HostCommentCard *card : cards())
            delete card;
        // Inserting at index i keeps the comments in their given order, ahead of the stretch.
        for (int i = 0; i < comments.size(); ++i)
            m_column->insertWidget(i, new HostCommentCard(comments.at(i), m_look));
    }
    m_stack->setCurrentWidget(m_scroll);
}
