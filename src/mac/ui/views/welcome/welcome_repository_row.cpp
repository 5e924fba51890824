/*
 * Builds one picker row as an icon followed by a text column, and passes the tap callback on to
 * TappableRow, which makes the whole row respond to taps. The icon is redrawn on each theme
 * change, and the private flag chooses the padlock or the folder.
 */
#include "mac/ui/views/welcome/welcome_repository_row.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

WelcomeRepositoryRow::WelcomeRepositoryRow(const Repository &repository, const QString &updated,
                                           std::function<void()> onTap, QWidget *parent)
    : TappableRow(std::move(onTap), parent)
{
    const MacosTypography &type = MacosTheme::of(this).typography;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto *icon = new QLabel;
    const bool isPrivate = repository.isPrivate;
    // The lambda captures a copy of the flag, not the Repository reference, so it never needs the
    // caller's object when it runs later.
    MacosTheme::follow(icon, [icon, isPrivate](const MacosThemeData &theme) {
        const QIcon drawn = isPrivate ? symbolIcons::padlock(theme.secondaryLabelColor)
                                      : symbolIcons::folder(theme.secondaryLabelColor);
        icon->setPixmap(drawn.pixmap(QSize(16, 16)));
    });
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont nameFont = type.body;
    nameFont.setWeight(QFont::Medium);
    auto *name = DialogParts::label(repository.fullName, nameFont, &MacosThemeData::systemBlue);
    // Plain text stops a name that contains markup characters from being read as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("repositoryName"));
    texts->addWidget(name);
    // An empty string means the update time is unknown, and then no second label is added.
    if (!updated.isEmpty()) {
        auto *when = DialogParts::label(updated, type.subheadline, &MacosThemeData::secondaryLabelColor);
        when->setObjectName(QStringLiteral("repositoryUpdated"));
        texts->addWidget(when);
    }
    row->addLayout(texts, 1);
}
