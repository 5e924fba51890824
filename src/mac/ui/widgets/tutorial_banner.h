#pragma once

#include "core/models/tutorial_manifest.h"

#include <QWidget>

class LinkButton;
class QLabel;

// The strip above a tutorial review: the step number, the step's instruction, its hint on
// request and a way to quit. The texts come from the tutorial's manifest and are shown as
// plain text. Whether the hint is shown survives a change of step.
class TutorialBanner : public QWidget {
    Q_OBJECT
public:
    explicit TutorialBanner(QWidget *parent = nullptr);

    // stepIndex is 0-based.
    void setStep(const TutorialStep &step, int stepIndex, int totalSteps);
    void setHintShown(bool shown);

    QLabel *stepLabel() const { return m_stepLabel; }
    QLabel *instructionLabel() const { return m_instruction; }
    QLabel *hintLabel() const { return m_hint; }
    LinkButton *hintButton() const { return m_hintButton; }
    LinkButton *quitButton() const { return m_quitButton; }

Q_SIGNALS:
    // "Quit Tutorial" was pressed.
    void quitRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_stepLabel;
    QLabel *m_instruction;
    QLabel *m_hint;
    LinkButton *m_hintButton;
    LinkButton *m_quitButton;
    bool m_showHint = false;
};
