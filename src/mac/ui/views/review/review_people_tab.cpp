/*
 * Shows the reviewers and the agent runs of a review as two titled groups of ParticipantCard on a
 * scroll page. When both lists are empty, an empty-state page shows instead. Each setContent
 * updates the headings, the Run Agents button and its error label. The cards themselves are
 * recreated only on the first call or when either list has changed. Clicks on Run Agents and
 * restart requests from agent cards are re-emitted as the tab's signals.
 */
#include "mac/ui/views/review/review_people_tab.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/views/review/review_card_frame.h"
#include "mac/ui/widgets/busy_button.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/empty_state_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Passed to the EmptyStatePage constructor.
constexpr int kStateIcon = 48;
constexpr int kStateGap = 8;

} // namespace

ReviewPeopleTab::ReviewPeopleTab(QWidget *parent) : QWidget(parent)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    // Two pages: the empty state, and the scroll area holding both groups.
    m_stack = new QStackedLayout(this);
    m_empty =
        new EmptyStatePage(DiffIconShape::twoPeople, kStateIcon, kStateGap, QStringLiteral("No reviewers or agents"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_listPage = scroll;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    m_peopleHeading = DialogParts::label(QStringLiteral("Reviewers"), theme.typography.headline,
                                         &MacosThemeData::secondaryLabelColor);
    column->addWidget(m_peopleHeading);
    m_peopleLayout = new QVBoxLayout;
    m_peopleLayout->setSpacing(8);
    column->addLayout(m_peopleLayout);

    m_agentsHeading = new QWidget;
    auto *headingRow = new QHBoxLayout(m_agentsHeading);
    // The 16-point top margin separates the Agents heading from the reviewer cards above it.
    headingRow->setContentsMargins(0, 16, 0, 0);
    headingRow->addWidget(
        DialogParts::label(QStringLiteral("Agents"), theme.typography.headline, &MacosThemeData::secondaryLabelColor),
        1);
    m_runAgents = new BusyButton(QStringLiteral("Run Agents"));
    m_runAgents->setObjectName(QStringLiteral("runAgentsButton"));
    headingRow->addWidget(m_runAgents);
    column->addWidget(m_agentsHeading);
    // Starts with no text; setContent decides both its text and whether it is visible.
    m_runError = DialogParts::label(QString(), theme.typography.callout, &MacosThemeData::systemRed);
    m_runError->setWordWrap(true);
    column->addWidget(m_runError);
    m_agentsLayout = new QVBoxLayout;
    m_agentsLayout->setSpacing(8);
    column->addLayout(m_agentsLayout);
    // The stretch after both groups keeps the cards at the top when the page is taller than its
    // content.
    column->addStretch();
    scroll->setWidget(content);

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_listPage);
    connect(m_runAgents, &QPushButton::clicked, this, &ReviewPeopleTab::runAgentsRequested);
    // Unlike the list panel, this first call does rebuild, because m_built is still false.
    setContent({});
}

QWidget *ReviewPeopleTab::currentPage() const
{
    return m_stack->currentWidget();
}

// Reviewer cards come first, then agent cards, each in layout order. Items that are not a
// ParticipantCard give null from qobject_cast and are left out.
QList<ParticipantCard *> ReviewPeopleTab::cards() const
{
    QList<ParticipantCard *> all;
    for (QVBoxLayout *layout : {m_peopleLayout, m_agentsLayout})
        for (int i = 0; i < layout->count(); ++i)
            if (auto *card = qobject_cast<ParticipantCard *>(layout->itemAt(i)->widget()))
                all.append(card);
    return all;
}

void ReviewPeopleTab::setContent(Content content)
{
    // m_built forces a rebuild on the first call even when Content equals the default. Changes to
    // runAgents or runError alone never recreate the cards.
    const bool changed = !m_built || content.people != m_content.people || content.agents != m_content.agents;
    m_content = std::move(content);
    m_built = true;
    const bool empty = m_content.people.isEmpty() && m_content.agents.isEmpty();
    m_stack->setCurrentWidget(empty ? static_cast<QWidget *>(m_empty) : m_listPage);
    m_peopleHeading->setVisible(!m_content.people.isEmpty());
    m_agentsHeading->setVisible(!m_content.agents.isEmpty());
    const RunAgents &run = m_content.runAgents;
    m_runAgents->setVisible(run.shown);
    m_runAgents->setBusy(run.running);
    // A running job disables the button even when run.enabled is true. The tooltip appears only
    // while run.enabled is false, so it can explain why the button cannot be used.
    m_runAgents->setEnabled(run.enabled && !run.running);
    m_runAgents->setToolTip(run.enabled ? QString() : run.tooltip);
    // Hidden when there are no agent cards, even if runError holds a message.
    m_runError->setVisible(m_content.runError.has_value() && !m_content.agents.isEmpty());
    m_runError->setText(m_content.runError.value_or(QString()));
    if (changed)
        rebuild();
}

void ReviewPeopleTab::rebuild()
{
    ReviewCardFrame::clearLayout(m_peopleLayout);
    ReviewCardFrame::clearLayout(m_agentsLayout);
    // Reviewer cards are not connected to anything; only agent cards forward restartRequested.
    for (const ParticipantCard::Content &person : std::as_const(m_content.people))
        m_peopleLayout->addWidget(new ParticipantCard(person));
    for (const ParticipantCard::Content &agent : std::as_const(m_content.agents)) {
        auto *card = new ParticipantCard(agent);
        connect(card, &ParticipantCard::restartRequested, this, &ReviewPeopleTab::restartRequested);
        m_agentsLayout->addWidget(card);
    }
}
