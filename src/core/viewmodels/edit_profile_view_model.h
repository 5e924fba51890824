#pragma once

#include "core/viewmodels/base_view_model.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>
#include <optional>

class ParseService;

// The edit-profile dialog: the backend user's display name and avatar picture.
class EditProfileViewModel : public BaseViewModel {
    Q_OBJECT
public:
    static inline const QString kSaveFailed = QStringLiteral("Failed to save profile");
    static inline const QString kAvatarFileName = QStringLiteral("avatar.png");

    explicit EditProfileViewModel(ParseService &parse, QObject *parent = nullptr);

    void setImageBytes(QByteArray bytes);
    bool isSaving() const { return m_isSaving; }

    // True once the user is saved. A name of blanks does nothing. A picture that cannot be
    // read or uploaded, or a refused save, gives the error and leaves the user in memory
    // as it was, so the user can try again.
    QCoro::Task<bool> save(QString displayName);

private:
    ParseService &m_parse;
    std::optional<QByteArray> m_imageBytes;
    bool m_isSaving = false;
};
