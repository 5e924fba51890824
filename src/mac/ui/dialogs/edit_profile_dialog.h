/*
 * Declares the profile dialog and the coroutine that opens it. Its accessors expose the view model
 * and the widgets, and the image picker is passed in as a callable that defaults to pickImageFile.
 */
#pragma once

#include "mac/services/file_pickers.h"
#include "mac/ui/dialogs/titled_card_dialog.h"

#include <optional>

class EditProfileViewModel;
class MacosCircleAvatar;
class ParseService;
class ProgressCircle;
class QLabel;
class QLineEdit;
class QPushButton;

// Changes the backend user's display name and avatar picture.
class EditProfileDialog : public TitledCardDialog {
    Q_OBJECT
public:
    // The width handed to TitledCardDialog for the card.
    static constexpr int kMaxWidth = 420;

    // The avatar URL and display name only fill the initial widgets; the changes are saved through
    // the view model built on parse.
    EditProfileDialog(ParseService &parse, const std::optional<QString> &avatarUrl, const QString &displayName,
                      ImagePicker imagePicker, QWidget *parent = nullptr);

    EditProfileViewModel *viewModel() const { return m_viewModel; }
    QLineEdit *displayNameField() const { return m_displayName; }
    MacosCircleAvatar *avatar() const { return m_avatar; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *errorLine() const { return m_error; }

    // Both coroutines are started as detached tasks from clicks, and each checks that the dialog
    // still exists after its await.
    QCoro::Task<> pickImage();
    QCoro::Task<> save();

private:
    void render();

    EditProfileViewModel *m_viewModel;
    // May be empty, and then picking an image does nothing.
    ImagePicker m_imagePicker;
    MacosCircleAvatar *m_avatar;
    QLineEdit *m_displayName;
    QLabel *m_error;
    QPushButton *m_save;
    ProgressCircle *m_saving;
};

// True after a successful save; none when cancelled or closed by a click beside it.
QCoro::Task<std::optional<bool>> showEditProfileDialog(QWidget *context, ParseService &parse,
                                                       std::optional<QString> avatarUrl, QString displayName,
                                                       ImagePicker imagePicker = pickImageFile);
