/*
 * Builds the Settings pane as a scrolling column of three boxes (repository, privacy, about) and
 * redraws all of it from SettingsViewModel in render whenever the model emits changed. The buttons
 * and the switch start coroutines through startDetached: editing opens the dialog through
 * m_editRepository and hands its answer to handleEditResult, which either reports a removal or
 * saves through applyRepoEdits and then runs the window's callbacks. The constructor parents the
 * view model to the pane, starts loading the version text, passes the repository context when a
 * URL is given, and renders once.
 */
#include "mac/ui/views/settings/settings_view.h"

#include "core/utils/detached_task.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/dialogs/edit_repository_dialog.h"
#include "mac/ui/views/settings/settings_box.h"
#include "mac/ui/widgets/macos_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const Logger &settingsViewLog()
{
    // Function-local static: the logger is made on first use and shared by every coroutine this
    // pane starts.
    static const Logger log("SettingsView");
    return log;
}

// Each name is the row's visible label, its key in m_values and the object name of its value
// label.
const QString kUrl = QStringLiteral("URL");
const QString kDisplayName = QStringLiteral("Display Name");
const QString kAccount = QStringLiteral("Account");
const QString kLocalPath = QStringLiteral("Local Path");
const QString kVersion = QStringLiteral("Version");

} // namespace

SettingsView::SettingsView(SettingsViewInputs inputs, SettingsViewModel *viewModel, QString rightsNotice,
                           EditRepository editRepository, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_viewModel(viewModel)
    , m_rightsNotice(std::move(rightsNotice))
    , m_editRepository(std::move(editRepository))
{
    // Parenting ties the view model's life to the pane.
    m_viewModel->setParent(this);
    // Only when no dialog runner is passed in; the default captures the view model rather than
    // this and gives the dialog the model's web hosts.
    if (!m_editRepository) {
        // The accounts are offered by the names the pane shows: on the configured web hosts.
        m_editRepository = [model = m_viewModel](QWidget *parent, QString accountName, QList<Account> accounts,
                                                 QString displayName, bool isPrivate, QString localPath) {
            return ::showEditRepositoryDialog(parent, std::move(accountName), std::move(accounts),
                                              std::move(displayName), isPrivate, std::move(localPath), pickFolder,
                                              model->webHosts());
        };
    }
    const MacosTypography &type = MacosTheme::of(this).typography;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    column->addWidget(DialogParts::label(QStringLiteral("Settings"), type.largeTitle, &MacosThemeData::labelColor));

    // Repository box.
    SettingsBox repository(QStringLiteral("Repository"));
    m_repositoryBox = repository.frame;
    m_edit = new QPushButton(QStringLiteral("Edit Repository..."));
    repository.header->addWidget(m_edit);
    m_close = new QPushButton(QStringLiteral("Close Repository"));
    repository.header->addWidget(m_close);
    // The button shows only when the window supplied onClose; the click handler checks it again
    // before calling.
    m_close->setVisible(bool(m_inputs.onClose));
    // The four repository rows are added in this order, each registered in m_values under its
    // name.
    for (const QString &row : {kUrl, kDisplayName, kAccount, kLocalPath})
        m_values.insert(row, repository.addInfoRow(row));
    m_error = DialogParts::label(QString(), type.callout, &MacosThemeData::systemRed);
    m_error->setObjectName(QStringLiteral("errorLine"));
    repository.body->addWidget(m_error);
    column->addWidget(m_repositoryBox);

    // Privacy box.
    SettingsBox privacy(QStringLiteral("Privacy"));
    auto *switchRow = new QHBoxLayout;
    m_switch = new MacosSwitch;
    auto *explanation = DialogParts::label(
        QStringLiteral(
            "Share usage data to help improve this product. No source code or repository data is collected."),
        type.callout, &MacosThemeData::secondaryLabelColor);
    explanation->setWordWrap(true);
    switchRow->addWidget(m_switch, 0, Qt::AlignTop);
    switchRow->addWidget(explanation, 1);
    privacy.body->addLayout(switchRow);
    column->addWidget(privacy.frame);

    // About box.
    SettingsBox about(QStringLiteral("About"));
    m_values.insert(kVersion, about.addInfoRow(kVersion));
    m_rights = DialogParts::label(QString(), type.callout, &MacosThemeData::secondaryLabelColor);
    m_rights->setObjectName(QStringLiteral("rightsLine"));
    about.body->addWidget(m_rights);
    column->addWidget(about.frame);
    column->addStretch();

    // The dialog coroutine is handed to startDetached with a name and the pane's logger rather
    // than awaited, so the click returns at once.
    connect(m_edit, &QPushButton::clicked, this, [this] {
        startDetached(showEditRepositoryDialog(), QStringLiteral("edit repository"), settingsViewLog());
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_inputs.onClose)
            m_inputs.onClose();
    });
    // Only the new state is sent to the model; render later sets the switch from
    // isDataCollectionEnabled, so a refused change shows the model's value.
    connect(m_switch, &MacosSwitch::clicked, this, [this](bool on) {
        startDetached(m_viewModel->setDataCollection(on), QStringLiteral("setDataCollection"), settingsViewLog());
    });
    connect(m_viewModel, &BaseViewModel::changed, this, &SettingsView::render);

    startDetached(m_viewModel->loadVersionInfo(), QStringLiteral("loadVersionInfo"), settingsViewLog());
    // Repository context is given only with a URL; missing account, name and path become empty
    // strings.
    if (m_inputs.repositoryUrl) {
        m_viewModel->setRepoContext(m_inputs.accountName.value_or(QString()), m_inputs.displayName.value_or(QString()),
                                    m_inputs.isPrivate, m_inputs.localPath.value_or(QString()), m_inputs.platform,
                                    *m_inputs.repositoryUrl, m_inputs.userRepository);
    }
    // First draw, so the pane shows its values before any changed signal arrives.
    render();
}

