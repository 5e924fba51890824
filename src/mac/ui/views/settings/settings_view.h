#pragma once

#include "core/models/edit_repository_result.h"
#include "core/models/parse_user_repository.h"
#include "core/models/platform.h"
#include "core/viewmodels/settings_view_model.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

class MacosSwitch;
class QFrame;
class QLabel;
class QPushButton;

// What the window knows of the open repository; all none without one.
struct SettingsViewInputs {
    ParseUserRepositoryPtr userRepository;
    std::optional<QString> repositoryUrl;
    std::optional<QString> displayName;
    std::optional<QString> localPath;
    std::optional<QString> accountName;
    std::optional<Platform> platform;
    bool isPrivate = false;
    std::function<void(QString)> onDisplayNameChanged;
    std::function<void(QString)> onLocalPathChanged;
    std::function<void(QString)> onAccountChanged;
    std::function<void()> onClose;
    std::function<void()> onRemove;
};

// The Settings pane: the open repository, the usage-data switch and the about box.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    using EditRepository = std::function<QCoro::Task<std::optional<EditRepositoryResult>>(
        QWidget *, QString accountName, QList<Account> accounts, QString displayName, bool isPrivate,
        QString localPath)>;

    SettingsView(SettingsViewInputs inputs, SettingsViewModel *viewModel, QString rightsNotice,
                 EditRepository editRepository = {}, QWidget *parent = nullptr);

    SettingsViewModel *viewModel() const { return m_viewModel; }
    // The account the window binds to the repository now; the pane follows after this frame.
    void setAccountName(const std::optional<QString> &accountName);
    void setClock(std::function<QDateTime()> now)
    {
        m_now = std::move(now);
        render();
    }

    QFrame *repositoryBox() const { return m_repositoryBox; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *closeButton() const { return m_close; }
    QLabel *valueLabel(const QString &row) const;
    QLabel *rightsLine() const { return m_rights; }
    QLabel *errorLine() const { return m_error; }

    // The edit dialog's answer, as "Edit Repository..." hands it on.
    QCoro::Task<> handleEditResult(std::optional<EditRepositoryResult> result);

private:
    void render();
    QCoro::Task<> showEditRepositoryDialog();

    SettingsViewInputs m_inputs;
    SettingsViewModel *m_viewModel;
    QString m_rightsNotice;
    EditRepository m_editRepository;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    QFrame *m_repositoryBox;
    QPushButton *m_edit;
    QPushButton *m_close;
    QLabel *m_error;
    MacosSwitch *m_switch;
    QLabel *m_rights;
    QHash<QString, QLabel *> m_values;
};
