#include "mac/ui/views/host_pane_parts.h"

#include "core/utils/detached_task.h"
#include "core/viewmodels/host_browsing_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/host_list_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <QPointer>
#include <QTimer>

DiffPanel::Parameters hostDiffParameters(HostBrowsingViewModel *viewModel, std::shared_ptr<const CommitFile> &shownFile)
{
    static const Logger log("korvalen.browsing.view");
    const std::optional<CommitFile> &file = viewModel->selectedFile();
    if (!file)
        shownFile.reset();
    else if (!shownFile || !(*shownFile == *file))
        shownFile = std::make_shared<const CommitFile>(*file);

    DiffPanel::Parameters parameters;
    parameters.selectedFile = shownFile;
    parameters.diffLines = viewModel->diffLines();
    parameters.comments = viewModel->comments();
    parameters.showInlineComments = viewModel->showInlineComments();
    parameters.onToggleInlineComments = [viewModel] { viewModel->toggleInlineComments(); };
    parameters.viewMode = viewModel->viewMode();
    parameters.onViewModeChanged = [viewModel](DiffViewMode mode) {
        startDetached(viewModel->setViewMode(mode), QStringLiteral("Failed to switch the view"), log);
    };
    parameters.canShowFullContext = viewModel->canShowFullContext();
    parameters.isLoadingFullContext = viewModel->isLoadingFullContext();
    parameters.fullContextLines = viewModel->fullContextLines();
    return parameters;
}

bool showListState(HostListPanel *list, const HostBrowsingViewModel &viewModel, bool isLoading, bool isEmpty)
{
    list->setRefreshEnabled(!isLoading);
    if (isLoading)
        list->showLoading();
    else if (viewModel.needsAuthentication())
        list->showSignIn(viewModel.authMessage());
    else if (!viewModel.error().isEmpty())
        list->showFailed();
    else if (isEmpty)
        list->showEmpty();
    else
        return false;
    return true;
}

void deferAccountUpdate(QObject *context, HostBrowsingViewModel *viewModel, const std::optional<Account> &account)
{
    if (account == viewModel->account())
        return;
    QPointer<HostBrowsingViewModel> target(viewModel);
    QTimer::singleShot(0, context, [target, account] {
        if (target)
            target->updateAccount(account);
    });
}

QHBoxLayout *filesPageRow(QWidget *page, QLabel *&notice)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    notice = DialogParts::label(QString(), MacosTheme::of(page).typography.callout, &MacosThemeData::systemOrange);
    notice->setObjectName(QStringLiteral("filesNotice"));
    notice->setWordWrap(true);
    notice->setContentsMargins(12, 6, 12, 6);
    notice->hide();
    column->addWidget(notice);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    column->addLayout(row, 1);
    return row;
}

void showFilesNotice(QLabel *label, const std::optional<QString> &notice)
{
    label->setText(notice.value_or(QString()));
    label->setVisible(notice.has_value());
}
