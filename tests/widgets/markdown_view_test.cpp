// The Markdown view of outside text, drawn offscreen: which links leave the application, and
// that markup and images in a body reach nothing.
#include "support/fake_http_server.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QVBoxLayout>

namespace {

// Walks every block in document order and collects its valid fragments.
QList<QTextFragment> fragments(const QTextDocument *document)
{
    QList<QTextFragment> all;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid())
                all.append(it.fragment());
    return all;
}

// Returns the first fragment whose text contains the given text, or an invalid fragment when none
// does. Callers check isValid where it matters.
QTextFragment fragmentWith(const QTextDocument *document, const QString &text)
{
    for (const QTextFragment &fragment : fragments(document))
        if (fragment.text().contains(text))
            return fragment;
    return {};
}

// Clicks the middle of the first character of the first link, as a user would.
void clickFirstLink(MarkdownView *view)
{
    // Only the first anchor fragment is clicked. The function returns after that single click.
    for (const QTextFragment &fragment : fragments(view->document())) {
        if (!fragment.charFormat().isAnchor())
            continue;
        QTextCursor cursor(view->document());
        cursor.setPosition(fragment.position());
        const QRect start = view->cursorRect(cursor);
        cursor.setPosition(fragment.position() + 1);
        const QRect next = view->cursorRect(cursor);
        // Halfway between the caret positions before and after the first character lies inside
        // that character, on the middle of its line.
        const QPoint point((start.center().x() + next.center().x()) / 2, start.center().y());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        return;
    }
    // Reached only when no fragment is an anchor.
    QFAIL("the body has no link");
}

// Holds a window with the view in a vertical layout above a stretch. The view therefore gets its
// height-for-width height instead of filling the window.
struct Window {
    Window()
    {
        window.resize(360, 200);
        auto *layout = new QVBoxLayout(&window);
        view = new MarkdownView(&window);
        // The opener records URLs rather than opening them. It captures this, so a Window must
        // stay where it was built.
        view->setLinkOpener([this](const QUrl &url) { opened.append(url); });
        layout->addWidget(view);
        layout->addStretch();
        window.show();
    }
    QWidget window;
    MarkdownView *view = nullptr;
    QList<QUrl> opened;
};

} // namespace

