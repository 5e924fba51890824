/*
 * Shows one checkbox per agent from the review view model, or a centred "No agents available"
 * label when there are none. render builds the rows once, when loading has finished, then on each
 * call syncs visibility and every tick from the view model. Ticking a box calls setAgentTicked for
 * that row's agent.
 */
#include "mac/ui/dialogs/create_review_agents_tab.h"

#include "core/viewmodels/create_review_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

CreateReviewAgentsTab::CreateReviewAgentsTab(CreateReviewViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_empty = DialogParts::label(QStringLiteral("No agents available"), MacosTheme::of(this).typography.body,
                                 &MacosThemeData::secondaryLabelColor);
    m_empty->setObjectName(QStringLiteral("noAgents"));
    m_empty->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_empty, 1);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    m_rowsLayout = new QVBoxLayout(inner);
    m_rowsLayout->setContentsMargins(12, 12, 12, 12);
    m_rowsLayout->setSpacing(6);
    // The trailing stretch keeps the rows packed at the top of the scroll area.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(inner);
    outer->addWidget(m_scroll, 1);
}

void CreateReviewAgentsTab::render()
{
    const CreateReviewViewModel &vm = *m_viewModel;
    // The rows are built a single time, on the first render after loading ends. Later renders only
    // update the existing boxes.
    if (!m_built && !vm.isLoading()) {
        m_built = true;
        for (const ParseAgentPtr &agent : vm.agents()) {
            // Null agent pointers get no row.
            if (!agent)
                continue;
            auto *box = new QCheckBox(DialogParts::buttonText(agent->name()));
            box->setFont(MacosTheme::of(this).typography.body);
            // Inserting at count() - 1 places each box before the trailing stretch, in the order
            // of agents().
            m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, box);
            connect(box, &QCheckBox::toggled, m_viewModel,
                    [this, agent](bool ticked) { m_viewModel->setAgentTicked(agent, ticked); });
            m_rows.append({agent, box});
        }
    }
    const bool empty = vm.agents().isEmpty();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    for (const Row &row : std::as_const(m_rows)) {
        // Blocking signals keeps the programmatic setChecked from calling setAgentTicked back.
        const QSignalBlocker quiet(row.box);
        row.box->setChecked(vm.isAgentTicked(row.agent));
    }
}
