#pragma once

#include "core/models/parse_agent.h"
#include "mac/ui/dialogs/titled_card_dialog.h"

#include <QList>
#include <optional>

class QCheckBox;
class QPushButton;

// Picks the agents that review a local clone's staged changes: one row per offered agent with
// a checkbox, "Start Review" while at least one is ticked, and "Cancel". The selection starts
// empty each time.
class ReviewStagedChangesDialog : public TitledCardDialog {
    Q_OBJECT
public:
    static constexpr int kMessageWidth = 400;

    explicit ReviewStagedChangesDialog(QList<ParseAgentPtr> agents, QWidget *parent = nullptr);

    // The ticked agents in list order, once "Start Review" was pressed.
    std::optional<QList<ParseAgentPtr>> result() const;

    void toggle(int index);
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void render();

    QList<ParseAgentPtr> m_agents;
    QList<bool> m_ticked;
    QList<QCheckBox *> m_boxes;
    QPushButton *m_start;
    QPushButton *m_cancel;
};

// The chosen agents, or none when the dialog was cancelled or closed otherwise.
QCoro::Task<std::optional<QList<ParseAgentPtr>>> showReviewStagedChangesDialog(QWidget *parent,
                                                                               QList<ParseAgentPtr> agents);
