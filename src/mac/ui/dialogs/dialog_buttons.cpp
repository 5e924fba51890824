/*
 * Lays out a card dialog's right-aligned Cancel and primary buttons, and opens a URL in the
 * browser only when it is valid and uses http or https.
 */
#include "mac/ui/dialogs/dialog_buttons.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QPushButton *addDialogButtons(QVBoxLayout *column, QPushButton *primary)
{
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // With auto-default off on both buttons, a focused button does not take over as the dialog's
    // default.
    cancel->setAutoDefault(false);
    primary->setAutoDefault(false);
    // Drawn in the accent; Return is left to the dialog's own fields.
    primary->setDefault(true);
    primary->setMinimumWidth(96);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(cancel);
    row->addWidget(primary);
    column->addSpacing(8);
    column->addLayout(row);
    return cancel;
}

void openWebPage(const QUrl &url)
{
    // An invalid URL or any other scheme, such as file, is dropped without notice.
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        QDesktopServices::openUrl(url);
}
