/*
 * Builds a centred empty-state column: stretch, symbol, title, an optional subtitle, then stretch.
 * The labels take font and colour from MacosTheme::follow, so they change along with the theme.
 */
#include "mac/ui/widgets/empty_state_page.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kSubtitleGap = 8;

// The font is a member pointer into the theme's typography and is read each time the theme is
// applied, so the label follows font changes as well as colour.
QLabel *secondaryLabel(const QString &text, QFont MacosTypography::*font)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    MacosTheme::follow(label, [label, font](const MacosThemeData &theme) {
        label->setFont(theme.typography.*font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.secondaryLabelColor);
        label->setPalette(palette);
    });
    return label;
}

} // namespace

EmptyStatePage::EmptyStatePage(DiffIconShape shape, int iconSize, int titleGap, const QString &title,
                               const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(secondaryLabel(title, &MacosTypography::body))
{
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new DiffIconView(shape, iconSize, &MacosThemeData::secondaryLabelColor), 0, Qt::AlignHCenter);
    column->addSpacing(titleGap);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    // Without a subtitle no gap is added and m_subtitle stays null.
    if (!subtitle.isEmpty()) {
        m_subtitle = secondaryLabel(subtitle, &MacosTypography::callout);
        column->addSpacing(kSubtitleGap);
        column->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}
