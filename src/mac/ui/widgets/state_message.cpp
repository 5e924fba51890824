/*
 * Builds a column that centres its contents vertically with stretches: a symbol, an 8-px gap, then
 * a wrapped, centred label in the secondary label colour. progress builds the same centred column
 * around a progress circle of radius 10, which spins only while shown.
 */
#include "mac/ui/widgets/state_message.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/diff_icon_view.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QLabel>
#include <QVBoxLayout>

StateMessage::StateMessage(DiffIconShape shape, QColor MacosThemeData::*symbolColor, const QString &text, int iconSize,
                           QWidget *parent)
    : QWidget(parent)
    , m_shape(shape)
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    // symbolColor names a member of the theme data and is passed to the icon view rather than
    // resolved here.
    column->addWidget(new DiffIconView(shape, iconSize, symbolColor), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    m_text = DialogParts::label(text, MacosTheme::of(this).typography.body, &MacosThemeData::secondaryLabelColor);
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    column->addStretch(1);
}

QWidget *StateMessage::progress(QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    // The circle is created without a parent; adding it to the layout puts it inside the page.
    column->addWidget(new ProgressCircle(10), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}
