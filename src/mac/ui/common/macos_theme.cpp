/*
 * Builds the light and dark theme data from one function and keeps the current set in one
 * MacosTheme for the whole application. The theme object filters the application's events. A
 * palette or theme change on the application or a window makes update() choose the wanted
 * brightness (the override, else the system's, judged from the application palette); when that
 * differs, it rebuilds the data and emits changed. Each window that is shown gets the current
 * palette. Style, tooltips and palettes reach windows only after install(); before that, update()
 * only swaps the data. follow() runs a callback at once and again on every change.
 */
#include "mac/ui/common/macos_theme.h"

#include "mac/ui/common/macos_style.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QToolTip>
#include <QWidget>

namespace {

QString uiFontFamily()
{
#ifdef Q_OS_MACOS
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
#else
    // Inter is close to the platform's own font; the setup script installs it.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Inter"))
        ? QStringLiteral("Inter")
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // Resolved once per process, so a font installed later is not seen.
    return family;
#endif
}

QColor rgba(int r, int g, int b, qreal alpha)
{
    QColor c(r, g, b);
    c.setAlphaF(float(alpha));
    return c;
}

MacosThemeData baseTheme(Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    MacosThemeData t;
    t.brightness = brightness;
    t.canvasColor = dark ? QColor(0x28, 0x28, 0x28) : QColor(0xF6, 0xF6, 0xF6);
    t.toolbarColor = dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEC, 0xEC, 0xEC);
    t.controlColor = dark ? QColor(0x4A, 0x4A, 0x4C) : QColor(0xFF, 0xFF, 0xFF);
    t.popoverColor = dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xFF, 0xFF, 0xFF);

    t.labelColor = dark ? rgba(255, 255, 255, 0.85) : rgba(0, 0, 0, 0.85);
    t.secondaryLabelColor = dark ? rgba(255, 255, 255, 0.55) : rgba(0, 0, 0, 0.5);
    t.tertiaryLabelColor = dark ? rgba(255, 255, 255, 0.25) : rgba(0, 0, 0, 0.26);
    t.separatorColor = dark ? rgba(255, 255, 255, 0.1) : rgba(0, 0, 0, 0.1);

    t.systemBlue = dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    t.systemRed = dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    t.systemGreen = dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x34, 0xC7, 0x59);
    t.systemOrange = dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    t.systemYellow = dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xFF, 0xCC, 0x00);
    t.systemPurple = dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
    t.systemGray = QColor(0x8E, 0x8E, 0x93);
    t.systemGrey5 = dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xE5, 0xE5, 0xEA);
    // The accent is the blue, which MacosStyle uses for the default button and filled indicators.
    t.primaryColor = t.systemBlue;

    t.listTileSelectedColor = t.systemBlue;
    // The selection is that blue at 30% alpha in dark and 10% in light.
    t.listTileSelectedColor.setAlphaF(dark ? 0.3f : 0.1f);

    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    t.textFieldDecoration.fill = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white);
    // Border and shadow are the text ink at 20% and 10% alpha, so they invert with the appearance.
    t.textFieldDecoration.borderColor = rgba(ink.red(), ink.green(), ink.blue(), 0.2);
    t.textFieldDecoration.borderWidth = 0.1;
    t.textFieldDecoration.radius = 7;
    t.textFieldDecoration.shadowColor = rgba(ink.red(), ink.green(), ink.blue(), 0.1);
    t.textFieldDecoration.shadowOffset = QPointF(0, 1);
    t.textFieldDecoration.shadowBlur = 0;

    t.typography = MacosTypography::create(uiFontFamily());
    t.textFieldStyle.color = ink;
    t.textFieldStyle.font = t.typography.body;
    return t;
}

} // namespace

MacosThemeData createLightTheme()
{
    return baseTheme(Brightness::light);
}

MacosThemeData createDarkTheme()
{
    return baseTheme(Brightness::dark);
}

MacosTextFieldStyle macosTextFieldStyle(const QWidget *context)
{
    return MacosTheme::of(context).textFieldStyle;
}

