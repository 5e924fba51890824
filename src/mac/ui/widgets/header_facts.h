#pragma once

#include <QWidget>

class QLabel;

// The facts under a commit's or a pull request's title, in one row 16 px apart: a person
// symbol with the author, the date, and a code (a short hash or "#" and a number) in the
// monospaced font.
class HeaderFacts : public QWidget {
    Q_OBJECT
public:
    explicit HeaderFacts(QWidget *parent = nullptr);

    void setFacts(const QString &author, const QString &date, const QString &code);

    QLabel *authorLabel() const { return m_author; }
    QLabel *dateLabel() const { return m_date; }
    QLabel *codeLabel() const { return m_code; }

private:
    QLabel *m_author;
    QLabel *m_date;
    QLabel *m_code;
};
