/*
 * Centres the title in the theme's title font, with equal stretches above and below it. It is set
 * as plain text, so markup in the title is not interpreted.
 */
#include "mac/ui/views/placeholder_view.h"

#include "mac/ui/common/macos_theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderView::PlaceholderView(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(MacosTheme::of(this).typography.title1);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}
