#pragma once

#include "mac/ui/common/macos_theme_data.h"

#include <QIcon>
#include <QString>
#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

// Small pieces that the card dialogs and panes share.
namespace DialogParts {

// A plain-text label in a font and, optionally, one of the theme's colours that follows
// the appearance.
QLabel *label(const QString &text, const QFont &font, QColor MacosThemeData::*color = nullptr);
// Outside text as a button's or check box's label: shown as typed, "&" included, never as a
// keyboard shortcut.
QString buttonText(const QString &text);
// A form label above a field (medium weight).
QLabel *fieldLabel(const QString &text);
// A push button whose text follows the theme's red.
QPushButton *destructiveButton(const QString &text);
// Colours a label's text with one of the theme's colours, following the appearance.
void colourText(QWidget *widget, QColor MacosThemeData::*color);

// A flat button with a red trash symbol, the tooltip naming what it removes.
QToolButton *trashButton(const QString &tooltip);

// A person's outline, for an avatar without a picture.
QIcon personIcon(const QColor &color);

// A small confirmation card: the title, the message, "Cancel" and a red confirming button.
// True when the confirming button was pressed.
QCoro::Task<bool> confirmDestructive(QWidget *parent, const QString &title, const QString &message,
                                     const QString &confirmText, int width);

} // namespace DialogParts
