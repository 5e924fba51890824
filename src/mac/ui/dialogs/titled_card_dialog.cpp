/*
 * Sets up every titled card: the window title, then a plain-text title label in title2 at the top
 * of the card layout, with 8 px between items and 4 px more under the title.
 */
#include "mac/ui/dialogs/titled_card_dialog.h"

#include "mac/ui/common/macos_theme.h"

#include <QLabel>
#include <QVBoxLayout>

TitledCardDialog::TitledCardDialog(const QString &title, int maxWidth, QWidget *parent)
    : MacosCardDialog(maxWidth, parent)
{
    setWindowTitle(title);
    cardLayout()->setSpacing(8);
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(MacosTheme::of(this).typography.title2);
    cardLayout()->addWidget(m_title);
    cardLayout()->addSpacing(4);
}
