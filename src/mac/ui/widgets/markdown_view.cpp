#include "mac/ui/widgets/markdown_view.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/markdown_document.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QEvent>
#include <QScrollBar>

#include <cmath>
#include <memory>

namespace {

constexpr int kCodePixelSize = 12;

// The platform's tertiary fill: a faint grey that reads on the card backgrounds of either
// appearance.
QColor tertiaryFill(const MacosThemeData &theme)
{
    return theme.isDark() ? QColor(118, 118, 128, 61) : QColor(118, 118, 128, 31);
}

} // namespace

MarkdownView::MarkdownView(QWidget *parent) : QTextBrowser(parent)
{
    setDocument(new MarkdownDocument(this));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownView::onAnchorClicked);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MarkdownView::fitHeight);
}

void MarkdownView::setMarkdown(const QString &markdown)
{
    m_markdown = markdown;
    render();
}

void MarkdownView::setLinkOpener(LinkOpener opener)
{
    m_opener = std::move(opener);
}

bool MarkdownView::isOpenableLink(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void MarkdownView::onAnchorClicked(const QUrl &url)
{
    const bool openable = isOpenableLink(url);
    if (openable) {
        if (m_opener)
            m_opener(url);
        else
            QDesktopServices::openUrl(url);
    }
    Q_EMIT linkActivated(url, openable);
}

void MarkdownView::render()
{
    const MacosThemeData &theme = MacosTheme::of(this);
    MarkdownDocument::Style style;
    style.body = theme.typography.body;
    style.code = MacosTypography::monospaced(kCodePixelSize);
    style.text = theme.labelColor;
    style.codeFill = tertiaryFill(theme);
    style.link = theme.primaryColor;
    static_cast<MarkdownDocument *>(document())->setContent(m_markdown, style);
    fitHeight();
}

int MarkdownView::heightForWidth(int width) const
{
    const int margins = 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setTextWidth(qMax(1, width - 2 * frameWidth() - contentsMargins().left() - contentsMargins().right()));
    return int(std::ceil(measure->size().height())) + margins;
}

QSize MarkdownView::sizeHint() const
{
    std::unique_ptr<QTextDocument> measure(document()->clone());
    const int ideal = int(std::ceil(measure->idealWidth())) + 2 * frameWidth();
    const int width = qMax(ideal, 1);
    return QSize(width, heightForWidth(width));
}

QSize MarkdownView::minimumSizeHint() const
{
    return QSize(0, heightForWidth(qMax(1, width())));
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

void MarkdownView::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        render();
}

void MarkdownView::fitHeight()
{
    const int wanted = heightForWidth(qMax(1, width()));
    if (minimumHeight() != wanted || maximumHeight() != wanted) {
        setFixedHeight(wanted);
        updateGeometry();
    }
}
