#pragma once

#include <QIcon>
#include <QPushButton>

class ProgressCircle;

// A push button that shows a small progress circle while its action runs: before its busy
// text, or alone in place of the label when there is no busy text.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString &text, const QIcon &icon = {}, QWidget *parent = nullptr);

    // Busy also disables the button.
    void setBusy(bool busy, const QString &busyText = {});
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCircle();

    QString m_text;
    QIcon m_icon;
    QString m_busyText;
    bool m_busy = false;
    ProgressCircle *m_circle;
};
