#pragma once

#include <QWidget>

#include <optional>

class QLabel;

// The amber box that asks for a Git host account in place of a list the host refused to an
// anonymous reader: a warning symbol, the host's message (or "Authentication required") and
// "Sign in to access this repository." It has no button: the prompt goes when an account
// arrives.
class AuthWarningBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 220;

    explicit AuthWarningBox(QWidget *parent = nullptr);

    // None shows "Authentication required".
    void setMessage(const std::optional<QString> &message);
    QLabel *messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_message;
};
