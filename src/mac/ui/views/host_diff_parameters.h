#pragma once

#include "mac/ui/widgets/diff_panel.h"

#include <memory>

class HostBrowsingViewModel;

// The diff panel's data and callbacks from a browsing pane's view model, without comment
// submission. shownFile is the pane's copy of the selected file: kept while the selection
// stays the same, so the panel keeps its scroll position.
DiffPanel::Parameters hostDiffParameters(HostBrowsingViewModel *viewModel, std::shared_ptr<const CommitFile> &shownFile);
