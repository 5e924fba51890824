#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPixmap>

class QPushButton;
class QVBoxLayout;

// The application's own dialogs: a card with rounded corners and a shadow, centred over the
// window it belongs to, on a dimmed backdrop. A click beside the card closes the dialog as
// "Cancel" does.
class MacosCardDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr qreal kCornerRadius = 12;

    MacosCardDialog(int maxCardWidth, QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    // Where the dialog puts its contents, top to bottom.
    QVBoxLayout *cardLayout() const { return m_cardLayout; }

    // Opens the dialog without a nested event loop and completes when it is finished or
    // destroyed; true when it was accepted.
    static QCoro::Task<bool> openAndWait(MacosCardDialog *dialog);

    // The shown button drawn as the default one, that Return presses; none without one.
    QPushButton *defaultButton() const;

protected:
    // After fields were shown or hidden: a dialog without a window to cover takes the size
    // its card needs.
    void relayout();
    // Gives the focus to the first shown input that takes text, else to the first Tab stop
    // (the default button rather than another button); done when the dialog is shown, and
    // again by a dialog whose fields appear later.
    void focusFirstField();
    // Return and Enter press the focused push button, else the default one.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_card;
    QVBoxLayout *m_cardLayout;
    // What the dialog covers, when the window system cannot show it through.
    QPixmap m_backdrop;
    bool m_opaque = false;
};
