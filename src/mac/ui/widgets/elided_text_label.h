#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

// Other users' text on at most `maxLines` lines, the last one cut with an ellipsis. Always
// plain text.
class ElidedTextLabel : public QWidget {
public:
    explicit ElidedTextLabel(int maxLines, QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The lines as drawn at the current width.
    QStringList visibleLines() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QStringList linesFor(int width) const;

    QString m_text;
    int m_maxLines;
};
