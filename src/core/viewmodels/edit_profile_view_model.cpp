/*
 * Saves the signed-in backend user's display name and, when picture bytes were set, an avatar that
 * is resized to PNG and uploaded first. The base view model supplies the error text, the listener
 * notification and the guard that tells whether the view model still exists after each await.
 * save() changes the user object in memory before saving it. When the upload or the save fails or
 * throws, it puts the old name and avatar back.
 */
#include "core/viewmodels/edit_profile_view_model.h"

#include "core/services/parse_service.h"
#include "core/utils/resize_image.h"

#include <QPointer>
#include <parse/parse_client.h>

EditProfileViewModel::EditProfileViewModel(ParseService &parse, QObject *parent) : BaseViewModel(parent), m_parse(parse)
{}

void EditProfileViewModel::setImageBytes(QByteArray bytes)
{
    m_imageBytes = std::move(bytes);
    notifyListeners();
}

QCoro::Task<bool> EditProfileViewModel::save(QString displayName)
{
    const QString name = displayName.trimmed();
    // m_isSaving turns away a second call while one save is still awaiting.
    if (name.isEmpty() || m_isSaving)
        co_return false;
    // Checked after each await, so no member is touched if the view model was destroyed meanwhile.
    const auto self = guard(this);
    m_isSaving = true;
    clearError();

    bool saved = false;
    KorvalenUserPtr user = m_parse.currentUser();
    parse::ParseClient *client = m_parse.client();
    if (user && client) {
        const QString previousName = user->displayName();
        // The name and avatar as they were, so a failed attempt can restore the user object.
        const std::optional<parse::ParseFile> previousAvatar = user->avatarFile();
        try {
            std::optional<parse::ParseFile> avatar;
            bool uploadFailed = false;
            if (m_imageBytes) {
                const QByteArray png = co_await resizeImage(*m_imageBytes);
                if (!self)
                    co_return false;
                const auto uploaded = co_await client->uploadFile(kAvatarFileName, png, QStringLiteral("image/png"));
                if (!self)
                    co_return false;
                // A failed upload skips the save, so neither the name nor the picture is sent.
                if (uploaded.ok())
                    avatar = uploaded.value();
                else
                    uploadFailed = true;
            }
            if (!uploadFailed) {
                user->setDisplayName(name);
                if (avatar)
                    user->setAvatarFile(*avatar);
                const auto result = co_await client->save(user);
                saved = result.ok();
            }
        } catch (...) {
            saved = false;
        }
        // Restores the user in memory whether the upload failed, the save was refused or anything
        // threw.
        if (!saved) {
            user->setDisplayName(previousName);
            if (previousAvatar)
                user->setAvatarFile(*previousAvatar);
            else
                user->unset(QStringLiteral("avatarFile"));
        }
    }
    // The user object is already restored by this point; only the view model's own state needs it
    // to still exist.
    if (!self)
        co_return saved;
    m_isSaving = false;
    if (!saved)
        setError(kSaveFailed);
    else
        notifyListeners();
    co_return saved;
}
