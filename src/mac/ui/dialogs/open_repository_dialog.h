/*
 * Declares the open-repository dialog, which owns its view model and widgets and keeps the chosen
 * outcome in m_result until the caller reads it, and the coroutine that shows the dialog and
 * yields that outcome.
 */
#pragma once

#include "core/models/open_repository_result.h"
#include "core/models/platform.h"
#include "core/viewmodels/open_repository_view_model.h"
#include "mac/services/file_pickers.h"
#include "mac/ui/dialogs/titled_card_dialog.h"

#include <QDateTime>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// Picks a recent repository, one of the stored accounts' repositories at their hosts, or a
// new one through the add-repository dialog.
class OpenRepositoryDialog : public TitledCardDialog {
    Q_OBJECT
public:
    // The card's width and its height limit alike.
    static constexpr int kMaxSide = 500;
    using AddRepository = std::function<QCoro::Task<std::optional<AddRepositoryResult>>(QWidget *, QList<Account>)>;

    // render and the view model's start both run inside the constructor, so a clock set later
    // through setClock affects only later renders.
    OpenRepositoryDialog(QList<Account> accounts, OpenRepositoryViewModel::FetchRepositories fetchRepositories,
                         OpenRepositoryViewModel::RemoveRecent onRemoveRecent,
                         QList<RecentRepository> recentRepositories, AddRepository addRepository,
                         QWidget *parent = nullptr);

    OpenRepositoryViewModel *viewModel() const { return m_viewModel; }
    // Empty until a row or the add flow finishes the dialog; it stays empty after Cancel or a
    // click beside the card.
    const std::optional<OpenRepositoryResult> &result() const { return m_result; }
    QToolButton *addButton() const { return m_addButton; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The index runs over headings and loading spinners as well as repository rows.
    QWidget *rowAt(int index) const;
    QLabel *errorLine() const { return m_error; }
    // The clock of the relative dates.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

private:
    void render();
    void finishWith(OpenRepositoryResult result);
    QCoro::Task<> showAddRepositoryDialog();

    OpenRepositoryViewModel *m_viewModel;
    // When empty, the "+" button is shown but does nothing.
    AddRepository m_addRepository;
    std::optional<OpenRepositoryResult> m_result;
    // Local current time by default; read once at the start of each render.
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    QToolButton *m_addButton;
    QPushButton *m_cancel;
    QScrollArea *m_scroll;
    QWidget *m_rows;
    QVBoxLayout *m_rowLayout;
    QLabel *m_error;
};

QCoro::Task<std::optional<OpenRepositoryResult>>
showOpenRepositoryDialog(QWidget *context, QList<Account> accounts,
                         OpenRepositoryViewModel::FetchRepositories fetchRepositories,
                         OpenRepositoryViewModel::RemoveRecent onRemoveRecent,
                         QList<RecentRepository> recentRepositories, PlatformWebHosts hosts);
