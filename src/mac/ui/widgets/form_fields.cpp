/*
 * Builds the widgets that forms share, each styled from MacosTheme data. These are text labels
 * whose colour is chosen by a pointer to a member of MacosThemeData, text fields, a hidden error
 * line, a centred scrolling column and a header block. centredColumn comes first and returns the
 * column layout. addBrandHeader, the fields and addErrorLine then add to that column in display
 * order. pressOnReturn and focusFirstField wire up the filled form.
 */
#include "mac/ui/widgets/form_fields.h"

#include "mac/ui/common/macos_theme.h"

#include "mac/ui/widgets/mirror_spacer.h"
#include "mac/ui/widgets/svg_image.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace formFields {

QLabel *text(const QString &value, const QFont &font, QColor MacosThemeData::*color)
{
    auto *label = new QLabel(value);
    // Plain text format shows any markup in the value as typed instead of rendering it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // The callback reads the colour through the member pointer from whatever theme data it is
    // given. It sets that colour as WindowText on a copy of the label's palette and applies the
    // copy.
    MacosTheme::follow(label, [label, color](const MacosThemeData &theme) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, theme.*color);
        label->setPalette(palette);
    });
    return label;
}

QLabel *label(const QString &value)
{
    QFont font = MacosTheme::of(nullptr).typography.body;
    font.setWeight(QFont::Medium);
    return text(value, font, &MacosThemeData::labelColor);
}

QLineEdit *textField(const QString &placeholder, bool hidden)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setFont(MacosTheme::of(nullptr).typography.body);
    if (hidden) {
        // Password echo mode only masks the characters. The hints also ask the input method not to
        // predict, not to capitalise and not to store what is typed.
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                   | Qt::ImhNoAutoUppercase);
    }
    return field;
}

QLabel *errorLine()
{
    // The line starts empty and hidden; setErrorLine gives it text and shows it.
    QLabel *line = text(QString(), MacosTheme::of(nullptr).typography.body, &MacosThemeData::systemRed);
    line->setObjectName(QStringLiteral("errorLine"));
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->hide();
    return line;
}

QLabel *addErrorLine(QVBoxLayout *column)
{
    QLabel *line = errorLine();
    // The MirrorSpacer goes in at index 0, above everything the column already holds, and the line
    // goes at the end, so the two bracket the form.
    column->insertWidget(0, new MirrorSpacer(line));
    column->addWidget(line);
    return line;
}

void setErrorLine(QLabel *line, const QString &message)
{
    line->setText(message);
    // An empty message hides the line, so clearing an error also gives its space back.
    line->setVisible(!message.isEmpty());
}

QVBoxLayout *centredColumn(QWidget *screen, int maxWidth)
{
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(content);
    // The stretches of factor 1 above and below the row split the spare height evenly, which
    // centres the column vertically.
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto *columnWidget = new QWidget;
    columnWidget->setMaximumWidth(maxWidth);
    // The minimum width is 280, or maxWidth when that is smaller: maxWidth 400 gives 280, and
    // maxWidth 200 gives 200.
    columnWidget->setMinimumWidth(qMin(maxWidth, 280));
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // As wide as it may be, up to its maximum, with equal room on both sides.
    columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // With stretch 100 against 1 on each side, the column takes nearly all the spare width until
    // it reaches its maximum. Past that, the two side stretches share the rest equally.
    row->addWidget(columnWidget, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Because the area is resizable, the content fills the viewport and the stretches have room to
    // centre the column. Once the content is taller than the viewport, it scrolls.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // screen must not already have a layout, because Qt gives a widget only one.
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return column;
}

void addBrandHeader(QVBoxLayout *column, const QString &subtitle)
{
    const MacosThemeData &theme = MacosTheme::of(nullptr);
    // Spacings of 16, 6 and 28 separate the logo, the title, the subtitle and whatever the column
    // gets next.
    auto *logo = new SvgImage(QStringLiteral(":/korvalen/korvalen_logo.svg"), QSize(80, 80));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    QLabel *title = text(QStringLiteral("Korvalen"), theme.typography.title1, &MacosThemeData::labelColor);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    QLabel *line = text(subtitle, theme.typography.body, &MacosThemeData::secondaryLabelColor);
    column->addWidget(line, 0, Qt::AlignHCenter);
    column->addSpacing(28);
}

void pressOnReturn(const QList<QLineEdit *> &fields, QAbstractButton *button)
{
    for (QLineEdit *field : fields)
        QObject::connect(field, &QLineEdit::returnPressed, button, &QAbstractButton::click);
}

void focusFirstField(QLineEdit *field)
{
    // OtherFocusReason marks the focus as coming from the program rather than from a click or Tab.
    if (field->isEnabled())
        field->setFocus(Qt::OtherFocusReason);
}

} // namespace formFields
