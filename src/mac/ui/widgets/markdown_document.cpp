/*
 * Turns Markdown into a styled QTextDocument that loads no resources. setContent runs three steps
 * in order: parse GitHub-dialect Markdown with HTML off, replace every image with plain text, then
 * re-font and recolour every fragment. Styling runs after the image swap, so the inserted text
 * gets the body colour as well. loadResource returns nothing for every request, so no image or
 * stylesheet ever receives data.
 */
#include "mac/ui/widgets/markdown_document.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>

#include <algorithm>

MarkdownDocument::MarkdownDocument(QObject *parent) : QTextDocument(parent)
{
    // With undo off, the cursor edits in replaceImages and applyStyle are not recorded as history.
    setUndoRedoEnabled(false);
}

void MarkdownDocument::setContent(const QString &markdown, const Style &style)
{
    clear();
    setDefaultFont(style.body);
    // Without the HTML flags md4c reads tags as text, so a body cannot inject markup,
    // styles or its own image elements.
    setMarkdown(markdown,
                QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    replaceImages();
    applyStyle(style);
}

QVariant MarkdownDocument::loadResource(int, const QUrl &)
{
    // Nothing is fetched: not from the network, not from disk, not from a data address.
    return {};
}

void MarkdownDocument::replaceImages()
{
    struct Image {
        int position;
        int length;
        QString text;
    };
    QList<Image> images;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat image = fragment.charFormat().toImageFormat();
            // The alt text is used, or else the image name. When both are empty, the image becomes
            // empty text and disappears.
            QString text = image.property(QTextFormat::ImageAltText).toString();
            if (text.isEmpty())
                text = image.name();
            images.append({fragment.position(), fragment.length(), text});
        }
    }
    // From the end, so the positions of the images still to go stay right.
    std::reverse(images.begin(), images.end());
    for (const Image &image : images) {
        QTextCursor cursor(this);
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        // insertText over a selection replaces it. The empty format keeps the image properties off
        // the new text.
        cursor.insertText(image.text, QTextCharFormat());
    }
}

void MarkdownDocument::applyStyle(const Style &style)
{
    // Collected first: setting a format merges and splits fragments under a running iterator.
    struct Run {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Run> runs;
    QList<QTextBlock> codeBlocks;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat blockFormat = block.blockFormat();
        const bool codeBlock = blockFormat.hasProperty(QTextFormat::BlockCodeFence)
            || blockFormat.hasProperty(QTextFormat::BlockCodeLanguage);
        if (codeBlock)
            codeBlocks.append(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat format = fragment.charFormat();
            // A fixed-pitch fragment outside a code block is inline code.
            if (codeBlock || format.fontFixedPitch()) {
                // FontPropertiesAll replaces family, size and weight, so code drops any font the
                // parser gave it.
                format.setFont(style.code, QTextCharFormat::FontPropertiesAll);
                format.setFontFixedPitch(true);
                format.setBackground(style.codeFill);
            }
            // Every fragment gets either the link colour or the text colour, so no colour from
            // parsing survives.
            format.setForeground(format.isAnchor() ? style.link : style.text);
            runs.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(this);
    for (const QTextBlock &block : codeBlocks) {
        QTextBlockFormat format = block.blockFormat();
        // A block background fills the block's full width, not only the area behind its
        // characters.
        format.setBackground(style.codeFill);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    // Changing formats leaves the text length unchanged, so the collected positions stay valid.
    for (const Run &run : runs) {
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(run.format);
    }
}