MacosTextFieldDecoration macosTextFieldDecoration(const QWidget *context)
{
    return MacosTheme::of(context).textFieldDecoration;
}

MacosTheme::MacosTheme(QObject *parent) : QObject(parent)
{
    // Starts from the system's appearance; an override takes effect only through
    // setBrightnessOverride.
    m_current = systemBrightness() == Brightness::dark ? createDarkTheme() : createLightTheme();
}

MacosTheme &MacosTheme::instance()
{
    // Owned by the application object, so it goes with it.
    static QPointer<MacosTheme> theme;
    // The QPointer turns null when the application object deletes the theme, so a later call
    // builds a fresh one.
    if (!theme)
        theme = new MacosTheme(QCoreApplication::instance());
    return *theme;
}

const MacosThemeData &MacosTheme::of(const QWidget *)
{
    // The widget is ignored: every widget reads the same current theme.
    return instance().current();
}

Brightness MacosTheme::brightnessOf(const QPalette &palette)
{
    // Dark when the window ground is darker than its text; for example, lightness 40 against 230
    // gives dark.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
        ? Brightness::dark
        : Brightness::light;
}

Brightness MacosTheme::systemBrightness() const
{
    return brightnessOf(QGuiApplication::palette());
}

void MacosTheme::setBrightnessOverride(std::optional<Brightness> brightness)
{
    m_override = brightness;
    // nullopt returns to following the system. update() rebuilds and re-applies only when the
    // brightness really changes.
    update();
}

void MacosTheme::install()
{
    // Later calls do nothing, so the style and the event filter are installed once.
    if (m_installed)
        return;
    m_installed = true;
    // The application palette stays the system's, so that its changes show the system's
    // appearance; our palette goes on each window instead.
    QApplication::setStyle(new MacosStyle);
    QApplication::setFont(m_current.typography.body);
    qApp->installEventFilter(this);
    // Forced so that windows already open get the palette even without a brightness switch.
    update(true);
}

void MacosTheme::follow(QObject *context, std::function<void(const MacosThemeData &)> apply)
{
    MacosTheme &theme = instance();
    // Called once now, before apply is moved into the connection.
    apply(theme.current());
    // Tied to context, so the callback stops once context is destroyed.
    connect(&theme, &MacosTheme::changed, context, [apply = std::move(apply)] { apply(instance().current()); });
}

void MacosTheme::followTextColor(QWidget *widget, QColor MacosThemeData::*color)
{
    // color picks the field, for example &MacosThemeData::secondaryLabelColor. Only WindowText is
    // replaced; the other roles keep the widget's palette.
    follow(widget, [widget, color](const MacosThemeData &theme) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, theme.*color);
        widget->setPalette(palette);
    });
}

bool MacosTheme::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange:
        // Only the application and top-level windows trigger update(), which returns at once
        // unless the brightness changed.
        if (watched == qApp || (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()))
            update();
        break;
    case QEvent::Show:
        // Before install(), windows are left alone. After it, every window gets the palette when
        // shown, including windows created after the last update.
        if (m_installed && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                applyTo(widget);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MacosTheme::update(bool force)
{
    const Brightness wanted = m_override.value_or(systemBrightness());
    const bool switched = wanted != m_current.brightness;
    if (!switched && !force)
        return;
    if (switched)
        m_current = wanted == Brightness::dark ? createDarkTheme() : createLightTheme();
    if (m_installed) {
        QToolTip::setPalette(m_current.palette());
        QToolTip::setFont(m_current.typography.callout);
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows)
            applyTo(window);
    }
    if (switched)
        Q_EMIT changed();
}

void MacosTheme::applyTo(QWidget *window) const
{
    const QPalette palette = m_current.palette();
    // A window whose colours match but whose resolve mask differs still gets the palette set.
    if (window->palette() != palette || window->palette().resolveMask() != palette.resolveMask())
        window->setPalette(palette);
}
