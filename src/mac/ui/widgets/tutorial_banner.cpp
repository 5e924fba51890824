/*
 * Builds a tutorial strip: a top row with a book icon, a step counter and two link buttons, over
 * an instruction label and a hint label that starts hidden. setStep only fills the labels, and
 * setHintShown alone sets the hint's visibility and the toggle's caption, so the hint's state
 * carries across steps. The hint button feeds the negated m_showHint back into setHintShown, and
 * the quit button is relayed as quitRequested.
 */
#include "mac/ui/widgets/tutorial_banner.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/link_button.h"
#include "mac/ui/widgets/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Rich-text detection is switched off so markup characters in manifest text show literally; the
// colour is given as a theme role, not as a fixed value.
QLabel *plainLabel(const QString &text, const QFont &font, QColor MacosThemeData::*color)
{
    QLabel *label = DialogParts::label(text, font, color);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

TutorialBanner::TutorialBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tutorialBanner"));
    const MacosThemeData &theme = MacosTheme::of(this);
    const MacosTypography &type = theme.typography;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 11);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *book = new QLabel;
    MacosTheme::follow(book, [book](const MacosThemeData &theme) {
        book->setPixmap(symbolIcons::book(theme.systemBlue).pixmap(QSize(16, 16)));
    });
    top->addWidget(book);
    QFont stepFont = type.body;
    stepFont.setWeight(QFont::DemiBold);
    m_stepLabel = plainLabel(QString(), stepFont, &MacosThemeData::systemBlue);
    // Overrides the wrapping plainLabel turns on, so "Step 3 of 12" stays on one line.
    m_stepLabel->setWordWrap(false);
    top->addWidget(m_stepLabel);
    top->addStretch();
    m_hintButton = new LinkButton(QStringLiteral("Show Hint"));
    top->addWidget(m_hintButton);
    m_quitButton = new LinkButton(QStringLiteral("Quit Tutorial"));
    m_quitButton->setColorRole(&MacosThemeData::systemRed);
    top->addWidget(m_quitButton);
    column->addLayout(top);

    m_instruction = plainLabel(QString(), type.body, &MacosThemeData::labelColor);
    m_instruction->setObjectName(QStringLiteral("tutorialInstruction"));
    column->addWidget(m_instruction);
    QFont hintFont = type.callout;
    hintFont.setItalic(true);
    m_hint = plainLabel(QString(), hintFont, &MacosThemeData::secondaryLabelColor);
    m_hint->setObjectName(QStringLiteral("tutorialHint"));
    m_hint->setVisible(false);
    column->addWidget(m_hint);

    // Reads the stored flag, not m_hint->isVisible(), which Qt also reports false while the banner
    // itself is hidden.
    connect(m_hintButton, &QPushButton::clicked, this, [this] { setHintShown(!m_showHint); });
    connect(m_quitButton, &QPushButton::clicked, this, &TutorialBanner::quitRequested);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void TutorialBanner::setStep(const TutorialStep &step, int stepIndex, int totalSteps)
{
    // stepIndex 0 with totalSteps 5 shows "Step 1 of 5".
    m_stepLabel->setText(QStringLiteral("Step %1 of %2").arg(stepIndex + 1).arg(totalSteps));
    m_instruction->setText(step.instruction);
    m_hint->setText(step.hint);
}

void TutorialBanner::setHintShown(bool shown)
{
    m_showHint = shown;
    m_hint->setVisible(shown);
    m_hintButton->setText(shown ? QStringLiteral("Hide Hint") : QStringLiteral("Show Hint"));
}

void TutorialBanner::paintEvent(QPaintEvent *)
{
    const MacosThemeData &theme = MacosTheme::of(this);
    QPainter painter(this);
    QColor fill = theme.systemBlue;
    // Alpha is 0.18 on dark themes and 0.10 on light ones; the theme is read on each paint.
    fill.setAlphaF(theme.isDark() ? 0.18 : 0.10);
    painter.fillRect(rect(), fill);
    // A one-pixel rectangle at y = height() - 1 is the bottom border.
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.systemBlue);
}
