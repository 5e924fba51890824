/*
 * Declares the Agents tab, whose rows pair each agent with its checkbox and whose built flag keeps
 * the rows from being made twice.
 */
#pragma once

#include "core/models/parse_agent.h"

#include <QList>
#include <QWidget>

class CreateReviewViewModel;
class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The Agents tab of the create-review dialog: one tick per enabled agent.
class CreateReviewAgentsTab : public QWidget {
    Q_OBJECT
public:
    explicit CreateReviewAgentsTab(CreateReviewViewModel *viewModel, QWidget *parent = nullptr);

    void render();

    QLabel *emptyLabel() const { return m_empty; }
    // One row per non-null agent. The agent is what setAgentTicked receives when the box toggles.
    struct Row {
        ParseAgentPtr agent;
        QCheckBox *box = nullptr;
    };
    const QList<Row> &rows() const { return m_rows; }

private:
    CreateReviewViewModel *m_viewModel;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rowsLayout;
    QList<Row> m_rows;
    // Set once the rows have been built after loading. After that render never adds or removes
    // rows.
    bool m_built = false;
};
