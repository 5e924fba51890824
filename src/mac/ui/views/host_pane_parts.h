#pragma once

#include "core/models/account.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/diff_panel.h"
#include "mac/ui/widgets/host_list_panel.h"

#include <memory>
#include <optional>

class HostBrowsingViewModel;
class HostListPanel;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class QWidget;
class SegmentedControl;
class StateMessage;

// What the Commits and Pull Requests panes draw alike from their view models.

// The diff panel's data and callbacks from a browsing pane's view model, without comment
// submission. shownFile is the pane's copy of the selected file: kept while the selection
// stays the same, so the panel keeps its scroll position.
DiffPanel::Parameters hostDiffParameters(HostBrowsingViewModel *viewModel,
                                         std::shared_ptr<const CommitFile> &shownFile);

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

// The detail side of a pane, added to `row`: `noSelection` while nothing is selected, or
// `details`, whose column (under a separator line) is given back.
QVBoxLayout *detailSide(QHBoxLayout *row, QStackedLayout *&detail, StateMessage *&noSelection, QWidget *&details,
                        DiffIconShape shape, const QString &noSelectionText);
// The selection's title over the details: wrapped, semibold.
QLabel *detailTitle(QWidget *context, const QString &objectName);
// The row that centres the detail tabs.
QHBoxLayout *centredTabs(SegmentedControl *tabs);
// A list row of one person's item: their avatar (a person icon until it loads), the title and
// the date under it. Selection and tap are the caller's.
HostListPanel::Row personRow(const QString &key, const QString &title, const std::optional<QDateTime> &date,
                             const std::optional<QString> &avatarUrl, const QColor &personColor);
