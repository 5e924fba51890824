/*
 * Shows a checkable list of commits loaded by an AddCommitsViewModel and answers with the hashes
 * picked. The constructor builds a spinner, an empty-state label and the list, connects ticks and
 * buttons, renders once and then starts the load without awaiting it. Each changed signal from the
 * view model reruns render, which shows exactly one of the spinner, the label and the list,
 * creates the items the first time loading has finished, and copies tick state from the view model
 * onto every item. Add stores the view model's result and accepts only when it holds one.
 */
#include "mac/ui/dialogs/add_commits_dialog.h"

#include "core/utils/detached_task.h"
#include "core/viewmodels/add_commits_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_buttons.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each item keeps its commit's sha under this role; the tick handler and render use it to match
// items back to commits.
constexpr int ShaRole = Qt::UserRole + 1;

} // namespace

AddCommitsDialog::AddCommitsDialog(GitApiService &git, std::optional<Account> account, QSet<QString> existingHashes,
                                   Repository repository, QWidget *parent)
    : TitledCardDialog(QStringLiteral("Add Commits"), kMaxWidth, parent)
    , m_viewModel(
          new AddCommitsViewModel(git, std::move(account), std::move(repository), std::move(existingHashes), this))
{
    card()->setMaximumHeight(kMaxHeight);
    const MacosTypography &type = MacosTheme::of(this).typography;
    QVBoxLayout *column = content();

    m_progress = new ProgressCircle(8);
    column->addWidget(m_progress, 0, Qt::AlignCenter);
    m_empty = DialogParts::label(QString(), type.body, &MacosThemeData::secondaryLabelColor);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(80);
    column->addWidget(m_empty);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("commitList"));
    m_list->setFont(type.callout);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMinimumHeight(240);
    m_list->setUniformItemSizes(true);
    column->addWidget(m_list, 1);

    m_add = new QPushButton(QStringLiteral("Add"));
    m_add->setObjectName(QStringLiteral("addButton"));
    m_cancel = addDialogButtons(column, m_add);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // When result() is empty, Add does nothing; render also keeps the button disabled in that
    // case.
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_result = m_viewModel->result();
        if (m_result)
            accept();
    });
    // itemChanged also fires on programmatic check changes, but render blocks the list's signals,
    // so only user clicks reach this handler; each click scans every commit for the matching sha.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const QString sha = item->data(ShaRole).toString();
        for (const Commit &commit : m_viewModel->commits()) {
            if (commit.sha == sha)
                m_viewModel->setTicked(commit, item->checkState() == Qt::Checked);
        }
    });
    connect(m_viewModel, &BaseViewModel::changed, this, &AddCommitsDialog::render);
    render();
    static const Logger log("korvalen.add_commits_dialog");
    startDetached(m_viewModel->loadCommits(), QStringLiteral("Loading commits"), log);
}

void AddCommitsDialog::render()
{
    const AddCommitsViewModel &vm = *m_viewModel;
    const bool loading = vm.isLoading();
    // The empty state counts only once loading has finished; while loading, only the spinner is
    // visible.
    const bool empty = !loading && vm.commits().isEmpty();
    m_progress->setVisible(loading);
    m_empty->setVisible(empty);
    m_empty->setText(vm.emptyText());
    m_list->setVisible(!loading && !empty);
    // The list is filled once, when the commits have come.
    if (!loading && !m_filled) {
        m_filled = true;
        // setFlags on a new item emits itemChanged; blocking signals keeps the tick handler from
        // seeing the items as they are built.
        const QSignalBlocker quiet(m_list);
        for (const Commit &commit : vm.commits()) {
            auto *item = new QListWidgetItem(commit.pickerLine(), m_list);
            item->setData(ShaRole, commit.sha);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        }
    }
    // setCheckState emits itemChanged, which would call setTicked, emit changed and reenter
    // render; the blocker breaks that loop.
    const QSignalBlocker quiet(m_list);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        item->setCheckState(vm.isTicked(item->data(ShaRole).toString()) ? Qt::Checked : Qt::Unchecked);
    }
    // Add is enabled exactly when the view model has a result to give.
    m_add->setEnabled(vm.result().has_value());
    relayout();
}

QCoro::Task<std::optional<QStringList>> showAddCommitsDialog(QWidget *parent, GitApiService &git,
                                                             std::optional<Account> account,
                                                             QSet<QString> existingHashes, Repository repository)
{
    auto *dialog =
        new AddCommitsDialog(git, std::move(account), std::move(existingHashes), std::move(repository), parent);
    // showForResult awaits the modal run and gives the dialog's result, or none when it was closed
    // without Add.
    std::optional<QStringList> hashes = co_await TitledCardDialog::showForResult(dialog);
    co_return hashes;
}
