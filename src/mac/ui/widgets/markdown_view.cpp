/*
 * Shows Markdown in a read-only browser with no scroll bars, whose height always matches its text.
 * render builds the document from m_markdown with theme fonts and colours, and fitHeight pins the
 * widget's height to heightForWidth at its current width. Measured heights are cached per text
 * width and dropped whenever the contents, font or style change; a palette change renders the
 * document again so colours follow the appearance. A clicked link opens only if it is an http(s)
 * URL with a host, through the opener or the system browser, and every click is reported through
 * linkActivated.
 */
#include "mac/ui/widgets/markdown_view.h"

#include "mac/ui/common/macos_focus_ring.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/markdown_document.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QEvent>
#include <QPainter>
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
    // With both link options off, QTextBrowser does not navigate to a clicked target itself, so
    // navigation is left to onAnchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setFrameShape(QFrame::NoFrame);
    // The height is always fitted to the text, so nothing needs to scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownView::onAnchorClicked);
    // Content edits drop the cached measures; layout size changes refit the height as the layout
    // settles.
    connect(document(), &QTextDocument::contentsChanged, this, &MarkdownView::forgetMeasures);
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
    // Links that were not opened are reported too, with openable false.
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
    forgetMeasures();
    fitHeight();
}

int MarkdownView::heightForWidth(int width) const
{
    const int margins = 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
    // qMax keeps the text width at least 1 when the widget is narrower than its frame and margins.
    // With no frame or margins, width 300 measures textHeight(300).
    return textHeight(qMax(1, width - 2 * frameWidth() - contentsMargins().left() - contentsMargins().right()))
        + margins;
}

int MarkdownView::textHeight(int textWidth) const
{
    // A layout pass asks each card for the same few widths many times over; measuring lays out a
    // copy of the whole document, so a list of cards paid for it once per question.
    const auto known = m_heights.constFind(textWidth);
    if (known != m_heights.cend())
        return *known;
    // When the cache is full it is emptied and refilled, rather than evicting a single entry.
    if (m_heights.size() >= kMeasuredWidths)
        m_heights.clear();
    // Measuring a clone leaves the shown document's text width and layout untouched.
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setTextWidth(textWidth);
    const int height = int(std::ceil(measure->size().height()));
    m_heights.insert(textWidth, height);
    return height;
}

void MarkdownView::forgetMeasures()
{
    m_heights.clear();
    m_idealWidth.reset();
}

QSize MarkdownView::sizeHint() const
{
    if (!m_idealWidth) {
        std::unique_ptr<QTextDocument> measure(document()->clone());
        // The widest the text wants to be is computed once and kept until forgetMeasures clears
        // it.
        m_idealWidth = int(std::ceil(measure->idealWidth()));
    }
    const int width = qMax(*m_idealWidth + 2 * frameWidth(), 1);
    return QSize(width, heightForWidth(width));
}

QSize MarkdownView::minimumSizeHint() const
{
    // A minimum width of 0 lets the view shrink, while its height never drops below what the text
    // needs at its current width.
    return QSize(0, heightForWidth(qMax(1, width())));
}

// Tab reaches the links of a body: the ring shows that the keyboard is in it.
void MarkdownView::paintEvent(QPaintEvent *event)
{
    QTextBrowser::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(viewport());
        paintFocusRing(&painter, viewport()->rect(), 4, MacosTheme::of(this));
    }
}

void MarkdownView::focusInEvent(QFocusEvent *event)
{
    QTextBrowser::focusInEvent(event);
    // Repaints the viewport so the focus ring appears or disappears.
    viewport()->update();
}

void MarkdownView::focusOutEvent(QFocusEvent *event)
{
    QTextBrowser::focusOutEvent(event);
    viewport()->update();
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

void MarkdownView::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    // A new font or style sets the text in other sizes.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        forgetMeasures();
        fitHeight();
    }
    if (event->type() == QEvent::PaletteChange)
        render();
}

void MarkdownView::fitHeight()
{
    const int wanted = heightForWidth(qMax(1, width()));
    // Comparing first keeps a repeat call with the same height from setting geometry and calling
    // updateGeometry again. updateGeometry tells the parent layout about the new height.
    if (minimumHeight() != wanted || maximumHeight() != wanted) {
        setFixedHeight(wanted);
        updateGeometry();
    }
}
