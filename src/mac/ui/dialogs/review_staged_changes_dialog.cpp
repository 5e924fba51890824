/*
 * Lets the user tick any set of agents to review the staged changes. The dialog keeps the agents
 * and one tick flag per agent in parallel lists; every click on a row or its box goes through
 * toggle, which flips the flag and calls render to copy all flags into the check boxes and enable
 * Start Review only while at least one is ticked. result collects the ticked agents in their given
 * order, and showReviewStagedChangesDialog shows the dialog and yields that list.
 */
#include "mac/ui/dialogs/review_staged_changes_dialog.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_buttons.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/diff_icon_view.h"
#include "mac/ui/widgets/macos_circle_avatar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSymbolSize = 40;

// A screen on a stand, for an agent's avatar.
QIcon computerIcon(const QColor &color)
{
    // On the 32-pixel canvas the screen spans x 5 to 27 and y 7 to 21, the stand runs down from
    // its bottom edge at x 16 to y 25, and the foot runs from x 11 to 21 just below.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2));
    painter.drawRoundedRect(QRectF(5, 7, 22, 14), 2, 2);
    painter.drawLine(QPointF(16, 21), QPointF(16, 25));
    painter.drawLine(QPointF(11, 25.5), QPointF(21, 25.5));
    return QIcon(pixmap);
}

// A row that toggles its agent wherever it is clicked.
class AgentRow : public QWidget {
public:
    explicit AgentRow(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acting on release, and only inside the row, means a press dragged off the row before
        // release does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

ReviewStagedChangesDialog::ReviewStagedChangesDialog(QList<ParseAgentPtr> agents, QWidget *parent)
    : TitledCardDialog(QStringLiteral("Review Staged Changes"), kMessageWidth + 48, parent)
    , m_agents(std::move(agents))
    , m_ticked(m_agents.size(), false)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    const MacosTypography &type = theme.typography;
    QVBoxLayout *column = content();
    // The symbol above the title.
    auto *symbol = new DiffIconView(DiffIconShape::documentSearch, kSymbolSize, &MacosThemeData::primaryColor);
    symbol->setObjectName(QStringLiteral("stagedReviewSymbol"));
    column->insertWidget(0, symbol);
    auto *prompt = DialogParts::label(QStringLiteral("Select agents to review your staged changes:"), type.body,
                                      &MacosThemeData::labelColor);
    prompt->setFixedWidth(kMessageWidth);
    column->addWidget(prompt);
    column->addSpacing(12);

    // With no agents only this note shows; m_ticked is empty, so Start Review stays disabled and
    // the dialog can only be cancelled.
    if (m_agents.isEmpty()) {
        auto *none =
            DialogParts::label(QStringLiteral("No agents available"), type.body, &MacosThemeData::secondaryLabelColor);
        none->setObjectName(QStringLiteral("noAgents"));
        column->addWidget(none);
    }
    for (int i = 0; i < m_agents.size(); ++i) {
        const ParseAgentPtr &agent = m_agents.at(i);
        // i is captured by value, so each row toggles its own agent.
        auto *row = new AgentRow([this, i] { toggle(i); });
        row->setObjectName(QStringLiteral("agentRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        auto *box = new QCheckBox;
        // The row decides: a click on the box toggles like one on the row.
        connect(box, &QCheckBox::clicked, this, [this, i] { toggle(i); });
        m_boxes.append(box);
        line->addWidget(box);
        auto *avatar = new MacosCircleAvatar(14);
        avatar->setIcon(computerIcon(theme.secondaryLabelColor));
        line->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        QFont semibold = type.body;
        semibold.setWeight(QFont::DemiBold);
        // An agent pointer that is null gets an empty name and model.
        texts->addWidget(DialogParts::label(agent ? agent->name() : QString(), semibold, &MacosThemeData::labelColor));
        texts->addWidget(
            DialogParts::label(agent ? agent->model() : QString(), type.callout, &MacosThemeData::secondaryLabelColor));
        line->addLayout(texts, 1);
        column->addWidget(row);
    }
    column->addSpacing(16);

    m_start = new QPushButton(QStringLiteral("Start Review"));
    m_start->setObjectName(QStringLiteral("startReviewButton"));
    // The returned button is kept as Cancel and wired to reject below.
    m_cancel = addDialogButtons(column, m_start);
    connect(m_start, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs once so the boxes start unticked and Start Review starts disabled.
    render();
}

void ReviewStagedChangesDialog::toggle(int index)
{
    // Indexes outside the list are ignored.
    if (index < 0 || index >= m_ticked.size())
        return;
    m_ticked[index] = !m_ticked[index];
    render();
}

void ReviewStagedChangesDialog::render()
{
    for (int i = 0; i < m_boxes.size(); ++i)
        m_boxes.at(i)->setChecked(m_ticked.at(i));
    // For flags false, true, false the button is enabled; unticking the middle one disables it
    // again.
    m_start->setEnabled(m_ticked.contains(true));
}

// Always holds a list, never no value: agents A, B and C with B and C ticked give B then C.
std::optional<QList<ParseAgentPtr>> ReviewStagedChangesDialog::result() const
{
    QList<ParseAgentPtr> chosen;
    for (int i = 0; i < m_agents.size(); ++i) {
        if (m_ticked.at(i))
            chosen.append(m_agents.at(i));
    }
    return chosen;
}

QCoro::Task<std::optional<QList<ParseAgentPtr>>> showReviewStagedChangesDialog(QWidget *parent,
                                                                               QList<ParseAgentPtr> agents)
{
    auto *dialog = new ReviewStagedChangesDialog(std::move(agents), parent);
    // The dialog is made on the heap with parent as its parent; the optional answer of
    // showForResult is passed on unchanged.
    std::optional<QList<ParseAgentPtr>> chosen = co_await TitledCardDialog::showForResult(dialog);
    co_return chosen;
}
