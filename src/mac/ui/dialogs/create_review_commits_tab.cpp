/*
 * Shows the commit source choice, a filter field with a clear action, and a list of pull requests
 * or commits, with an optional footer row. render syncs the radios, filter and label, then
 * rebuildRows. rebuildRows recreates items only when the source, footer or filtered keys change,
 * and otherwise just restyles the chosen pull request or resets commit ticks. A click on a pull
 * request row selects it, and a tick change on a commit row calls setCommitTicked. Both find their
 * model object through the key stored under KeyRole.
 */
#include "mac/ui/dialogs/create_review_commits_tab.h"

#include "core/viewmodels/create_review_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/form_fields.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Each item's key: a pull request's number as text, or a commit's sha. Clicks and tick changes map
// items back to model objects through it.
constexpr int KeyRole = Qt::UserRole + 1;
using Source = CreateReviewViewModel::CommitSource;
using Footer = CreateReviewViewModel::ListFooter;

// Draws a 24-pixel filled circle with a white cross on a transparent 32-by-32 pixmap, coloured by
// the caller so it can follow the theme.
QIcon clearIcon(const QColor &color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(4, 4, 24, 24));
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(11.5, 11.5), QPointF(20.5, 20.5));
    painter.drawLine(QPointF(20.5, 11.5), QPointF(11.5, 20.5));
    return QIcon(pixmap);
}

} // namespace

