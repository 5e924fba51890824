/*
 * Builds the comment input and keeps its height in step with its content. fitField gives the
 * scroll-free text field a fixed height that fits its wrapped text. Whenever the height the widget
 * needs at its width differs from the height it was last given, it emits heightChanged so the
 * owner can place it again. updateControls derives each control's state from m_submitting and the
 * text. The background, blue edge and field box are painted here.
 */
#include "mac/ui/widgets/diff_comment_input.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_colors.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kLargeButtonHeight = 28;
constexpr int kCheckboxGap = 4;

} // namespace

DiffCommentInput::DiffCommentInput(QWidget *parent)
    : QWidget(parent)
    , m_field(new QTextEdit)
    , m_defect(new QCheckBox)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_comment(new QPushButton(QStringLiteral("Comment")))
    , m_progress(new ProgressCircle(DiffCommentInput::kProgressSize / 2.0))
    , m_errorLabel(new QLabel)
{
    // The box is painted here; the field is only its text, so no focus ring is drawn.
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setAcceptRichText(false);
    m_field->setTabChangesFocus(true);
    m_field->setPlaceholderText(QStringLiteral("Write a comment..."));
    // No scroll bars are needed, because fitField grows the field to hold its whole text.
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setLineWrapMode(QTextEdit::WidgetWidth);
    m_field->document()->setDocumentMargin(kFieldInset);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setAttribute(Qt::WA_TranslucentBackground);

    auto *defectLabel = new QLabel(QStringLiteral("Defect"));
    defectLabel->setTextFormat(Qt::PlainText);
    m_comment->setDefault(true);
    m_comment->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    m_comment->setMinimumHeight(kLargeButtonHeight);
    m_progress->setFixedSize(kProgressSize, kProgressSize);
    m_progress->hide();
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(false);
    m_errorLabel->hide();

    auto *column = new QVBoxLayout(this);
    // The left margin also clears the painted blue edge, and the extra bottom pixel clears the
    // painted border row.
    column->setContentsMargins(kEdge + kPadding, kPadding, kPadding, kPadding + 1);
    column->setSpacing(kRowGap);
    column->addWidget(m_field);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(m_defect);
    row->addSpacing(kCheckboxGap);
    row->addWidget(defectLabel);
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addSpacing(kRowGap);
    row->addWidget(m_comment);
    row->addWidget(m_progress);
    column->addLayout(row);
    column->addWidget(m_errorLabel);

    // The field's base is made transparent so the box painted in paintEvent shows through.
    // fitField runs after the font is set, because the line spacing it uses comes from that font.
    MacosTheme::follow(this, [this, defectLabel](const MacosThemeData &theme) {
        m_field->setFont(theme.textFieldStyle.font);
        QPalette field = m_field->palette();
        field.setColor(QPalette::Text, theme.textFieldStyle.color);
        field.setColor(QPalette::Base, Qt::transparent);
        m_field->setPalette(field);
        defectLabel->setFont(theme.typography.callout);
        // A palette of its own would give way to the window's when the input moves into the rows.
        m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(theme.systemRed.name()));
        m_errorLabel->setFont(theme.typography.callout);
        fitField();
    });

    connect(m_field, &QTextEdit::textChanged, this, [this] {
        fitField();
        updateControls();
        Q_EMIT textEdited();
    });
    connect(m_cancel, &QPushButton::clicked, this, &DiffCommentInput::cancelRequested);
    connect(m_comment, &QPushButton::clicked, this, &DiffCommentInput::submitRequested);
    updateControls();
}

QString DiffCommentInput::text() const
{
    return m_field->toPlainText();
}

void DiffCommentInput::setText(const QString &text)
{
    // Skipping equal text avoids a textChanged that would refit the field and emit textEdited when
    // nothing changed.
    if (text != m_field->toPlainText())
        m_field->setPlainText(text);
}

bool DiffCommentInput::isDefect() const
{
    return m_defect->isChecked();
}