class TestMarkdownView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        MacosTheme::instance().install();
        MacosTheme::instance().setBrightnessOverride(Brightness::light);
    }

    void linkSchemes_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<bool>("opens");
        // Only http and https links with a host are opened, whatever the case of the scheme. A
        // bare address in the text also becomes a link.
        QTest::newRow("https") << "see [docs](https://example.com/a?b=1#c)" << true;
        QTest::newRow("http") << "see [docs](http://example.com/)" << true;
        QTest::newRow("scheme in capitals") << "see [docs](HTTPS://example.com/)" << true;
        QTest::newRow("bare address") << "see https://example.com/x now" << true;
        QTest::newRow("local file") << "see [docs](file:///etc/passwd)" << false;
        QTest::newRow("application callback") << "see [docs](korvalen://callback?code=abc)" << false;
        QTest::newRow("script") << "see [docs](javascript:alert(1))" << false;
        QTest::newRow("mail") << "see [docs](mailto:someone@example.com)" << false;
        QTest::newRow("data") << "see [docs](data:text/html,hello)" << false;
        QTest::newRow("ftp") << "see [docs](ftp://example.com/file)" << false;
        QTest::newRow("relative path") << "see [docs](../secrets.txt)" << false;
        // An http URL without a host is refused like the other schemes.
        QTest::newRow("http without host") << "see [docs](http:///etc/passwd)" << false;
    }

    void linkSchemes()
    {
        QFETCH(QString, markdown);
        QFETCH(bool, opens);
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QList<QPair<QUrl, bool>> activated;
        // linkActivated is emitted for every click, with false for a refused link, so both
        // outcomes can be counted.
        connect(w.view, &MarkdownView::linkActivated, this, [&](const QUrl &url, bool opened) {
            activated.append({url, opened});
        });
        w.view->setMarkdown(markdown);
        const QString before = w.view->toPlainText();
        clickFirstLink(w.view);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().second, opens);
        // The opener is called only for an accepted link, and with the URL that was reported.
        QCOMPARE(w.opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(w.opened.first(), activated.first().first);
        // A refused link leaves the text where it was; the view never navigates.
        QCOMPARE(w.view->toPlainText(), before);
    }

    void htmlIsShownAsText()
    {
        Window w;
        // The markup mixes bold, a file link and an image on a loopback port. None of it may turn
        // into formatting, an anchor or a load.
        const QString markup = QStringLiteral("<b>bold</b> <a href=\"file:///etc/passwd\">x</a> "
                                              "<img src=\"http://127.0.0.1:1/x.png\">");
        w.view->setMarkdown(QStringLiteral("Before ") + markup);
        const QString shown = w.view->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("<b>bold</b>")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("<a href=\"file:///etc/passwd\">x</a>")));
        QVERIFY(shown.contains(QStringLiteral("<img src=")));
        // Every fragment must be plain: no anchor, no image and no weight above normal.
        for (const QTextFragment &fragment : fragments(w.view->document())) {
            QVERIFY(!fragment.charFormat().isAnchor());
            QVERIFY(!fragment.charFormat().isImageFormat());
            QVERIFY(fragment.charFormat().fontWeight() <= QFont::Normal);
        }
    }

    void imagesAreNeverLoaded()
    {
        FakeHttpServer server;
        // Any request would get text back. The test checks that no request is made at all.
        server.setDefaultResponse(FakeResponse::text("not an image"));
        QTemporaryDir dir;
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString local = dir.filePath(QStringLiteral("local.png"));
        QVERIFY(red.save(local));
        const QUrl remote(server.url() + QStringLiteral("/tracker.png"));
        const QUrl file = QUrl::fromLocalFile(local);
        // Covers a remote image, a local one by file URL, one without alt text, a relative one and
        // an image inside a link.
        const QString markdown =
            QStringLiteral("![remote picture](%1)\n\n![local picture](%2)\n\n![](%2)\n\n![relative](local.png)\n\n"
                           "[![linked picture](%1)](https://example.com/)")
                .arg(remote.toString(), file.toString());
        Window w;
        // The base URL points at the temporary folder, so a loaded relative "local.png" would
        // resolve to the red file.
        w.view->document()->setBaseUrl(QUrl::fromLocalFile(dir.path() + QLatin1Char('/')));
        w.view->setMarkdown(markdown);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Drawing lays out every fragment; a document would ask for its images here.
        const QImage drawn = w.window.grab().toImage();
        QVERIFY(!drawn.isNull());
        for (const QTextFragment &fragment : fragments(w.view->document()))
            QVERIFY2(!fragment.charFormat().isImageFormat(), qPrintable(fragment.text()));
        for (const QUrl &url : {remote, file, QUrl(QStringLiteral("local.png"))})
            QVERIFY(!w.view->document()->resource(QTextDocument::ImageResource, url).isValid());
        QVERIFY(server.requests().isEmpty());
        // What the pictures were stays readable.
        const QString shown = w.view->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("remote picture")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("local picture")));
        QVERIFY(shown.contains(QStringLiteral("linked picture")));
        // No red pixel of the local file reached the screen.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                QVERIFY(drawn.pixelColor(x, y) != QColor(Qt::red));
    }

    void inlineCodeAndBodyStyle()
    {
        Window w;
        // Inline code and a fenced block are checked against plain body text.
        w.view->setMarkdown(QStringLiteral("Call `parsePatch()` first.\n\n```\nint x = 1;\n```"));
        const QTextFragment code = fragmentWith(w.view->document(), QStringLiteral("parsePatch()"));
        QVERIFY(code.isValid());
        QVERIFY(code.charFormat().fontFixedPitch());
        QCOMPARE(code.charFormat().font().pixelSize(), 12);
        // Inline code is set apart by a background brush, besides its 12-pixel fixed-pitch font.
        QVERIFY(code.charFormat().background().style() != Qt::NoBrush);
        const QTextFragment body = fragmentWith(w.view->document(), QStringLiteral("Call"));
        QVERIFY(!body.charFormat().fontFixedPitch());
        // Body text is 13 pixels in the theme's label colour.
        QCOMPARE(body.charFormat().font().pixelSize(), 13);
        QCOMPARE(body.charFormat().foreground().color(), MacosTheme::of(w.view).labelColor);
        const QTextFragment block = fragmentWith(w.view->document(), QStringLiteral("int x"));
        QVERIFY(block.charFormat().fontFixedPitch());
        QCOMPARE(block.charFormat().font().pixelSize(), 12);
    }

    void selectableAndAsTallAsItsText()
    {
        Window w;
        QVERIFY(w.view->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(w.view->isReadOnly());
        w.view->setMarkdown(QStringLiteral("one line"));
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // The one-line height is the baseline for the longer text below.
        const int oneLine = w.view->height();
        QVERIFY(oneLine > 0);
        QString longer;
        for (int i = 0; i < 40; ++i)
            longer += QStringLiteral("words that wrap ");
        w.view->setMarkdown(longer + QStringLiteral("\n\n- a\n- b\n- c"));
        // QTRY waits for the relayout, which may come after queued events.
        QTRY_VERIFY(w.view->height() > 4 * oneLine);
        // All of it is shown at once: nothing to scroll inside the view.
        QCOMPARE(w.view->verticalScrollBar()->maximum(), 0);
        // The view's real height equals what it reports for its own width, so a layout asking gets
        // the shown height.
        QCOMPARE(w.view->heightForWidth(w.view->width()), w.view->height());
    }

    // The height a layout is told follows the width asked about, the text and its font, however
    // often the same width was asked before.
    void heightFollowsWidthTextAndFont()
    {
        Window w;
        QString text;
        for (int i = 0; i < 30; ++i)
            text += QStringLiteral("words that wrap ");
        w.view->setMarkdown(text);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const int wide = w.view->heightForWidth(300);
        // Asking twice for the same width gives the same answer.
        QCOMPARE(w.view->heightForWidth(300), wide);
        // Halving the width wraps more lines and gives a greater height.
        QVERIFY(w.view->heightForWidth(150) > wide);

        w.view->setMarkdown(text + text);
        // New text must change the answer for a width asked before.
        const int longer = w.view->heightForWidth(300);
        QVERIFY(longer > wide);

        QFont larger = w.view->font();
        // The pixel size is tripled from the size the font actually resolved to.
        larger.setPixelSize(3 * QFontInfo(larger).pixelSize());
        w.view->setFont(larger);
        QVERIFY(w.view->heightForWidth(300) > longer);
        // After the font change the view settles at the height it reports for its width.
        QTRY_COMPARE(w.view->height(), w.view->heightForWidth(w.view->width()));
    }
};

QTEST_MAIN(TestMarkdownView)
#include "markdown_view_test.moc"
