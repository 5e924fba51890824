#pragma once

#include "mac/ui/common/macos_theme_data.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QWidget;

// The platform's standard light and dark appearances.
MacosThemeData createLightTheme();
MacosThemeData createDarkTheme();

// The look of every text input in the appearance in force where `context` is shown: white
// text on #1E1E1E in the dark appearance, black on white in the light one.
MacosTextFieldStyle macosTextFieldStyle(const QWidget *context);
MacosTextFieldDecoration macosTextFieldDecoration(const QWidget *context);

// The appearance in force. It follows the system's light or dark appearance, read from the
// application palette that the platform gives, and applies the matching theme to every
// window: palette, fonts and the Fusion-based style that draws our controls.
//
// Widgets take their colours and fonts from MacosTheme::of(this) when they paint, and
// repaint on QEvent::PaletteChange, which every widget gets when the appearance changes.
// Code that keeps colours (style sheets, a label's own palette) uses follow().
class MacosTheme : public QObject {
    Q_OBJECT
public:
    static MacosTheme &instance();

    // The theme in force for `context` (the application's for now: one appearance at a time).
    static const MacosThemeData &of(const QWidget *context);

    const MacosThemeData &current() const { return m_current; }
    Brightness brightness() const { return m_current.brightness; }

    // The system's appearance, read from the palette of the application.
    Brightness systemBrightness() const;
    static Brightness brightnessOf(const QPalette &palette);

    // Forces one appearance (screenshots, tests); none follows the system again.
    void setBrightnessOverride(std::optional<Brightness> brightness);

    // Sets the style and fonts of the application and starts following the system. Safe
    // to call more than once.
    void install();

    // Calls `apply` with the theme in force now and after every switch, while `context`
    // lives: for colours that a widget keeps (a style sheet, a label's own palette).
    static void follow(QObject *context, std::function<void(const MacosThemeData &)> apply);
    // Keeps a widget's text (a label's) in one colour of the theme in force.
    static void followTextColor(QWidget *widget, QColor MacosThemeData::*color);

Q_SIGNALS:
    // The appearance in force switched between light and dark.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MacosTheme(QObject *parent);
    void update(bool force = false);
    void applyTo(QWidget *window) const;

    MacosThemeData m_current;
    std::optional<Brightness> m_override;
    bool m_installed = false;
};