void DiffCommentInput::setDefect(bool defect)
{
    // Setting the box from outside emits none of the checkbox's own signals.
    const QSignalBlocker blocker(m_defect);
    m_defect->setChecked(defect);
}

void DiffCommentInput::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    updateControls();
}

void DiffCommentInput::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    m_errorLabel->setVisible(m_error.has_value());
    updateErrorText();
    updateGeometry();
    // The label coming or going changes the height the layout needs. It is compared with the
    // height last given.
    if (heightForWidth(width()) != m_lastHeight)
        Q_EMIT heightChanged();
}

void DiffCommentInput::updateControls()
{
    m_field->setReadOnly(m_submitting);
    m_field->setEnabled(!m_submitting);
    m_defect->setEnabled(!m_submitting);
    m_cancel->setEnabled(!m_submitting);
    m_comment->setVisible(!m_submitting);
    m_progress->setVisible(m_submitting);
    // The button is enabled only if the text has a character that is not white space. While
    // submitting it is hidden, so this state matters once it shows again.
    m_comment->setEnabled(!m_field->toPlainText().trimmed().isEmpty());
}

void DiffCommentInput::updateErrorText()
{
    if (!m_error)
        return;
    // One line: the rest is cut, the whole text is in the tooltip.
    const int room = qMax(0, width() - kEdge - 2 * kPadding);
    QString line = *m_error;
    // Newlines become spaces, so a multi-line error fits on one line before it is elided.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_errorLabel->setText(m_errorLabel->fontMetrics().elidedText(line, Qt::ElideRight, room));
    // Tooltips guess at markup; the escaped text in an explicit rich-text frame is shown as typed.
    m_errorLabel->setToolTip(QStringLiteral("<qt>") + m_error->toHtmlEscaped() + QStringLiteral("</qt>"));
}

void DiffCommentInput::fitField()
{
    // At least two lines, and as many more as the text wraps to at the field's width.
    QTextDocument *document = m_field->document();
    document->setTextWidth(m_field->viewport()->width());
    // The floor is two line spacings plus the document margin above and below. With a 16-pixel
    // spacing that is 2 * 16 + 2 * 4 = 40.
    const int lines = qCeil(m_field->fontMetrics().lineSpacing() * kMinimumLines + 2 * kFieldInset);
    const int height = qMax(lines, qCeil(document->documentLayout()->documentSize().height()));
    // The field is resized only when its height really changes, so a refit at the same height
    // emits nothing.
    if (m_field->height() != height || m_field->minimumHeight() != height) {
        m_field->setFixedHeight(height);
        if (heightForWidth(width()) != m_lastHeight)
            Q_EMIT heightChanged();
    }
}

int DiffCommentInput::heightForWidth(int width) const
{
    // The field's own height follows its text at its width (fitField), so the layout has no
    // height-for-width of its own.
    const int height = layout()->totalHeightForWidth(width);
    return height >= 0 ? height : layout()->totalSizeHint().height();
}

QSize DiffCommentInput::sizeHint() const
{
    return layout()->totalSizeHint();
}

void DiffCommentInput::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Records the height the owner gave, which every later heightChanged check compares against.
    m_lastHeight = height();
    // A new width rewraps the field's text and elides the error line again.
    fitField();
    updateErrorText();
}

bool DiffCommentInput::event(QEvent *event)
{
    // A layout request means a child's size changed. This catches height changes that fitField and
    // setError do not report.
    if (event->type() == QEvent::LayoutRequest && heightForWidth(width()) != m_lastHeight)
        Q_EMIT heightChanged();
    return QWidget::event(event);
}

void DiffCommentInput::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const MacosThemeData &theme = MacosTheme::of(this);
    const DiffColors &colors = DiffColors::of(theme);
    painter.fillRect(rect(), colors.commentBackground);
    painter.fillRect(QRect(0, 0, kEdge, height()), theme.systemBlue);
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors.cardBorder);
    // The field's box is painted at the field's geometry, underneath the transparent field.
    theme.textFieldDecoration.paint(&painter, QRectF(m_field->geometry()), false, theme.primaryColor);
}