QLabel *SettingsView::valueLabel(const QString &row) const
{
    // An unknown row name gives nullptr, which setValue ignores.
    return m_values.value(row);
}

void SettingsView::setAccountName(const std::optional<QString> &accountName)
{
    // No account and an empty name count as the same; when it matches the model, nothing is
    // scheduled.
    const QString name = accountName.value_or(QString());
    if (name == m_viewModel->accountName())
        return;
    QPointer<SettingsViewModel> viewModel(m_viewModel);
    // A zero-delay timer runs the follow on the next event-loop turn; the timer's context cancels
    // it with the pane, and the QPointer skips it if the model is gone.
    QTimer::singleShot(0, this, [viewModel, name] {
        if (viewModel)
            viewModel->followAccountName(name);
    });
}

void SettingsView::render()
{
    const SettingsViewModel &vm = *m_viewModel;
    // The repository box shows only while the model has a user repository.
    m_repositoryBox->setVisible(vm.userRepository() != nullptr);
    SettingsBox::setValue(m_values.value(kUrl), vm.repositoryUrl() + QStringLiteral(".git"));
    SettingsBox::setValue(m_values.value(kDisplayName), vm.displayName());
    // An empty account name shows as "Anonymous", never as the dash.
    SettingsBox::setValue(m_values.value(kAccount),
                          vm.accountName().isEmpty() ? QStringLiteral("Anonymous") : vm.accountName());
    SettingsBox::setValue(m_values.value(kLocalPath), vm.localPath());
    SettingsBox::setValue(m_values.value(kVersion), vm.versionText());
    m_error->setText(vm.error());
    // The error line takes no space when there is no error.
    m_error->setVisible(!vm.error().isEmpty());
    m_switch->setChecked(vm.isDataCollectionEnabled());
    // The year comes from m_now, which setClock replaces; with notice N the line reads "© <year>
    // N", and an empty notice leaves just "© <year>".
    const QString year = QString::number(m_now().date().year());
    m_rights->setText(QStringLiteral("© ") + year
                      + (m_rightsNotice.isEmpty() ? QString() : QLatin1Char(' ') + m_rightsNotice));
}

QCoro::Task<> SettingsView::showEditRepositoryDialog()
{
    // Guards the await: the dialog runs an event loop in which the pane can be destroyed.
    QPointer<SettingsView> self(this);
    const SettingsViewModel &vm = *m_viewModel;
    // The dialog opens with the model's current values and the accounts it offers.
    auto result = co_await m_editRepository(this, vm.accountName(), vm.accounts(), vm.displayName(), vm.isPrivate(),
                                            vm.localPath());
    if (!self)
        co_return;
    co_await handleEditResult(std::move(result));
}

QCoro::Task<> SettingsView::handleEditResult(std::optional<EditRepositoryResult> result)
{
    // No result means the dialog was dismissed, so nothing changes.
    if (!result)
        co_return;
    // A removal skips saving entirely and only tells the window through onRemove.
    if (result->removed) {
        if (m_inputs.onRemove)
            m_inputs.onRemove();
        co_return;
    }
    // Callbacks are copied first: the pane may be gone once the save is done.
    const SettingsViewInputs inputs = m_inputs;
    QPointer<SettingsView> self(this);
    // A false answer means the save failed, so no callback runs.
    const bool saved =
        co_await m_viewModel->applyRepoEdits(result->accountName, result->displayName, result->localPath);
    if (!self || !saved)
        co_return;
    // The window hears of the changes only after a successful save, in this order: display name,
    // local path, account.
    if (inputs.onDisplayNameChanged)
        inputs.onDisplayNameChanged(result->displayName);
    if (inputs.onLocalPathChanged)
        inputs.onLocalPathChanged(result->localPath);
    if (inputs.onAccountChanged)
        inputs.onAccountChanged(result->accountName);
}
