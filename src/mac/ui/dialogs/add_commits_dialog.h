#pragma once

#include "core/models/account.h"
#include "core/models/repository.h"
#include "mac/ui/dialogs/titled_card_dialog.h"

#include <QSet>
#include <QStringList>
#include <optional>

class AddCommitsViewModel;
class GitApiService;
class ProgressCircle;
class QLabel;
class QListWidget;
class QPushButton;

// Offers the repository's most recent commits that the review does not hold yet; answers
// with the hashes ticked, in the order of ticking.
class AddCommitsDialog : public TitledCardDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 500;
    static constexpr int kMaxHeight = 500;

    // The service must outlive the dialog. The load starts at once.
    AddCommitsDialog(GitApiService &git, std::optional<Account> account, QSet<QString> existingHashes,
                     Repository repository, QWidget *parent = nullptr);

    AddCommitsViewModel *viewModel() const { return m_viewModel; }
    const std::optional<QStringList> &result() const { return m_result; }

    ProgressCircle *progress() const { return m_progress; }
    QLabel *emptyLabel() const { return m_empty; }
    QListWidget *list() const { return m_list; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void render();

    AddCommitsViewModel *m_viewModel;
    std::optional<QStringList> m_result;
    ProgressCircle *m_progress;
    QLabel *m_empty;
    QListWidget *m_list;
    QPushButton *m_add;
    QPushButton *m_cancel;
    bool m_filled = false;
};

// Opens the dialog modally over `parent`; none when it was closed without "Add".
QCoro::Task<std::optional<QStringList>> showAddCommitsDialog(QWidget *parent, GitApiService &git,
                                                             std::optional<Account> account,
                                                             QSet<QString> existingHashes, Repository repository);
