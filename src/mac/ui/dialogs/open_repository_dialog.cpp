/*
 * Builds the open-repository card: a header with the title and a "+" button, a scrolling list of
 * rows, an error line and Cancel, all fed by an OpenRepositoryViewModel the dialog creates and
 * parents to itself. Every change signal of the view model runs render, which rebuilds the rows
 * from the view model's items and threads the Tab order from "+" through the rows to Cancel.
 * Picking a row, or finishing the nested add-repository dialog, stores an OpenRepositoryResult and
 * accepts. showOpenRepositoryDialog wraps the whole flow as a coroutine for callers.
 */
#include "mac/ui/dialogs/open_repository_dialog.h"

#include "core/utils/detached_task.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/add_repository_dialog.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/dialogs/open_repository_row.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Created on first use and shared by every instance; the detached tasks for adding a repository
// and removing a recent one are handed this logger.
const Logger &dialogLog()
{
    static const Logger log("OpenRepositoryDialog");
    return log;
}

} // namespace

OpenRepositoryDialog::OpenRepositoryDialog(QList<Account> accounts,
                                           OpenRepositoryViewModel::FetchRepositories fetchRepositories,
                                           OpenRepositoryViewModel::RemoveRecent onRemoveRecent,
                                           QList<RecentRepository> recentRepositories, AddRepository addRepository,
                                           QWidget *parent)
    : TitledCardDialog(QStringLiteral("Open Repository"), kMaxSide, parent)
    , m_viewModel(new OpenRepositoryViewModel(std::move(recentRepositories), std::move(accounts),
                                              std::move(fetchRepositories), std::move(onRemoveRecent), this))
    , m_addRepository(std::move(addRepository))
{
    // Together with the 500-pixel minimum width below, the card keeps one width whatever its
    // contents, while rows beyond a height of 500 scroll.
    card()->setMaximumHeight(kMaxSide);
    card()->setMinimumWidth(kMaxSide);
    QVBoxLayout *column = content();
    // The "+" sits at the right of the title.
    column->removeWidget(titleLabel());
    // The title label is moved into this row with stretch 1, and the row goes back in at index 0,
    // so the title keeps its place at the top of the column.
    auto *header = new QHBoxLayout;
    header->addWidget(titleLabel(), 1);
    m_addButton = new QToolButton;
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setToolTip(QStringLiteral("Add Repository"));
    m_addButton->setMinimumSize(28, 28);
    header->addWidget(m_addButton);
    column->insertLayout(0, header);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the list a usable height even when the view model holds only a heading or a spinner.
    m_scroll->setMinimumHeight(280);
    // Tab goes to the rows themselves; the list has no focus of its own to show.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_rows = new QWidget;
    // Neither the rows widget nor the viewport fills its background, so the card colour painted by
    // the dialog shows behind the rows.
    m_rows->setAutoFillBackground(false);
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(2);
    m_scroll->setWidget(m_rows);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // Empty for now; render sets its text and hides it while the view model reports no error.
    m_error = DialogParts::label(QString(), MacosTheme::of(this).typography.callout, &MacosThemeData::systemRed);
    m_error->setObjectName(QStringLiteral("errorLine"));
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_addButton, &QToolButton::clicked, this,
            [this] { startDetached(showAddRepositoryDialog(), QStringLiteral("add repository"), dialogLog()); });
    // Connected, and run once, before start, so the initial items show at once and any change
    // emitted during start is drawn as well.
    connect(m_viewModel, &BaseViewModel::changed, this, &OpenRepositoryDialog::render);
    render();
    m_viewModel->start();
}

// Indexes count headings and spinners too; the trailing stretch and any index past the end have no
// widget and give nullptr.
QWidget *OpenRepositoryDialog::rowAt(int index) const
{
    QLayoutItem *item = m_rowLayout->itemAt(index);
    return item ? item->widget() : nullptr;
}

