#pragma once

#include "core/models/account.h"
#include "mac/ui/widgets/diff_panel.h"

#include <memory>
#include <optional>

class HostBrowsingViewModel;
class HostListPanel;
class QHBoxLayout;
class QLabel;
class QWidget;

// What the Commits and Pull Requests panes draw alike from their view models.

// The diff panel's data and callbacks from a browsing pane's view model, without comment
// submission. shownFile is the pane's copy of the selected file: kept while the selection
// stays the same, so the panel keeps its scroll position.
DiffPanel::Parameters hostDiffParameters(HostBrowsingViewModel *viewModel, std::shared_ptr<const CommitFile> &shownFile);

// The list's loading, sign-in, failed or empty state, the first that applies; false when none
// does and the rows are to be shown.
bool showListState(HostListPanel *list, const HostBrowsingViewModel &viewModel, bool isLoading, bool isEmpty);

// Hands the repository window's account to the view model after the current frame, when it
// differs from the view model's.
void deferAccountUpdate(QObject *context, HostBrowsingViewModel *viewModel, const std::optional<Account> &account);

// The layout of a pane's files page: the line that says why files are missing
// (filesNotice(), hidden while the list is whole; set into `notice`) over the row of
// the file list and the diff, which is given back.
QHBoxLayout *filesPageRow(QWidget *page, QLabel *&notice);
void showFilesNotice(QLabel *label, const std::optional<QString> &notice);
