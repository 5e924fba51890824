#pragma once

#include <QWidget>

class ElidedTextLabel;

// The facts under a commit's or a pull request's title, 16 px apart on a row that wraps when
// the pane is narrow: a person symbol with the author, the date, and a code (a short hash or
// "#" and a number) in the monospaced font. A fact wider than the whole row is cut with "…".
class HeaderFacts : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFactGap = 16;

    explicit HeaderFacts(QWidget *parent = nullptr);

    void setFacts(const QString &author, const QString &date, const QString &code);

    ElidedTextLabel *authorLabel() const { return m_author; }
    ElidedTextLabel *dateLabel() const { return m_date; }
    ElidedTextLabel *codeLabel() const { return m_code; }

private:
    ElidedTextLabel *m_author;
    ElidedTextLabel *m_date;
    ElidedTextLabel *m_code;
};