void OpenRepositoryDialog::render()
{
    // Rows are few; they are made again from the view model's list on every change. The row
    // that has the keyboard focus hands it to the row in its place.
    std::optional<int> focusedRow;
    // Focus is remembered by position only, so after the list shifts it goes to whichever row now
    // sits at that index.
    for (int index = 0; index < m_rowLayout->count(); ++index) {
        QWidget *row = m_rowLayout->itemAt(index)->widget();
        if (row && row->hasFocus())
            focusedRow = index;
    }
    // Taking from index 0 until empty also removes the stretch added by the last render.
    // deleteLater keeps each old row alive until control returns to the event loop, so a row whose
    // own callback led here is not destroyed under it; hide takes it off screen meanwhile.
    while (QLayoutItem *item = m_rowLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const MacosTypography &type = MacosTheme::of(this).typography;
    // Read once per pass, so every relative date in one render is measured from the same moment.
    const QDateTime now = m_now();
    const int count = m_viewModel->totalItemCount();
    QWidget *previous = m_addButton;
    for (int index = 0; index < count; ++index) {
        const OpenRepositoryViewModel::Item item = m_viewModel->itemAt(index);
        QWidget *row = nullptr;
        switch (item.type) {
        case OpenRepositoryViewModel::ItemType::recentHeader:
        case OpenRepositoryViewModel::ItemType::platformHeader: {
            auto *heading = DialogParts::label(item.header, type.headline, &MacosThemeData::secondaryLabelColor);
            // A heading gets 10 pixels of space above it, except at index 0, where it sits
            // directly under the header.
            heading->setContentsMargins(4, index == 0 ? 0 : 10, 0, 2);
            row = heading;
            break;
        }
        case OpenRepositoryViewModel::ItemType::recentItem: {
            // Copied by value into the lambdas, so the callbacks stay valid after this item goes
            // out of scope.
            const RecentRepository recent = *item.recent;
            row = new OpenRepositoryRow(
                recent.platform, recent.displayName, OpenRepositoryViewModel::formatDate(recent.lastOpenedAt, now),
                [this, recent] {
                    // Only the first member of the result is set for a recent repository; the add
                    // flow sets the second and a platform row the third and fourth.
                    finishWith(OpenRepositoryResult{recent, {}, {}, {}});
                },
                [this, recent] {
                    // The row does not remove itself; the list changes only when the view model
                    // next reports a change.
                    startDetached(m_viewModel->removeRecent(recent), QStringLiteral("remove recent"), dialogLog());
                });
            break;
        }
        case OpenRepositoryViewModel::ItemType::platformItem: {
            const Repository repository = *item.repository;
            const std::optional<Account> account = item.account;
            // No remove callback is passed, so platform rows show no hover background and no trash
            // button.
            row = new OpenRepositoryRow(repository.platform, repository.name, repository.owner(),
                                        [this, repository, account] {
                                            finishWith(OpenRepositoryResult{{}, {}, repository, account});
                                        });
            break;
        }
        case OpenRepositoryViewModel::ItemType::platformLoading: {
            auto *holder = new QWidget;
            auto *centre = new QHBoxLayout(holder);
            centre->setContentsMargins(0, 6, 0, 6);
            centre->addStretch();
            centre->addWidget(new ProgressCircle(8));
            centre->addStretch();
            row = holder;
            break;
        }
        }
        m_rowLayout->addWidget(row);
        // Headings and the loading holder take no Tab focus, so they stay out of the chain and
        // never receive the restored focus; if index 3 had focus and is now a heading, no row gets
        // it.
        if (row->focusPolicy() & Qt::TabFocus) {
            // Tab goes from "+" down the rows to Cancel.
            QWidget::setTabOrder(previous, row);
            previous = row;
            if (focusedRow == index)
                row->setFocus(Qt::OtherFocusReason);
        }
    }
    // Closes the chain at Cancel even with no rows, where Tab goes straight from "+" to Cancel.
    QWidget::setTabOrder(previous, m_cancel);
    // Keeps the rows packed at the top when they do not fill the scroll area.
    m_rowLayout->addStretch();
    m_error->setText(m_viewModel->error());
    m_error->setVisible(!m_viewModel->error().isEmpty());
}

void OpenRepositoryDialog::finishWith(OpenRepositoryResult result)
{
    // Stored before accept so the result is already in place when the dialog reports it has
    // finished.
    m_result = std::move(result);
    accept();
}

QCoro::Task<> OpenRepositoryDialog::showAddRepositoryDialog()
{
    // Without an add callback the "+" button does nothing.
    if (!m_addRepository)
        co_return;
    QPointer<OpenRepositoryDialog> self(this);
    const std::optional<AddRepositoryResult> added = co_await m_addRepository(this, m_viewModel->accounts());
    // The add dialog may outlive this one, or this one may have been closed (Cancel, a click
    // beside the card) while it was open; in either case the added repository is dropped instead
    // of accepting a closed dialog.
    if (!self || !added || !isVisible())
        co_return;
    finishWith(OpenRepositoryResult{{}, *added, {}, {}});
}

QCoro::Task<std::optional<OpenRepositoryResult>>
showOpenRepositoryDialog(QWidget *context, QList<Account> accounts,
                         OpenRepositoryViewModel::FetchRepositories fetchRepositories,
                         OpenRepositoryViewModel::RemoveRecent onRemoveRecent,
                         QList<RecentRepository> recentRepositories, PlatformWebHosts hosts)
{
    // The add-repository dialog names the accounts on the configured web hosts, as every
    // other place does.
    auto *dialog = new OpenRepositoryDialog(
        std::move(accounts), std::move(fetchRepositories), std::move(onRemoveRecent), std::move(recentRepositories),
        [hosts = std::move(hosts)](QWidget *parent, QList<Account> offered) {
            // offered is the view model's account list at the moment "+" was clicked; the folder
            // picker and the captured hosts are the same for every call.
            return showAddRepositoryDialog(parent, std::move(offered), pickFolder, hosts);
        },
        context);
    // The dialog is made on the heap with context as its parent and handed to showForResult, whose
    // optional answer is passed on unchanged.
    auto result = co_await TitledCardDialog::showForResult(dialog);
    co_return result;
}
