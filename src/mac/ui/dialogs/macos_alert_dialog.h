#pragma once

#include <QDialog>

class QPushButton;

// The platform's alert: the application's icon (or an error symbol), a bold title, the
// message and a button across the bottom. Title and message are shown as plain text.
class MacosAlertDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;

    enum class Symbol { appIcon, error };

    MacosAlertDialog(const QString &title, const QString &message, const QString &buttonText, QWidget *parent = nullptr,
                     Symbol symbol = Symbol::appIcon);

    Symbol symbol() const { return m_symbol; }

    QPushButton *button() const { return m_button; }

private:
    QPushButton *m_button;
    Symbol m_symbol;
};
