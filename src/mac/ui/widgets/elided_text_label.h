#pragma once

#include <QStringList>
#include <QWidget>

// Text on at most `maxLines` lines, wrapped between words (inside a word only when it is
// wider than the line), the last line cut with "…". While anything is cut the whole text is
// the tooltip. Always plain text; drawn in the palette's window-text colour, centred top to
// bottom in the label's height.
class ElidedTextLabel : public QWidget {
public:
    // flatten: line breaks in the text read as spaces; keep: each starts a new line.
    enum class LineBreaks { flatten, keep };

    explicit ElidedTextLabel(int maxLines, QWidget *parent = nullptr);
    ElidedTextLabel(const QString &text, int maxLines, LineBreaks breaks = LineBreaks::flatten,
                    QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void setLineBreaks(LineBreaks breaks);
    // The widest the label asks for; by default the text's own width on one line.
    void setPreferredWidth(int width);

    // The lines as drawn at the current width, and whether any text is left out.
    QStringList visibleLines() const;
    bool isElided() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Lines {
        QStringList lines;
        bool elided = false;
    };
    Lines linesFor(int width) const;
    QStringList paragraphs() const;
    void textChanged();
    void updateToolTip();

    QString m_text;
    int m_maxLines;
    LineBreaks m_breaks = LineBreaks::flatten;
    int m_preferredWidth = -1;
};
