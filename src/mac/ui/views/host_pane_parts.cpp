/*
 * Holds helpers the host browsing panes share to build their layouts and to feed their widgets
 * from a HostBrowsingViewModel. Layout helpers create widgets that the caller's layouts take over,
 * hand the widgets the caller needs back through reference parameters, and return the layout the
 * caller goes on filling. State helpers read the view model and set a widget's visible state in
 * one call.
 */
#include "mac/ui/views/host_pane_parts.h"

#include "core/utils/date_formatter.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/host_browsing_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/host_list_panel.h"
#include "mac/ui/widgets/macos_circle_avatar.h"
#include "mac/ui/widgets/segmented_control.h"
#include "mac/ui/widgets/separator_line.h"
#include "mac/ui/widgets/state_message.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <QPointer>
#include <QTimer>

// Reuses the shared copy of the selected file while it still compares equal, and resets it when
// nothing is selected.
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

// Picks one state by priority: loading, then sign-in, then an error, then empty. It returns true
// when a state message took the list and false when the caller should show rows. For example, not
// loading, signed in, no error and isEmpty false gives false.
bool showListState(HostListPanel *list, const HostBrowsingViewModel &viewModel, bool isLoading, bool isEmpty)
{
    // Refresh is disabled only while loading, including when the list shows rows.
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
    // An unchanged account schedules nothing.
    if (account == viewModel->account())
        return;
    QPointer<HostBrowsingViewModel> target(viewModel);
    // The update waits one event-loop turn; it is dropped if context is destroyed first, and
    // skipped if the view model was deleted meanwhile.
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
    // Hidden until showFilesNotice gives it text.
    notice->hide();
    column->addWidget(notice);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Stretch 1 lets the returned row take all the height under the notice.
    column->addLayout(row, 1);
    return row;
}

// nullopt clears and hides the label; any present string, even an empty one, shows it.
void showFilesNotice(QLabel *label, const std::optional<QString> &notice)
{
    label->setText(notice.value_or(QString()));
    label->setVisible(notice.has_value());
}

// Index 0 of the detail stack is the no-selection message and index 1 the details page. The
// returned column already starts with a separator line for the caller to add to.
QVBoxLayout *detailSide(QHBoxLayout *row, QStackedLayout *&detail, StateMessage *&noSelection, QWidget *&details,
                        DiffIconShape shape, const QString &noSelectionText)
{
    auto *side = new QWidget;
    detail = new QStackedLayout(side);
    noSelection = new StateMessage(shape, &MacosThemeData::secondaryLabelColor, noSelectionText, 64);
    detail->addWidget(noSelection);
    details = new QWidget;
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SeparatorLine);
    detail->addWidget(details);
    row->addWidget(side, 1);
    return column;
}

QLabel *detailTitle(QWidget *context, const QString &objectName)
{
    QLabel *title =
        DialogParts::label(QString(), MacosTheme::of(context).typography.title3, &MacosThemeData::labelColor);
    title->setObjectName(objectName);
    title->setWordWrap(true);
    // The weight is set on a copy of the label's font, so the title3 size chosen above is kept.
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

QHBoxLayout *centredTabs(SegmentedControl *tabs)
{
    auto *row = new QHBoxLayout;
    // Equal stretches on both sides keep the tabs centred in the row.
    row->setContentsMargins(16, 8, 16, 8);
    row->addStretch(1);
    row->addWidget(tabs);
    row->addStretch(1);
    return row;
}

HostListPanel::Row personRow(const QString &key, const QString &title, const std::optional<QDateTime> &date,
                             const std::optional<QString> &avatarUrl, const QColor &personColor)
{
    HostListPanel::Row row;
    row.key = key;
    row.title = title;
    // With no date the subtitle is empty.
    row.subtitle = date ? DateFormatter::formatDateTime(*date) : QString();
    // The leading widget is a factory: each call makes a new 16-pixel avatar with the person icon,
    // and sets an image only when a URL was given.
    row.leading = [url = avatarUrl, personColor] {
        auto *avatar = new MacosCircleAvatar(16);
        avatar->setIcon(DialogParts::personIcon(personColor));
        if (url)
            avatar->setImageUrl(*url);
        return avatar;
    };
    return row;
}
