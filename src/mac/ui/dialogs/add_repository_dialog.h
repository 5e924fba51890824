#pragma once

#include "core/models/add_repository_result.h"
#include "mac/services/file_pickers.h"
#include "mac/ui/dialogs/titled_card_dialog.h"

#include <QList>
#include <optional>

class AddRepositoryViewModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Registers a remote repository by its clone URL or a local clone by its folder.
class AddRepositoryDialog : public TitledCardDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 480;

    AddRepositoryDialog(QList<Account> accounts, FolderPicker folderPicker, QWidget *parent = nullptr,
                        PlatformWebHosts hosts = {});

    AddRepositoryViewModel *viewModel() const { return m_viewModel; }
    const std::optional<AddRepositoryResult> &result() const { return m_result; }

    QRadioButton *localButton() const { return m_local; }
    QLineEdit *urlField() const { return m_url; }
    QLineEdit *displayNameField() const { return m_displayName; }
    QComboBox *accountPopup() const { return m_account; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *addButton() const { return m_add; }
    // The status lines' texts; each shows and hides with its symbol.
    QLabel *originLine() const { return m_origin; }
    QLabel *validLine() const { return m_valid; }
    QLabel *errorLine() const { return m_error; }
    QLabel *anonymousNote() const { return m_anonymous; }

private:
    void render();
    void onAdd();
    QCoro::Task<> browse();

    QString m_githubHost;
    AddRepositoryViewModel *m_viewModel;
    FolderPicker m_folderPicker;
    std::optional<AddRepositoryResult> m_result;
    QRadioButton *m_remote;
    QRadioButton *m_local;
    QLabel *m_urlLabel;
    QLineEdit *m_url;
    QPushButton *m_browse;
    QLabel *m_origin;
    QLabel *m_valid;
    QLabel *m_error;
    QLineEdit *m_displayName;
    QComboBox *m_account;
    QLabel *m_anonymous;
    QPushButton *m_add;
};

// Shows the dialog modally over `context`; none when cancelled or closed by a click beside it.
QCoro::Task<std::optional<AddRepositoryResult>> showAddRepositoryDialog(QWidget *context, QList<Account> accounts,
                                                                        FolderPicker folderPicker = pickFolder,
                                                                        PlatformWebHosts hosts = {});
