/*
 * Collects a new repository as either a remote clone URL or a local folder, with a display name
 * and an account. User edits go one way into the view model through textEdited, toggled and
 * activated signals. Each change the view model reports calls render, which writes the whole state
 * back into the widgets. Add copies the view model's result and closes the dialog only when there
 * is one. showAddRepositoryDialog builds the dialog and awaits that result from showForResult.
 */
#include "mac/ui/dialogs/add_repository_dialog.h"

#include "core/models/platform.h"
#include "core/utils/detached_task.h"
#include "core/viewmodels/add_repository_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/diff_icon_view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using DialogParts::fieldLabel;

namespace {

// Size handed to each DiffIconView in the status lines.
constexpr int kStatusSymbol = 14;

// A status line under the field: a symbol in the line's colour, then its text, which wraps.
// The line shows and hides as a whole.
QWidget *statusLine(DiffIconShape shape, QColor MacosThemeData::*color, QLabel *text)
{
    // render shows and hides this wrapper through the label's parentWidget(), so the label must
    // stay a direct child of it.
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // AlignTop keeps the symbol beside the first line when the text wraps onto several lines.
    row->addWidget(new DiffIconView(shape, kStatusSymbol, color), 0, Qt::AlignTop);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return line;
}

// setText moves the cursor to the end. render runs after every keystroke and usually hands back
// the text just typed, so the equality check leaves the cursor where the user put it.
void setTextKeepingCursor(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

AddRepositoryDialog::AddRepositoryDialog(QList<Account> accounts, FolderPicker folderPicker, QWidget *parent,
                                         PlatformWebHosts hosts)
    : TitledCardDialog(QStringLiteral("Add Repository"), kMaxWidth, parent)
    , m_githubHost(hosts.github)
    , m_viewModel(new AddRepositoryViewModel(std::move(accounts), std::move(hosts), this))
    , m_folderPicker(std::move(folderPicker))
{
    const MacosTypography &type = MacosTheme::of(this).typography;
    QVBoxLayout *column = content();

    column->addWidget(fieldLabel(QStringLiteral("Repository Type")));
    auto *modes = new QHBoxLayout;
    m_remote = new QRadioButton(QStringLiteral("Remote"));
    m_local = new QRadioButton(QStringLiteral("Local"));
    // Only m_local's toggled signal is connected below, so choosing Remote reaches the view model
    // as setLocal(false).
    m_remote->setChecked(true);
    // The group makes the two radio buttons exclusive.
    auto *group = new QButtonGroup(this);
    group->addButton(m_remote);
    group->addButton(m_local);
    modes->addWidget(m_remote);
    modes->addWidget(m_local);
    modes->addStretch();
    column->addLayout(modes);

    m_urlLabel = fieldLabel(QStringLiteral("URL"));
    column->addWidget(m_urlLabel);
    auto *urlRow = new QHBoxLayout;
    m_url = new QLineEdit;
    m_url->setObjectName(QStringLiteral("urlField"));
    m_browse = new QPushButton(QStringLiteral("Browse..."));
    urlRow->addWidget(m_url, 1);
    urlRow->addWidget(m_browse);
    column->addLayout(urlRow);

    QFont small = type.callout;
    m_origin = DialogParts::label(QString(), small, &MacosThemeData::primaryColor);
    m_valid = DialogParts::label(QString(), small, &MacosThemeData::systemGreen);
    m_error = DialogParts::label(QString(), small, &MacosThemeData::systemRed);
    column->addWidget(statusLine(DiffIconShape::branch, &MacosThemeData::primaryColor, m_origin));
    column->addWidget(statusLine(DiffIconShape::checkmark, &MacosThemeData::systemGreen, m_valid));
    column->addWidget(statusLine(DiffIconShape::exclamationCircle, &MacosThemeData::systemRed, m_error));

    column->addWidget(fieldLabel(QStringLiteral("Display Name")));
    m_displayName = new QLineEdit;
    m_displayName->setObjectName(QStringLiteral("displayNameField"));
    m_displayName->setPlaceholderText(QStringLiteral("Repository name"));
    column->addWidget(m_displayName);

    column->addWidget(fieldLabel(QStringLiteral("Account")));
    m_account = new QComboBox;
    // The two fixed entries carry the view model's sentinel values as data. Each account entry's
    // data is its name, which chooseAccount receives and render finds again with findData.
    m_account->addItem(QStringLiteral("Select an account"), AddRepositoryViewModel::kPlaceholderValue);
    m_account->addItem(QStringLiteral("Anonymous (public repos only)"), AddRepositoryViewModel::kAnonymousValue);
    for (const Account &account : m_viewModel->accounts())
        m_account->addItem(m_viewModel->accountNameOf(account), m_viewModel->accountNameOf(account));
    column->addWidget(m_account);

    m_anonymous =
        DialogParts::label(QStringLiteral("Anonymous access is rate-limited and only works with public repositories."),
                           small, &MacosThemeData::primaryColor);
    m_anonymous->setWordWrap(true);
    column->addWidget(m_anonymous);

    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    m_add = new QPushButton(QStringLiteral("Add"));
    m_add->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_add);
    column->addLayout(buttons);

    connect(m_local, &QRadioButton::toggled, this, [this](bool local) { m_viewModel->setLocal(local); });
    // textEdited fires only for user edits, not for render's own setText calls, so writing the
    // field back does not loop into the view model.
    connect(m_url, &QLineEdit::textEdited, m_viewModel, &AddRepositoryViewModel::onUrlChanged);
    connect(m_displayName, &QLineEdit::textEdited, m_viewModel, &AddRepositoryViewModel::onDisplayNameManuallyChanged);
    // activated fires only on a user choice, not on render's setCurrentIndex.
    connect(m_account, &QComboBox::activated, this,
            [this](int index) { m_viewModel->chooseAccount(m_account->itemData(index).toString()); });
    // The browse coroutine runs detached. The logger is a function-local static, created on the
    // first click.
    connect(m_browse, &QPushButton::clicked, this, [this] {
        static const Logger log("AddRepositoryDialog");
        startDetached(browse(), QStringLiteral("browse"), log);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &AddRepositoryDialog::onAdd);
    // Every view-model change re-renders the whole dialog. The direct call below sets the starting
    // state before any change arrives.
    connect(m_viewModel, &BaseViewModel::changed, this, &AddRepositoryDialog::render);
    render();
}

void AddRepositoryDialog::render()
{
    const AddRepositoryViewModel &vm = *m_viewModel;
    const bool local = vm.isLocal();
    m_urlLabel->setText(local ? QStringLiteral("Path") : QStringLiteral("URL"));
    m_url->setPlaceholderText(local ? QStringLiteral("/path/to/repository")
                                    : QStringLiteral("https://%1/owner/repo.git").arg(m_githubHost));
    // The folder picker only applies to a local path.
    m_browse->setVisible(local);
    setTextKeepingCursor(m_url, vm.pathOrUrl());
    setTextKeepingCursor(m_displayName, vm.displayName());

    const bool known = vm.remoteUrl().has_value();
    // In local mode a known remote URL appears as the origin line. In remote mode a known URL
    // shows the green valid line instead. Example: local with remoteUrl set shows origin and hides
    // valid.
    m_origin->parentWidget()->setVisible(local && known);
    m_origin->setText(vm.remoteUrl().value_or(QString()));
    m_valid->parentWidget()->setVisible(!local && known);
    m_valid->setText(QStringLiteral("Valid repository URL"));
    m_error->parentWidget()->setVisible(vm.errorText().has_value());
    m_error->setText(vm.errorText().value_or(QString()));

    // findData gives -1 when no entry carries that value, and the combo then keeps its current
    // entry.
    const int index = m_account->findData(vm.accountValue());
    if (index >= 0)
        m_account->setCurrentIndex(index);
    m_anonymous->setVisible(vm.anonymousChosen());
    m_add->setEnabled(vm.isValid());
    // Activating the card's layout at once resizes it for status lines that just appeared or
    // vanished.
    if (QLayout *layout = card()->layout())
        layout->activate();
}

void AddRepositoryDialog::onAdd()
{
    // An empty result leaves the dialog open, so Add does nothing until the view model can build
    // one.
    m_result = m_viewModel->result();
    if (m_result)
        accept();
}

QCoro::Task<> AddRepositoryDialog::browse()
{
    // The chosen folder goes through onUrlChanged just like typed text, so the following render
    // writes it into the field.
    co_await pickFolderFor(this, m_folderPicker, [this](const QString &folder) { m_viewModel->onUrlChanged(folder); });
}

QCoro::Task<std::optional<AddRepositoryResult>>
showAddRepositoryDialog(QWidget *context, QList<Account> accounts, FolderPicker folderPicker, PlatformWebHosts hosts)
{
    // The dialog is parented to context, and showForResult yields its result, or none.
    auto *dialog = new AddRepositoryDialog(std::move(accounts), std::move(folderPicker), context, std::move(hosts));
    auto result = co_await TitledCardDialog::showForResult(dialog);
    co_return result;
}
