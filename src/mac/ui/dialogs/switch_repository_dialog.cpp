/*
 * Builds and shows the confirmation card asked when a review lives in another repository than the
 * open one. The constructor fills the titled card's content column with an arrows glyph, a lead
 * line naming the review, the repository label and the question, then a Switch and Cancel pair
 * whose clicks accept or reject the dialog. showSwitchRepositoryDialog runs it as a coroutine that
 * waits for the card to close and reports whether it was accepted.
 */
#include "mac/ui/dialogs/switch_repository_dialog.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_buttons.h"
#include "mac/ui/dialogs/dialog_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SwitchRepositoryDialog::SwitchRepositoryDialog(const QString &reviewTitle, const QString &repositoryLabel,
                                               QWidget *parent)
    : TitledCardDialog(QStringLiteral("Switch Repository?"), kMaxWidth, parent)
{
    const MacosTypography &type = MacosTheme::of(parent).typography;
    QVBoxLayout *column = content();
    // Two arrows going opposite ways; every font has the glyph.
    QFont arrowsFont = type.largeTitle;
    arrowsFont.setPixelSize(30);
    auto *arrows = DialogParts::label(QString(QChar(0x21C4)), arrowsFont, &MacosThemeData::primaryColor);
    arrows->setAlignment(Qt::AlignCenter);
    // Index 0 of content() comes before the title label and spacing that TitledCardDialog added,
    // so the glyph appears above the title.
    column->insertWidget(0, arrows);

    // The review's title and the repository's address are other users' text: plain.
    auto *lead = DialogParts::label(QStringLiteral("The review \"%1\" is in a different repository:").arg(reviewTitle),
                                    type.body, &MacosThemeData::labelColor);
    lead->setWordWrap(true);
    column->addWidget(lead);
    QFont semibold = type.body;
    semibold.setWeight(QFont::DemiBold);
    m_repository = DialogParts::label(repositoryLabel, semibold, &MacosThemeData::labelColor);
    m_repository->setObjectName(QStringLiteral("repositoryLabel"));
    m_repository->setWordWrap(true);
    column->addWidget(m_repository);
    auto *question = DialogParts::label(QStringLiteral("Would you like to switch to this repository?"), type.body,
                                        &MacosThemeData::secondaryLabelColor);
    question->setWordWrap(true);
    column->addWidget(question);
    column->addSpacing(8);

    m_switch = new QPushButton(QStringLiteral("Switch"));
    m_switch->setObjectName(QStringLiteral("switchButton"));
    // addDialogButtons places the Switch button in the column and returns the cancel button, which
    // the connect below wires to reject.
    m_cancel = addDialogButtons(column, m_switch);
    connect(m_switch, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QCoro::Task<bool> showSwitchRepositoryDialog(QWidget *parent, QString reviewTitle, QString repositoryLabel)
{
    // The QPointer turns null if the dialog is destroyed during the wait, for example together
    // with its parent, so deleteLater is only called on a dialog that still exists.
    QPointer<SwitchRepositoryDialog> dialog = new SwitchRepositoryDialog(reviewTitle, repositoryLabel, parent);
    const bool accepted = co_await MacosCardDialog::openAndWait(dialog.data());
    if (dialog)
        dialog->deleteLater();
    co_return accepted;
}