CreateReviewCommitsTab::CreateReviewCommitsTab(CreateReviewViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(DialogParts::fieldLabel(QStringLiteral("Commit Source")));
    auto *sources = new QHBoxLayout;
    m_pullRequest = new QRadioButton(QStringLiteral("Pull Request"));
    m_commits = new QRadioButton(QStringLiteral("Commits"));
    auto *group = new QButtonGroup(this);
    group->addButton(m_pullRequest);
    group->addButton(m_commits);
    sources->addWidget(m_pullRequest);
    sources->addWidget(m_commits);
    sources->addStretch();
    column->addLayout(sources);

    m_filter = formFields::textField(QString());
    m_filter->setObjectName(QStringLiteral("filterField"));
    // The trailing clear action's visibility is set in render from the search text.
    m_clear = m_filter->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clear->setToolTip(QStringLiteral("Clear"));
    MacosTheme::follow(m_clear, [this](const MacosThemeData &theme) { m_clear->setIcon(clearIcon(theme.systemGray)); });
    column->addWidget(m_filter);

    m_listLabel = DialogParts::fieldLabel(QString());
    column->addWidget(m_listLabel);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("sourceList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumHeight(160);
    column->addWidget(m_list, 1);

    // clicked, unlike toggled, does not fire on render's setChecked calls.
    connect(m_pullRequest, &QRadioButton::clicked, m_viewModel, [this] { m_viewModel->setCommitSource(Source::pr); });
    connect(m_commits, &QRadioButton::clicked, m_viewModel, [this] { m_viewModel->setCommitSource(Source::commits); });
    connect(m_filter, &QLineEdit::textEdited, m_viewModel, &CreateReviewViewModel::setSearchText);
    connect(m_clear, &QAction::triggered, m_viewModel, &CreateReviewViewModel::clearSearch);
    connect(m_list, &QListWidget::itemClicked, this, &CreateReviewCommitsTab::onItemClicked);
    connect(m_list, &QListWidget::itemChanged, this, &CreateReviewCommitsTab::onItemChanged);
    // The chosen row's tint follows the appearance.
    MacosTheme::follow(this, [this](const MacosThemeData &) {
        m_shown.clear();
        render();
    });
}

// Empty for Footer::none, and rebuildRows then adds no footer row.
QString CreateReviewCommitsTab::footerText() const
{
    const bool pr = m_viewModel->commitSource() == Source::pr;
    switch (m_viewModel->listFooter()) {
    case Footer::searching:
        return pr ? QStringLiteral("Searching for more pull requests...")
                  : QStringLiteral("Searching for more commits...");
    case Footer::noMatch:
        return pr ? QStringLiteral("No matching pull requests found") : QStringLiteral("No matching commits found");
    case Footer::none:
        break;
    }
    return {};
}

void CreateReviewCommitsTab::render()
{
    const CreateReviewViewModel &vm = *m_viewModel;
    const bool pr = vm.commitSource() == Source::pr;
    m_pullRequest->setChecked(pr);
    m_commits->setChecked(!pr);
    m_filter->setPlaceholderText(pr ? QStringLiteral("Filter pull requests...") : QStringLiteral("Filter commits..."));
    // Writing only on a difference keeps the cursor in place while typing.
    if (m_filter->text() != vm.searchText())
        m_filter->setText(vm.searchText());
    m_clear->setVisible(!vm.searchText().isEmpty());
    m_listLabel->setText(pr ? QStringLiteral("Pull Request") : QStringLiteral("Commits"));
    rebuildRows();
}

void CreateReviewCommitsTab::rebuildRows()
{
    const CreateReviewViewModel &vm = *m_viewModel;
    const bool pr = vm.commitSource() == Source::pr;
    // The key list is the source, then the footer text, then the item keys. Example: pull requests
    // 12 and 7 while searching give {"pr", "Searching for more pull requests...", "12", "7"}. A
    // change to any of these triggers a full rebuild.
    QStringList keys{pr ? QStringLiteral("pr") : QStringLiteral("commits"), footerText()};
    if (pr) {
        for (const PullRequest &pullRequest : vm.filteredPullRequests())
            keys.append(QString::number(pullRequest.number));
    } else {
        for (const Commit &commit : vm.filteredCommits())
            keys.append(commit.sha);
    }
    // Blocking list signals stops the item creation and setCheckState below from reaching
    // onItemChanged.
    const QSignalBlocker quiet(m_list);
    if (keys != m_shown) {
        m_shown = keys;
        m_list->clear();
        m_footer = nullptr;
        if (pr) {
            for (const PullRequest &pullRequest : vm.filteredPullRequests()) {
                auto *item = new QListWidgetItem(QStringLiteral("#") + QString::number(pullRequest.number)
                                                     + QStringLiteral(": ") + pullRequest.title,
                                                 m_list);
                item->setData(KeyRole, QString::number(pullRequest.number));
                // Pull request rows are enabled but have no checkbox; a click selects one instead.
                item->setFlags(Qt::ItemIsEnabled);
            }
        } else {
            for (const Commit &commit : vm.filteredCommits()) {
                auto *item = new QListWidgetItem(commit.pickerLine(), m_list);
                item->setData(KeyRole, commit.sha);
                // Commit rows are user-checkable, and onItemChanged handles their tick changes.
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            }
        }
        const QString footer = footerText();
        if (!footer.isEmpty()) {
            const MacosThemeData &theme = MacosTheme::of(this);
            m_footer = new QListWidgetItem(m_list);
            // With no flags the footer row cannot be clicked or ticked.
            m_footer->setFlags(Qt::NoItemFlags);
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(8, 4, 8, 4);
            if (vm.listFooter() == Footer::searching)
                layout->addWidget(new ProgressCircle(6));
            layout->addWidget(
                DialogParts::label(footer, theme.typography.callout, &MacosThemeData::secondaryLabelColor));
            layout->addStretch();
            // Sizing the item from the row widget reserves enough height for the spinner and
            // label.
            m_footer->setSizeHint(row->sizeHint());
            m_list->setItemWidget(m_footer, row);
        }
    }
    // Ticks and the chosen row change without a rebuild.
    const MacosThemeData &theme = MacosTheme::of(this);
    // This pass runs on every render, so selection and ticks update without recreating items.
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        if (item == m_footer)
            continue;
        const QString key = item->data(KeyRole).toString();
        if (pr) {
            // Compared as text against the stored key, since the key is the number as a string.
            const bool chosen = vm.selectedPullRequest() && QString::number(vm.selectedPullRequest()->number) == key;
            QFont font = m_list->font();
            font.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
            item->setFont(font);
            item->setBackground(chosen ? QBrush(theme.listTileSelectedColor) : QBrush());
            item->setForeground(chosen ? QBrush(theme.primaryColor) : QBrush());
        } else {
            item->setCheckState(vm.isCommitTicked(key) ? Qt::Checked : Qt::Unchecked);
        }
    }
}

void CreateReviewCommitsTab::onItemClicked(QListWidgetItem *item)
{
    // Clicks only matter for pull request rows; the footer and commit rows are ignored.
    if (!item || item == m_footer || m_viewModel->commitSource() != Source::pr)
        return;
    const QString key = item->data(KeyRole).toString();
    // The search runs over all pull requests, not just the filtered ones, and stops at the first
    // number that matches the key.
    for (const PullRequest &pullRequest : m_viewModel->pullRequests()) {
        if (QString::number(pullRequest.number) == key) {
            m_viewModel->selectPullRequest(pullRequest);
            return;
        }
    }
}

void CreateReviewCommitsTab::onItemChanged(QListWidgetItem *item)
{
    // Tick changes only matter on commit rows.
    if (!item || item == m_footer || m_viewModel->commitSource() != Source::commits)
        return;
    const QString key = item->data(KeyRole).toString();
    // The first commit whose sha equals the key is ticked or unticked to match the item's state.
    for (const Commit &commit : m_viewModel->commits()) {
        if (commit.sha == key) {
            m_viewModel->setCommitTicked(commit, item->checkState() == Qt::Checked);
            return;
        }
    }
}
