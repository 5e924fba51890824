#pragma once

#include "core/viewmodels/review_cards.h"

#include "mac/ui/views/review/review_card_frame.h"

class QToolButton;

// A participant of the reviewers tab on the rounded grey card: a person with their reviewer
// status and role, or an agent run with its model, status and, for the author or owner, a
// restart button.
class ParticipantCard : public ReviewCardFrame {
    Q_OBJECT
public:
    using Content = ParticipantCardContent;

    explicit ParticipantCard(Content content, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    QToolButton *restartButton() const { return m_restart; }

Q_SIGNALS:
    void restartRequested(const QString &id);

private:
    Content m_content;
    QToolButton *m_restart = nullptr;
};
