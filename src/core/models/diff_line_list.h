#pragma once

#include "core/models/diff_line.h"

#include <QList>
#include <QString>

// The parsed lines of one patch together with the patch text their contents view.
// Both are implicitly shared, so copies are cheap and never copy the text or the lines.
class DiffLineList {
public:
    using const_iterator = QList<DiffLine>::const_iterator;

    DiffLineList() = default;
    // `lines` must view `text` (or text that outlives the list).
    DiffLineList(QString text, QList<DiffLine> lines) : m_text(std::move(text)), m_lines(std::move(lines)) {}

    const QList<DiffLine> &lines() const { return m_lines; }
    const QString &text() const { return m_text; }

    qsizetype size() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    const DiffLine &at(qsizetype i) const { return m_lines.at(i); }
    const DiffLine &operator[](qsizetype i) const { return m_lines[i]; }
    const_iterator begin() const { return m_lines.cbegin(); }
    const_iterator end() const { return m_lines.cend(); }

    // Line by line, field by field; the texts themselves are not compared.
    friend bool operator==(const DiffLineList &a, const DiffLineList &b) { return a.m_lines == b.m_lines; }

private:
    QString m_text;
    QList<DiffLine> m_lines;
};
