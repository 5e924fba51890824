/*
 * Edits the user's display name and avatar picture through an EditProfileViewModel. Picking an
 * image and saving run as detached coroutines started from clicks, and each guards the dialog with
 * a QPointer across its await. render() is tied to the view model's changed signal and mirrors its
 * saving state and error onto the Save button, the spinner and the error line.
 * showEditProfileDialog opens the card, waits for it to close and maps acceptance to true and
 * anything else to none.
 */
#include "mac/ui/dialogs/edit_profile_dialog.h"

#include "core/utils/detached_task.h"
#include "core/viewmodels/edit_profile_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/macos_circle_avatar.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A function-local static, so one logger is made on first use and shared by every call.
const Logger &profileLog()
{
    static const Logger log("EditProfileDialog");
    return log;
}

// Takes clicks for the avatar above it.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject *parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}

protected:
    // A release of any mouse button on the watched widget counts as a click and is consumed;
    // presses and all other events pass on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_onClick();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

EditProfileDialog::EditProfileDialog(ParseService &parse, const std::optional<QString> &avatarUrl,
                                     const QString &displayName, ImagePicker imagePicker, QWidget *parent)
    : TitledCardDialog(QStringLiteral("Edit Profile"), kMaxWidth, parent)
    , m_viewModel(new EditProfileViewModel(parse, this))
    , m_imagePicker(std::move(imagePicker))
{
    const MacosTypography &type = MacosTheme::of(this).typography;
    QVBoxLayout *column = content();

    m_avatar = new MacosCircleAvatar(48);
    m_avatar->setIcon(DialogParts::personIcon(MacosTheme::of(this).systemGray));
    m_avatar->setCursor(Qt::PointingHandCursor);
    // Without a URL the grey person icon stays as the avatar.
    if (avatarUrl)
        m_avatar->setImageUrl(*avatarUrl);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);

    auto *change = new QPushButton(QStringLiteral("Change Avatar"));
    change->setFlat(true);
    change->setCursor(Qt::PointingHandCursor);
    QFont changeFont = type.body;
    change->setFont(changeFont);
    DialogParts::colourText(change, &MacosThemeData::systemBlue);
    column->addWidget(change, 0, Qt::AlignHCenter);

    column->addWidget(DialogParts::fieldLabel(QStringLiteral("Display Name")));
    m_displayName = new QLineEdit(displayName);
    m_displayName->setPlaceholderText(QStringLiteral("Enter display name"));
    column->addWidget(m_displayName);

    m_error = DialogParts::label(QString(), type.callout, &MacosThemeData::systemRed);
    m_error->setObjectName(QStringLiteral("errorLine"));
    column->addWidget(m_error);

    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    m_save = new QPushButton(QStringLiteral("Save"));
    m_save->setDefault(true);
    m_save->setMinimumWidth(64);
    // The spinner is a child of the Save button, outside any layout, and is placed over the button
    // in render().
    m_saving = new ProgressCircle(8, m_save);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // The filter is parented to the avatar, so it is destroyed along with it; clicking the avatar
    // and clicking "Change Avatar" start the same picker.
    m_avatar->installEventFilter(
        new ClickFilter(m_avatar, [this] { startDetached(pickImage(), QStringLiteral("pick image"), profileLog()); }));
    connect(change, &QPushButton::clicked, this,
            [this] { startDetached(pickImage(), QStringLiteral("pick image"), profileLog()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this,
            [this] { startDetached(save(), QStringLiteral("save"), profileLog()); });
    // Every change in the view model redraws the button, spinner and error line, and the call
    // below sets their first state.
    connect(m_viewModel, &BaseViewModel::changed, this, &EditProfileDialog::render);
    render();
}

void EditProfileDialog::render()
{
    const bool saving = m_viewModel->isSaving();
    m_save->setEnabled(!saving);
    // The text is cleared while saving so the spinner is the only thing shown on the button.
    m_save->setText(saving ? QString() : QStringLiteral("Save"));
    m_saving->setVisible(saving);
    // Centred by hand from the button's current size: for an 80 by 28 button and a 16 by 16
    // spinner the spinner goes to (32, 6).
    m_saving->move((m_save->width() - m_saving->width()) / 2, (m_save->height() - m_saving->height()) / 2);
    m_error->setText(m_viewModel->error());
    // An empty error string hides the line, so it takes no room.
    m_error->setVisible(!m_viewModel->error().isEmpty());
}

QCoro::Task<> EditProfileDialog::pickImage()
{
    // Without a picker the click does nothing.
    if (!m_imagePicker)
        co_return;
    QPointer<EditProfileDialog> self(this);
    std::optional<QByteArray> bytes = co_await m_imagePicker(this);
    // The dialog may be closed while the picker is open, and an empty result means no image was
    // chosen; either way nothing changes.
    if (!self || !bytes)
        co_return;
    // The preview shows the picked image at once, while the bytes are handed to the view model to
    // be used when saving.
    m_avatar->setImage(QImage::fromData(*bytes));
    m_viewModel->setImageBytes(std::move(*bytes));
}

QCoro::Task<> EditProfileDialog::save()
{
    QPointer<EditProfileDialog> self(this);
    // Saving state and errors reach the widgets through the view model and render(); the dialog
    // closes only when save succeeds and the dialog still exists.
    const bool saved = co_await m_viewModel->save(m_displayName->text());
    if (self && saved)
        accept();
}

QCoro::Task<std::optional<bool>> showEditProfileDialog(QWidget *context, ParseService &parse,
                                                       std::optional<QString> avatarUrl, QString displayName,
                                                       ImagePicker imagePicker)
{
    QPointer<EditProfileDialog> dialog =
        new EditProfileDialog(parse, avatarUrl, displayName, std::move(imagePicker), context);
    // The QPointer guards against the dialog being destroyed while the call waits.
    const bool accepted = co_await MacosCardDialog::openAndWait(dialog.data());
    if (dialog)
        dialog->deleteLater();
    if (!accepted)
        co_return std::nullopt;
    co_return true;
}
