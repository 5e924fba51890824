#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// A warning on a faint red tint: a triangle, a red title (and a smaller line under it when
// given) and a small red cross that closes it.
class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    ErrorBanner(const QString &title, const QString &detail, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QToolButton *m_close;
};
