/*
 * Gathers the diff panel's inputs from a browsing view model in one pass: values are read at call
 * time, while toggling and view-mode changes become callbacks bound to the view model pointer.
 */
#include "mac/ui/views/host_diff_parameters.h"

#include "core/utils/detached_task.h"
#include "core/viewmodels/host_browsing_view_model.h"

DiffPanel::Parameters hostDiffParameters(HostBrowsingViewModel *viewModel, std::shared_ptr<const CommitFile> &shownFile)
{
    static const Logger log("korvalen.browsing.view");
    const std::optional<CommitFile> &file = viewModel->selectedFile();
    // A new copy is made only when the selection no longer compares equal, so an unchanged file
    // keeps the same shared pointer the panel already holds.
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
        // Switching the mode is asynchronous; it runs detached and a failure is logged under the
        // browsing logger.
        startDetached(viewModel->setViewMode(mode), QStringLiteral("Failed to switch the view"), log);
    };
    parameters.canShowFullContext = viewModel->canShowFullContext();
    parameters.isLoadingFullContext = viewModel->isLoadingFullContext();
    parameters.fullContextLines = viewModel->fullContextLines();
    return parameters;
}
