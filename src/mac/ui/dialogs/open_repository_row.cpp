/*
 * Builds one row of the open-repository list: the platform mark, a column with title and subtitle
 * that takes the spare width, and, only when a remove callback is given, a trash button that hover
 * shows and hides. Tapping is handled by the TappableRow base with onTap; the trash button calls
 * onRemove.
 */
#include "mac/ui/dialogs/open_repository_row.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/macos_circle_avatar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

QWidget *OpenRepositoryRow::platformMark(Platform platform)
{
    auto *mark = new MacosCircleAvatar(12);
    // A value outside these three cases leaves the avatar with neither colour nor initials.
    switch (platform) {
    case Platform::github:
        mark->setColor(QColor(0x24, 0x29, 0x2F));
        mark->setInitials(QStringLiteral("GH"));
        break;
    case Platform::gitlab:
        mark->setColor(QColor(0xFC, 0x6D, 0x26));
        mark->setInitials(QStringLiteral("GL"));
        break;
    case Platform::bitbucket:
        mark->setColor(QColor(0x00, 0x52, 0xCC));
        mark->setInitials(QStringLiteral("BB"));
        break;
    }
    QPalette palette = mark->palette();
    // Set on the mark's own palette, so the white text colour does not spread to the row.
    palette.setColor(QPalette::WindowText, Qt::white);
    mark->setPalette(palette);
    return mark;
}

OpenRepositoryRow::OpenRepositoryRow(Platform platform, const QString &title, const QString &subtitle,
                                     std::function<void()> onTap, std::function<void()> onRemove, QWidget *parent)
    : TappableRow(std::move(onTap), parent)
{
    // Reached with Tab, so the dialog can be used from the keyboard.
    setFocusPolicy(Qt::TabFocus);
    const MacosTypography &type = MacosTheme::of(this).typography;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    row->addWidget(platformMark(platform));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    QFont titleFont = type.body;
    // The title is the body font at medium weight; the subtitle below uses the smaller subheadline
    // font in the secondary colour.
    titleFont.setWeight(QFont::Medium);
    auto *titleLabel = DialogParts::label(title, titleFont, &MacosThemeData::labelColor);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    auto *subtitleLabel = DialogParts::label(subtitle, type.subheadline, &MacosThemeData::secondaryLabelColor);
    subtitleLabel->setObjectName(QStringLiteral("rowSubtitle"));
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    // Stretch 1 gives the texts all spare width and pushes the trash button to the right edge.
    row->addLayout(texts, 1);
    // Without onRemove m_remove stays null, so showsHover is false and hoverChanged does nothing.
    if (onRemove) {
        m_remove = DialogParts::trashButton(QStringLiteral("Remove from recent"));
        // Hidden until the pointer enters the row and hoverChanged receives true.
        m_remove->setVisible(false);
        connect(m_remove, &QToolButton::clicked, this, std::move(onRemove));
        row->addWidget(m_remove);
    }
}

void OpenRepositoryRow::hoverChanged(bool hovered)
{
    // Null for rows made without a remove callback.
    if (m_remove)
        m_remove->setVisible(hovered);
}
