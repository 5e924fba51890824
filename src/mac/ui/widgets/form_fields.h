#pragma once

#include "mac/ui/common/macos_theme_data.h"

#include <QList>
#include <QString>

class QAbstractButton;
class QFont;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// The pieces every form of the application is made of, so the sign-in screens and the
// account dialogs look alike.
namespace formFields {

// A label over its field: 13 px, medium weight.
QLabel *label(const QString &text);
// A single-line text field in the shared text-field look. A hidden field shows "•" for each
// character, is marked sensitive (no input-method learning, no copy or drag out) and is
// what tokens and passwords go into.
QLineEdit *textField(const QString &placeholder, bool hidden = false);
// Plain text in the given font and theme colour, following the appearance.
QLabel *text(const QString &value, const QFont &font, QColor MacosThemeData::*color);
// The red message line of a form; hidden while empty.
QLabel *errorLine();
// The error line at the end of a centred column; while it shows, a blank as tall stands at
// the top of the column, so the form above it stays where it is.
QLabel *addErrorLine(QVBoxLayout *column);
// Shows `message` in the error line, or hides it when empty.
void setErrorLine(QLabel *line, const QString &message);

// Fills `screen` with a scroll area holding a column at most `maxWidth` wide, centred
// both ways; the column's layout is given back to be filled.
QVBoxLayout *centredColumn(QWidget *screen, int maxWidth);
// The logo (80 by 80), "Korvalen" in the title style and the line under it in the
// secondary colour.
void addBrandHeader(QVBoxLayout *column, const QString &subtitle);

// Return in any of `fields` presses `button`, the form's default one, under the button's own
// rule: nothing happens while it is disabled.
void pressOnReturn(const QList<QLineEdit *> &fields, QAbstractButton *button);
// Gives `field` the focus when it takes input, so typing on a screen just shown goes into it.
void focusFirstField(QLineEdit *field);

} // namespace formFields
