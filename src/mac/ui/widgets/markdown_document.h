#pragma once

#include <QColor>
#include <QFont>
#include <QTextDocument>

// A text document made from outside Markdown that cannot reach anything: raw HTML stays text,
// each image becomes its description (or its address) as plain text, and the document loads
// no resource of any kind, local or remote.
class MarkdownDocument : public QTextDocument {
    Q_OBJECT
public:
    struct Style {
        QFont body; // running text
        QFont code; // inline code and code blocks
        QColor text;
        QColor codeFill; // behind inline code and code blocks
        QColor link;
    };

    explicit MarkdownDocument(QObject *parent = nullptr);

    void setContent(const QString &markdown, const Style &style);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void replaceImages();
    void applyStyle(const Style &style);
};
