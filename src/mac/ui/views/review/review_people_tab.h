/*
 * Declares the Reviewers & Agents tab. Its Content value holds the reviewer and agent card lists,
 * the Run Agents state and an optional run error. The class also exposes accessors for its widgets
 * and two signals. Content compares by value, and setContent uses that to rebuild cards only when
 * a list differs.
 */
#pragma once

#include "mac/ui/views/review/participant_card.h"

#include <QWidget>
#include <optional>

class BusyButton;
class EmptyStatePage;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

// The participants of the selected review and its agent runs, with "Run Agents" for the
// author or owner while runs are waiting.
class ReviewPeopleTab : public QWidget {
    Q_OBJECT
public:
    using RunAgents = RunAgentsState;
    struct Content {
        QList<ParticipantCard::Content> people;
        QList<ParticipantCard::Content> agents;
        RunAgents runAgents;
        // Shown under the Agents heading only while there is at least one agent card.
        std::optional<QString> runError;
        friend bool operator==(const Content &, const Content &) = default;
    };

    explicit ReviewPeopleTab(QWidget *parent = nullptr);

    void setContent(Content content);
    const Content &content() const { return m_content; }

    BusyButton *runAgentsButton() const { return m_runAgents; }
    QLabel *runErrorLabel() const { return m_runError; }
    EmptyStatePage *emptyPage() const { return m_empty; }
    QWidget *currentPage() const;
    QList<ParticipantCard *> cards() const;

Q_SIGNALS:
    void runAgentsRequested();
    void restartRequested(const QString &reviewAgentId);

private:
    void rebuild();

    Content m_content;
    // Lets the first setContent rebuild even though the incoming Content may equal the default.
    bool m_built = false;
    QStackedLayout *m_stack;
    EmptyStatePage *m_empty;
    QWidget *m_listPage;
    QLabel *m_peopleHeading;
    QVBoxLayout *m_peopleLayout;
    QWidget *m_agentsHeading;
    BusyButton *m_runAgents;
    QLabel *m_runError;
    QVBoxLayout *m_agentsLayout;
};
