#pragma once

#include <QTextBrowser>

#include <QHash>

#include <functional>
#include <optional>

// The one view for Markdown written by others (comment bodies, model replies): raw HTML is
// shown as text, no image is ever loaded, and only http and https links are handed on, to
// the default browser unless an opener is set. Read-only with selectable text, and as tall
// as its content so that it sits inside cards and lists without a scroll bar of its own.
class MarkdownView : public QTextBrowser {
    Q_OBJECT
public:
    using LinkOpener = std::function<void(const QUrl &)>;

    explicit MarkdownView(QWidget *parent = nullptr);

    void setMarkdown(const QString &markdown);
    QString markdown() const { return m_markdown; }

    // Replaces the default browser; called only with http and https links.
    void setLinkOpener(LinkOpener opener);

    // Whether a link target may leave the application: http or https with a host.
    static bool isOpenableLink(const QUrl &url);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A link was activated; `opened` tells whether it was handed to the opener.
    void linkActivated(const QUrl &url, bool opened);

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onAnchorClicked(const QUrl &url);
    void render();
    void fitHeight();
    int textHeight(int textWidth) const;
    void forgetMeasures();

    // Text heights by text width, and the ideal width, until the text or its font changes.
    static constexpr qsizetype kMeasuredWidths = 16;
    mutable QHash<int, int> m_heights;
    mutable std::optional<int> m_idealWidth;

    QString m_markdown;
    LinkOpener m_opener;
};
