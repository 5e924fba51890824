/*
 * Declares the repository edit dialog, its removal confirmation and the coroutine that opens it.
 * The folder picker and the removal check are passed in as callables, with pickFolder as the
 * default picker.
 */
#pragma once

#include "core/models/account.h"
#include "core/models/edit_repository_result.h"
#include "mac/services/file_pickers.h"
#include "mac/ui/dialogs/titled_card_dialog.h"

#include <QList>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Changes the display name, account and local folder of the user's record of a repository,
// or removes the repository from the user's list.
class EditRepositoryDialog : public TitledCardDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    // Asks before removing; true to remove.
    using ConfirmRemove = std::function<QCoro::Task<bool>(QWidget *parent)>;

    EditRepositoryDialog(const QString &accountName, const QList<Account> &accounts, const QString &displayName,
                         bool isPrivate, const QString &localPath, FolderPicker folderPicker,
                         ConfirmRemove confirmRemove, QWidget *parent = nullptr, const PlatformWebHosts &hosts = {});

    // Stays empty unless Save is pressed with a non-blank name or a removal is confirmed; for a
    // removal only the flag is meaningful.
    const std::optional<EditRepositoryResult> &result() const { return m_result; }
    QLineEdit *displayNameField() const { return m_displayName; }
    QComboBox *accountPopup() const { return m_account; }
    QLabel *localPathLabel() const { return m_path; }
    QPushButton *browseButton() const { return m_browse; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *saveButton() const { return m_save; }
    // The path chosen so far, which Browse updates before any save.
    const QString &localPath() const { return m_localPath; }

private:
    void save();
    void renderPath();
    QCoro::Task<> browse();
    QCoro::Task<> confirmRemove();

    FolderPicker m_folderPicker;
    ConfirmRemove m_confirmRemove;
    // Starts as the given name, even one the menu does not offer, and changes only when the user
    // picks an entry.
    QString m_selectedAccountName;
    QString m_localPath;
    std::optional<EditRepositoryResult> m_result;
    QLineEdit *m_displayName;
    QComboBox *m_account;
    QLabel *m_path;
    QPushButton *m_browse;
    QPushButton *m_remove;
    QPushButton *m_save;
};

// The "Remove Repository" card; true when "Remove" was pressed.
QCoro::Task<bool> confirmRemoveRepository(QWidget *parent);

QCoro::Task<std::optional<EditRepositoryResult>> showEditRepositoryDialog(QWidget *context, QString accountName,
                                                                          QList<Account> accounts, QString displayName,
                                                                          bool isPrivate, QString localPath,
                                                                          FolderPicker folderPicker = pickFolder,
                                                                          PlatformWebHosts hosts = {});
